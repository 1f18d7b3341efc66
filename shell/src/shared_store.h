// The storage keys that several clients share, kept natively in one SQLite
// database (WAL mode) that every running shell reads and writes, so that no
// client loses what another stored. Each write gets the next revision; a
// removal is kept as a row without value, so that readers learn of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "webframe/result.h"

struct sqlite3;

namespace framelet {

struct SharedChanges {
  int64_t revision = 0;  // the store's newest revision
  // Keys changed after the asked-for revision; nothing for a removed key.
  std::map<std::string, std::optional<std::string>> changes;
};

class SharedStore {
 public:
  // Opens (creating) the database. A file that is not a sound database is
  // moved aside under a free name "<stem>.damaged-<n>.sqlite" (with its WAL),
  // never deleted, and a fresh store is started.
  static webframe::Result<std::unique_ptr<SharedStore>> open(const std::filesystem::path& file);
  ~SharedStore();
  SharedStore(const SharedStore&) = delete;
  SharedStore& operator=(const SharedStore&) = delete;

  // Everything changed after `since` (0: the whole store).
  webframe::Result<SharedChanges> read(int64_t since);
  // Sets (or, without a value, removes) a key; returns the store's revision
  // afterwards. Writing the value a key already has changes nothing.
  webframe::Result<int64_t> write(const std::string& key, const std::optional<std::string>& value);

 private:
  explicit SharedStore(sqlite3* db) : db_(db) {}
  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace framelet
