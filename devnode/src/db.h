// A thin layer over one SQLite connection: cached prepared statements with
// typed binds and column reads. Unexpected SQLite failures throw DbError;
// the store's transactions turn them into a rollback.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace devnode {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Db;

// One execution of a prepared statement; resets it when destroyed.
class Query {
 public:
  // `busy` is the cache entry's in-use flag; null for a statement of its own.
  Query(Db& db, sqlite3_stmt* stmt, bool* busy);
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query(Query&& other) noexcept;
  ~Query();

  Query& bind(int index, int64_t value);
  Query& bind(int index, std::string_view text);
  Query& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Query& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Query& bind_blob(int index, std::span<const uint8_t> bytes);
  Query& bind_null(int index);
  template <size_t N>
  Query& bind(int index, const std::array<uint8_t, N>& bytes) {
    return bind_blob(index, bytes);
  }
  template <class T>
  Query& bind(int index, const std::optional<T>& value) {
    if (!value) return bind_null(index);
    return bind(index, *value);
  }

  // Advances to the next row; false when there is none.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  bool is_null(int col) const;
  int64_t i64(int col) const;
  double f64(int col) const;
  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::optional<int64_t> opt_i64(int col) const;
  std::vector<uint8_t> blob(int col) const;
  // A blob of exactly N bytes (zeros when the stored value has another size).
  template <size_t N>
  std::array<uint8_t, N> fixed(int col) const {
    std::array<uint8_t, N> out{};
    const void* p = sqlite3_column_blob(stmt_, col);
    if (p && sqlite3_column_bytes(stmt_, col) == static_cast<int>(N)) std::memcpy(out.data(), p, N);
    return out;
  }

 private:
  Db* db_;
  sqlite3_stmt* stmt_;
  bool* busy_;
};

class Db {
 public:
  explicit Db(sqlite3* handle) : handle_(handle) {}
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  // A statement prepared once per SQL text and reused; a statement still in
  // use by an enclosing query is prepared afresh for this one.
  Query query(const std::string& sql);
  void exec(const char* sql);
  int64_t changes() const { return sqlite3_changes64(handle_); }
  int64_t last_rowid() const { return sqlite3_last_insert_rowid(handle_); }
  sqlite3* handle() const { return handle_; }
  [[noreturn]] void fail(const std::string& what) const;

 private:
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;
  };

  sqlite3* handle_;
  std::map<std::string, Cached, std::less<>> cache_;
};

}  // namespace devnode
