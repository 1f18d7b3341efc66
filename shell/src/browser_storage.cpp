/*
 * Forwards reads and writes to a shared store that is opened on demand, and loads the protection
 * key from files in the same folder. Copies of a BrowserStorage share one Inner, hence one store.
 */
#include "browser_storage.h"

#include "protection_key.h"

namespace framelet {

using webframe::Result;

Result<SharedStore*> BrowserStorage::store() const {
  std::lock_guard lock(inner_->mutex);
  // The lock is held while opening, so two first callers cannot both open the store. A failed open
  // leaves the pointer null, and the next call tries again.
  if (!inner_->store) {
    auto opened = SharedStore::open(store_file());
    if (!opened) return std::move(opened).take_error();
    inner_->store = std::move(opened.value());
  }
  return inner_->store.get();
}

Result<SharedChanges> BrowserStorage::read(int64_t since) const {
  auto s = store();
  if (!s) return std::move(s).take_error();
  return (*s)->read(since);
}

Result<int64_t> BrowserStorage::write(const std::string& key,
                                      const std::optional<std::string>& value) const {
  auto s = store();
  if (!s) return std::move(s).take_error();
  return (*s)->write(key, value);
}

Result<std::string> BrowserStorage::protection_key() const {
  return load_protection_key(inner_->dir / "storage-protection.key",
                             inner_->dir / "storage-protection.lock");
}

}  // namespace framelet
