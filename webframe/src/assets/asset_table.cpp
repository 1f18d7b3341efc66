#include "webframe/assets.h"

namespace webframe {

const AssetEntry* AssetTable::find(std::string_view key) const {
  if (data_ == nullptr || data_->entries.empty() || data_->displacements.empty()) return nullptr;
  const auto& d = *data_;
  const uint32_t seed = d.displacements[asset_key_hash(key, 0) % d.displacements.size()];
  const AssetEntry& entry = d.entries[asset_key_hash(key, seed) % d.entries.size()];
  // Every key lands on some slot; only the stored key says whether it is ours.
  return entry.key == key ? &entry : nullptr;
}

Result<std::string> AssetTable::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return make_error("Asset " + std::string(key) + " not found");
  auto bytes = brotli_decode(entry->compressed, entry->size);
  if (!bytes) return make_error("Asset " + std::string(key) + " is damaged: " + bytes.error());
  // A zero size means "unknown" to brotli_decode, so an empty entry is checked here.
  if (bytes->size() != entry->size) {
    return make_error("Asset " + std::string(key) + " is damaged: decoded size " +
                      std::to_string(bytes->size()) + " instead of " + std::to_string(entry->size));
  }
  return bytes;
}

std::span<const AssetEntry> AssetTable::entries() const {
  return data_ ? data_->entries : std::span<const AssetEntry>{};
}

std::span<const std::string_view> AssetTable::script_hashes() const {
  return data_ ? data_->script_hashes : std::span<const std::string_view>{};
}

std::span<const PageHashes> AssetTable::page_hashes() const {
  return data_ ? data_->page_hashes : std::span<const PageHashes>{};
}

}  // namespace webframe
