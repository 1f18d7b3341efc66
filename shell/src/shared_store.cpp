/*
 * Keeps key/value pairs in one SQLite table, where each row carries the revision of its last
 * change. Opening takes a file lock, sets the file modes, then opens and checks the database; on
 * damage the files are moved aside and the open is tried once more. Reads and writes share that
 * one connection under a mutex, each inside its own transaction. A write takes the highest stored
 * revision plus one, which works because rows are never deleted: a removal only sets the value to
 * NULL. A reader gets the rows above the revision it already knows, and the newest revision to ask
 * from next time.
 */
#include "shared_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "webframe/files.h"

namespace framelet {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;

namespace {

// How long SQLite keeps retrying a lock held by another connection before it gives up with a busy
// error.
constexpr int kBusyTimeoutMs = 5000;

// One prepared statement, finalised when it goes out of scope.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, which sqlite3_finalize accepts, so the destructor needs no
  // check; callers test ok() before they step.
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return rc_ == SQLITE_OK; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

// Closes the handle on every early return of try_open. After release() it holds null, for which
// closing does nothing, and the caller owns the handle.
class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return db_; }
  sqlite3* release() { return std::exchange(db_, nullptr); }

 private:
  sqlite3* db_;
};

// Must run before the next call on the connection, which would replace the message. The handle is
// null only when SQLite could not allocate one.
std::string db_error(sqlite3* db, const char* what) {
  return std::string("shared storage: ") + what + ": " +
         (db ? sqlite3_errmsg(db) : "out of memory");
}

// Takes the length from SQLite instead of stopping at a NUL, so "a\0b" comes back as three bytes.
// NULL and empty text both give "", so callers that care look at the column type first.
std::string column_string(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!text) return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// The low byte of an extended code is its primary code: 267 (SQLITE_CORRUPT_VTAB) & 0xff is 11,
// SQLITE_CORRUPT.
bool is_damage(int rc) {
  rc &= 0xff;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// rc of the first failing step, with the connection when all went well.
struct Opened {
  int rc = SQLITE_OK;
  std::string error;
  sqlite3* db = nullptr;
};

// Every failure returns a null db and closes the connection. A file that is no database may pass
// the open itself and fail only at the setup statements, which are the first to read it.
Opened try_open(const fs::path& file) {
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(file.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Owned before rc is looked at, since SQLite usually hands out a handle even when the open
  // fails, and it must still be closed.
  Connection db(raw);
  if (rc != SQLITE_OK) return {rc, db_error(raw, "cannot open"), nullptr};
  sqlite3_extended_result_codes(raw, 1);
  // Set before the setup statements, which may themselves meet a lock held by another process.
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // WAL lets readers go on while another process writes. The index serves both the "revision > ?"
  // search and MAX(revision). value may be NULL, which marks a removed key.
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS shared_keys ("
      "  key TEXT PRIMARY KEY NOT NULL,"
      "  value TEXT,"
      "  revision INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS shared_keys_by_revision ON shared_keys(revision);";
  rc = sqlite3_exec(raw, setup, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return {rc, db_error(raw, "cannot set up"), nullptr};
  // A damaged page elsewhere in the file shows only here.
  Statement check(raw, "PRAGMA quick_check");
  if (!check.ok()) return {sqlite3_errcode(raw), db_error(raw, "cannot check"), nullptr};
  rc = sqlite3_step(check.get());
  if (rc != SQLITE_ROW) return {rc, db_error(raw, "cannot check"), nullptr};
  const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
  // A sound database answers with the single row "ok", any other with descriptions of its
  // problems. Reporting SQLITE_CORRUPT makes open() treat it like damage met earlier.
  if (!first || std::string_view(first) != "ok") {
    return {SQLITE_CORRUPT, "shared storage: damaged", nullptr};
  }
  return {SQLITE_OK, "", db.release()};
}

// SQLite creates its files 0644 and gives the WAL and shared-memory files
// the mode of the database: created 0600 first, all three stay the user's.
void make_private(const fs::path& file) {
  // The mode given here counts only when the file is created; fchmod below covers one that already
  // exists. O_NOFOLLOW refuses a symbolic link as the last part of the path.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    (void)::fchmod(fd, 0600);
    ::close(fd);
  }
  // Covers files left by an earlier run; where they don't exist chmod fails and nothing is lost.
  for (const char* suffix : {"-wal", "-shm"}) {
    (void)::chmod((file.string() + suffix).c_str(), 0600);
  }
}

// Moves the file and its WAL and shared-memory files to the first free
// "<stem>.damaged-<n><ext>" name.
void move_aside(const fs::path& file) {
  const fs::path folder = file.parent_path();
  const std::string stem = file.stem().string(), ext = file.extension().string();
  for (int n = 1; n <= 1000; ++n) {
    const fs::path target = folder / (stem + ".damaged-" + std::to_string(n) + ext);
    std::error_code ec;
    // A WAL left under this name would be paired with the database moved there, so the name counts
    // as taken.
    if (fs::exists(fs::path(target.string() + "-wal"), ec)) continue;
    // Only a taken name leads to the next number. Any other error leaves the file where it is, and
    // open() reports what its second try finds.
    const int r = webframe::rename_no_replace(file, target);
    if (r == EEXIST) continue;
    if (r != 0) return;
    // Left behind, these would lie under the names that the fresh database uses for its own.
    for (const char* suffix : {"-wal", "-shm"}) {
      (void)webframe::rename_no_replace(fs::path(file.string() + suffix),
                                        fs::path(target.string() + suffix));
    }
    return;
  }
}

}  // namespace

Result<std::unique_ptr<SharedStore>> SharedStore::open(const fs::path& file) {
  if (file.has_parent_path()) {
    std::error_code ec;
    webframe::create_private_dirs(file.parent_path(), ec);
  }
  // Held while the database is checked and perhaps moved aside, so that no
  // process ever moves a sound store that another has just created.
  const auto lock = webframe::FileLock::acquire(fs::path(file.string() + ".lock"));
  make_private(file);
  Opened opened = try_open(file);
  // Only damage moves the file. A busy or unreadable database stays in place and becomes an error.
  if (is_damage(opened.rc)) {
    move_aside(file);
    opened = try_open(file);
  }
  if (!opened.db) return make_error(opened.error);
  return std::unique_ptr<SharedStore>(new SharedStore(opened.db));
}

SharedStore::~SharedStore() {
  sqlite3_close_v2(db_);
}

Result<SharedChanges> SharedStore::read(int64_t since) {
  // The connection can hold one transaction at a time, so a second thread's BEGIN would fail
  // without this.
  std::lock_guard lock(mutex_);
  // One read transaction, so the revision matches the rows.
  if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    return make_error(db_error(db_, "cannot read"));
  SharedChanges out;
  // Failures are noted rather than returned at once, so that every path reaches COMMIT and leaves
  // no transaction open.
  bool failed = false;
  {
    Statement rows(db_,
                   "SELECT key, value, revision FROM shared_keys WHERE revision > ?1 "
                   "ORDER BY revision");
    failed = !rows.ok();
    if (!failed) sqlite3_bind_int64(rows.get(), 1, since);
    int rc = SQLITE_DONE;
    while (!failed && (rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
      std::string key = column_string(rows.get(), 0);
      std::optional<std::string> value;
      if (sqlite3_column_type(rows.get(), 1) != SQLITE_NULL) value = column_string(rows.get(), 1);
      // A removal seen by a reader that never had the key is no change.
      if (value || since > 0) out.changes[std::move(key)] = std::move(value);
    }
    failed = failed || rc != SQLITE_DONE;
    Statement top(db_, "SELECT COALESCE(MAX(revision), 0) FROM shared_keys");
    if (!failed && top.ok() && sqlite3_step(top.get()) == SQLITE_ROW) {
      out.revision = sqlite3_column_int64(top.get(), 0);
    } else {
      failed = true;
    }
  }
  const std::string error = failed ? db_error(db_, "cannot read") : "";
  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (failed) return make_error(error);
  return out;
}

Result<int64_t> SharedStore::write(const std::string& key,
                                   const std::optional<std::string>& value) {
  std::lock_guard lock(mutex_);
  // IMMEDIATE: the writer lock is taken before the revision is read, so two
  // processes never hand out the same revision.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return make_error(db_error(db_, "cannot write"));
  // Copies the message before ROLLBACK can replace it, and frees the writer lock.
  auto rollback = [&](const char* what) -> Result<int64_t> {
    std::string error = db_error(db_, what);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return make_error(std::move(error));
  };
  int64_t top = 0;
  bool unchanged = false;
  {
    Statement current(db_, "SELECT value FROM shared_keys WHERE key = ?1");
    if (!current.ok()) return rollback("cannot write");
    sqlite3_bind_text(current.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(current.get());
    if (rc == SQLITE_ROW) {
      // A NULL row is a key already removed: removing it again changes nothing, while setting it,
      // even to "", does.
      if (sqlite3_column_type(current.get(), 0) == SQLITE_NULL) {
        unchanged = !value;
      } else {
        unchanged = value && *value == column_string(current.get(), 0);
      }
    } else if (rc == SQLITE_DONE) {
      unchanged = !value;  // removing a key that was never there
    } else {
      return rollback("cannot write");
    }
    // Removed rows count too, so a number is not handed out twice: with keys at 1 and 2, removing
    // the first moves it to 3, and the next change gets 4.
    Statement max(db_, "SELECT COALESCE(MAX(revision), 0) FROM shared_keys");
    if (!max.ok() || sqlite3_step(max.get()) != SQLITE_ROW) return rollback("cannot write");
    top = sqlite3_column_int64(max.get(), 0);
  }
  if (!unchanged) {
    // Keeps one row per key and moves it to the new revision, so a reader sees only the latest
    // value, not the steps between.
    Statement put(db_,
                  "INSERT INTO shared_keys(key, value, revision) VALUES(?1, ?2, ?3) "
                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                  "revision = excluded.revision");
    if (!put.ok()) return rollback("cannot write");
    sqlite3_bind_text(put.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (value) {
      sqlite3_bind_text(put.get(), 2, value->data(), static_cast<int>(value->size()),
                        SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(put.get(), 2);
    }
    // The raised number is both stored and returned.
    sqlite3_bind_int64(put.get(), 3, ++top);
    if (sqlite3_step(put.get()) != SQLITE_DONE) return rollback("cannot write");
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    return rollback("cannot write");
  // For an unchanged value this is the current newest revision, which may belong to another key.
  return top;
}

}  // namespace framelet
