// The node's SQLite store (qn.sqlite in the network folder): WAL mode,
// full sync, schema migrations by version number. Thread-safe.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "db.h"
#include "verify/address.h"
#include "webframe/result.h"

namespace devnode {

class Store {
 public:
  // Opens or creates the store and brings its schema up to date. A store
  // written by a newer qn (higher schema version) is refused.
  static webframe::Result<std::unique_ptr<Store>> open(const std::filesystem::path& path);
  // A private in-memory store, for tests and the fuzz harness.
  static webframe::Result<std::unique_ptr<Store>> open_in_memory();
  // For tests of the migrations: the schema only up to `version`.
  static webframe::Result<std::unique_ptr<Store>> open_at_version(const std::filesystem::path& path,
                                                                  int version);

  static int latest_schema_version();
  int schema_version();

  webframe::Result<std::optional<std::string>> identity_name(const PublicKey& key);
  // nullopt clears the name.
  webframe::Result<void> set_identity_name(const PublicKey& key,
                                           const std::optional<std::string>& name,
                                           int64_t now_seconds);

  // Bytes on disk of the database and its WAL; 0 in memory.
  uint64_t size_bytes();

  // Runs `fn(Db&)` with the connection to itself (reads).
  template <class F>
  auto read(F&& fn) {
    std::lock_guard lock(mutex_);
    return fn(*db_access_);
  }

  // Runs `fn(Db&)` in an immediate transaction that is committed when
  // `commit_if(result)` holds and rolled back otherwise, or when `fn`
  // throws: nothing of a refused action is half-stored.
  template <class F, class P>
  auto write(F&& fn, P&& commit_if) {
    std::lock_guard lock(mutex_);
    db_access_->exec("BEGIN IMMEDIATE;");
    try {
      auto result = fn(*db_access_);
      db_access_->exec(commit_if(result) ? "COMMIT;" : "ROLLBACK;");
      return result;
    } catch (...) {
      sqlite3_exec(db_.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
      throw;
    }
  }

 private:
  struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  Store() = default;
  static webframe::Result<std::unique_ptr<Store>> open_uri(const std::string& path, bool memory,
                                                           int version);
  webframe::Result<void> migrate(int target);

  std::unique_ptr<sqlite3, DbCloser> db_;
  std::unique_ptr<Db> db_access_;  // destroyed first: it finalizes its statements
  std::filesystem::path path_;
  std::mutex mutex_;
};

}  // namespace devnode
