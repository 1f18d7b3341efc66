/*
 * Runs SQL through statements that Db prepares once and keeps by their text. Db::query lends one
 * out as a Query, the caller binds and steps it, and the destructor resets it and clears the busy
 * flag shared with the cache. Failed binds, steps and prepares go through Db::fail, which throws.
 * Queries must be gone before their Db, whose destructor finalizes the cached statements.
 */
#include "db.h"

namespace devnode {

Query::Query(Db& db, sqlite3_stmt* stmt, bool* busy) : db_(&db), stmt_(stmt), busy_(busy) {}

// Clearing stmt_ is enough: the destructor returns early on null, so the moved-from object leaves
// alone the busy flag that the new one now answers for.
Query::Query(Query&& other) noexcept : db_(other.db_), stmt_(other.stmt_), busy_(other.busy_) {
  other.stmt_ = nullptr;
}

Query::~Query() {
  if (!stmt_) return;
  if (!busy_) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Bindings outlast a reset, so they are cleared as well; otherwise the next user of the
  // statement would inherit them.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *busy_ = false;
}

Query& Query::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_->fail("bind");
  return *this;
}

Query& Query::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer need not outlive this
  // call.
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
      SQLITE_OK) {
    db_->fail("bind");
  }
  return *this;
}

Query& Query::bind_blob(int index, std::span<const uint8_t> bytes) {
  // A zero-length blob must still be a blob, not NULL.
  static const uint8_t kEmpty = 0;
  const void* p = bytes.empty() ? &kEmpty : bytes.data();
  if (sqlite3_bind_blob64(stmt_, index, p, bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
    db_->fail("bind");
  }
  return *this;
}

Query& Query::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_->fail("bind");
  return *this;
}

bool Query::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_->fail("step");
}

void Query::run() {
  while (step()) {
  }
}

bool Query::is_null(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

int64_t Query::i64(int col) const {
  return sqlite3_column_int64(stmt_, col);
}

double Query::f64(int col) const {
  return sqlite3_column_double(stmt_, col);
}

std::string Query::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // Asked after the text call, which may convert the value and so change its byte count.
  const int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

std::optional<std::string> Query::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

std::optional<int64_t> Query::opt_i64(int col) const {
  if (is_null(col)) return std::nullopt;
  return i64(col);
}

std::vector<uint8_t> Query::blob(int col) const {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

Db::~Db() {
  for (auto& [sql, c] : cache_) sqlite3_finalize(c.stmt);
}

Query Db::query(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(handle_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
      fail("prepare");
    }
    it = cache_.emplace(sql, Cached{stmt, false}).first;
  }
  // The same SQL is already running in an outer query, whose row position a shared statement would
  // disturb. This one gets its own statement, and the null flag tells the destructor to finalize
  // it.
  if (it->second.busy) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail("prepare");
    return Query(*this, stmt, nullptr);
  }
  it->second.busy = true;
  // The flag's address stays valid while the cache grows, because std::map does not move its
  // entries on insertion.
  return Query(*this, it->second.stmt, &it->second.busy);
}

void Db::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(handle_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw DbError("store: " + msg);
  }
}

void Db::fail(const std::string& what) const {
  // sqlite3_errmsg describes the latest call on the connection, so call this before making another
  // one.
  throw DbError("store: " + what + ": " + sqlite3_errmsg(handle_));
}

}  // namespace devnode
