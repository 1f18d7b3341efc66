// The embedded asset table that tools/asset-pack generates at build time:
// key -> Brotli stream, exact-key lookup through a perfect hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/result.h"

namespace webframe {

struct AssetEntry {
  std::string_view key;                 // "/" + path relative to the packed folder
  std::span<const uint8_t> compressed;  // Brotli stream (window 22)
  uint64_t size;                        // bytes once decoded
};

struct PageHashes {
  std::string_view page;  // key of an HTML entry
  std::span<const std::string_view> hashes;
};

// Generated tables fill this in; it is plain read-only data, safe to read
// from any number of threads at once.
struct AssetTableData {
  std::span<const AssetEntry> entries;
  // Perfect hash: bucket = h(key, 0) % displacements.size(); the entry index
  // is then h(key, displacements[bucket]) % entries.size().
  std::span<const uint32_t> displacements;
  std::span<const std::string_view> script_hashes;  // "'sha256-…'" in key order
  std::span<const PageHashes> page_hashes;
};

// FNV-1a 64 over the seed's four little-endian bytes and then the key,
// finished with a 64-bit avalanche; the packer and the lookup share it.
uint64_t asset_key_hash(std::string_view key, uint32_t seed);

class AssetTable {
 public:
  constexpr AssetTable() = default;
  constexpr explicit AssetTable(const AssetTableData* data) : data_(data) {}

  // Exact, case-sensitive lookup; nullptr when the key is not in the table.
  const AssetEntry* find(std::string_view key) const;
  // The decoded bytes of an entry, or an error when the key is unknown or
  // the stream is damaged.
  Result<std::string> read(std::string_view key) const;

  std::span<const AssetEntry> entries() const;
  std::span<const std::string_view> script_hashes() const;
  std::span<const PageHashes> page_hashes() const;
  bool empty() const { return data_ == nullptr || entries().empty(); }

 private:
  const AssetTableData* data_ = nullptr;
};

// Decodes a whole Brotli stream. A non-zero size_hint is the exact decoded
// size (an entry's `size`): a stream that decodes to any other length is an
// error. Damaged, truncated or over-long input is an error, never a crash.
Result<std::string> brotli_decode(std::span<const uint8_t> stream, uint64_t size_hint = 0);

// MIME type from the key's extension ("application/wasm" for ".wasm");
// "application/octet-stream" for anything unknown.
std::string_view mime_type_for(std::string_view key);

// The policy as served with an HTML page: `csp` with the table's script
// hashes appended to its script-src directive (a script-src is added when
// the policy has none).
std::string policy_with_script_hashes(std::string_view csp, std::span<const std::string_view> hashes);

}  // namespace webframe
