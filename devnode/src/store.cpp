#include "store.h"

#include <vector>

namespace devnode {
namespace {

// Each entry moves the schema from version i to i + 1. Append only: a
// released migration is never edited, so every store converges.
const std::vector<const char*>& migrations() {
  static const std::vector<const char*> kMigrations = {
      // 1: display names of identities held by this store's nodes
      "CREATE TABLE identity_names ("
      "  public_key BLOB PRIMARY KEY NOT NULL CHECK (length(public_key) = 32),"
      "  name TEXT NOT NULL,"
      "  updated_at INTEGER NOT NULL"
      ") WITHOUT ROWID;",
  };
  return kMigrations;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string db_error(sqlite3* db, const std::string& what) {
  return "store: " + what + ": " + sqlite3_errmsg(db);
}

webframe::Result<void> exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    return webframe::make_error("store: " + msg);
  }
  return webframe::ok();
}

}  // namespace

int Store::latest_schema_version() {
  return static_cast<int>(migrations().size());
}

webframe::Result<std::unique_ptr<Store>> Store::open(const std::filesystem::path& path) {
  return open_uri(path.string(), false);
}

webframe::Result<std::unique_ptr<Store>> Store::open_in_memory() {
  return open_uri(":memory:", true);
}

webframe::Result<std::unique_ptr<Store>> Store::open_uri(const std::string& path, bool memory) {
  std::unique_ptr<Store> store(new Store());  // private constructor
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  store->db_.reset(raw);
  if (rc != SQLITE_OK) {
    return webframe::make_error("store: cannot open " + path + ": " +
                                (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  store->path_ = memory ? std::filesystem::path() : std::filesystem::path(path);
  sqlite3* db = store->db_.get();
  sqlite3_busy_timeout(db, 5000);
  if (!memory) {
    Statement wal(db, "PRAGMA journal_mode=WAL;");
    if (!wal || sqlite3_step(wal.get()) != SQLITE_ROW ||
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(wal.get(), 0))) != "wal") {
      return webframe::make_error(db_error(db, "cannot switch to WAL mode"));
    }
  }
  // FULL makes every accepted write durable before the answer goes out.
  if (auto r = exec(db, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"); !r) {
    return std::move(r).take_error();
  }
  if (auto r = store->migrate(); !r) return std::move(r).take_error();
  return store;
}

int Store::schema_version() {
  std::lock_guard lock(mutex_);
  Statement st(db_.get(), "PRAGMA user_version;");
  if (!st || sqlite3_step(st.get()) != SQLITE_ROW) return -1;
  return sqlite3_column_int(st.get(), 0);
}

webframe::Result<void> Store::migrate() {
  sqlite3* db = db_.get();
  // IMMEDIATE takes the write lock first, so two nodes sharing a store
  // cannot both apply the same migration.
  if (auto r = exec(db, "BEGIN IMMEDIATE;"); !r) return r;
  Statement st(db, "PRAGMA user_version;");
  int version = 0;
  if (st && sqlite3_step(st.get()) == SQLITE_ROW) version = sqlite3_column_int(st.get(), 0);
  const int latest = latest_schema_version();
  if (version > latest) {
    (void)exec(db, "ROLLBACK;");
    return webframe::make_error("store: schema version " + std::to_string(version) +
                                " is newer than this qn understands (" + std::to_string(latest) +
                                ")");
  }
  for (int v = version; v < latest; ++v) {
    if (auto r = exec(db, migrations()[v]); !r) {
      (void)exec(db, "ROLLBACK;");
      return r;
    }
  }
  const std::string set_version = "PRAGMA user_version=" + std::to_string(latest) + ";";
  if (auto r = exec(db, set_version.c_str()); !r) {
    (void)exec(db, "ROLLBACK;");
    return r;
  }
  return exec(db, "COMMIT;");
}

webframe::Result<std::optional<std::string>> Store::identity_name(const PublicKey& key) {
  std::lock_guard lock(mutex_);
  Statement st(db_.get(), "SELECT name FROM identity_names WHERE public_key = ?1;");
  if (!st) return webframe::make_error(db_error(db_.get(), "prepare"));
  sqlite3_bind_blob(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_DONE) return std::optional<std::string>();
  if (rc != SQLITE_ROW) return webframe::make_error(db_error(db_.get(), "read identity name"));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  const int len = sqlite3_column_bytes(st.get(), 0);
  return std::optional<std::string>(std::string(text ? text : "", static_cast<size_t>(len)));
}

webframe::Result<void> Store::set_identity_name(const PublicKey& key,
                                                const std::optional<std::string>& name,
                                                int64_t now_seconds) {
  std::lock_guard lock(mutex_);
  if (!name) {
    Statement st(db_.get(), "DELETE FROM identity_names WHERE public_key = ?1;");
    if (!st) return webframe::make_error(db_error(db_.get(), "prepare"));
    sqlite3_bind_blob(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(st.get()) != SQLITE_DONE) {
      return webframe::make_error(db_error(db_.get(), "clear identity name"));
    }
    return webframe::ok();
  }
  Statement st(db_.get(),
               "INSERT INTO identity_names (public_key, name, updated_at) VALUES (?1, ?2, ?3) "
               "ON CONFLICT (public_key) DO UPDATE SET name = excluded.name, "
               "updated_at = excluded.updated_at;");
  if (!st) return webframe::make_error(db_error(db_.get(), "prepare"));
  sqlite3_bind_blob(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_text(st.get(), 2, name->data(), static_cast<int>(name->size()), SQLITE_STATIC);
  sqlite3_bind_int64(st.get(), 3, now_seconds);
  if (sqlite3_step(st.get()) != SQLITE_DONE) {
    return webframe::make_error(db_error(db_.get(), "write identity name"));
  }
  return webframe::ok();
}

uint64_t Store::size_bytes() {
  if (path_.empty()) return 0;
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& p : {path_, std::filesystem::path(path_.string() + "-wal")}) {
    const auto n = std::filesystem::file_size(p, ec);
    if (!ec) total += n;
  }
  return total;
}

}  // namespace devnode
