// File work that other processes may race with: whole-file replacement by a
// temporary file and rename, moves that never replace, claiming a file by
// rename before reading it, reading whole files as UTF-8, and flock locks.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "webframe/result.h"

namespace webframe {

inline constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";

// The system's text for an errno value ("No such file or directory").
std::string system_error_text(int error_number);

// The file's bytes. Errors: the system's text.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The file's bytes when they are valid UTF-8. Errors: the system's text (a
// folder gives "Is a directory"), or kInvalidUtf8Text.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

enum class Durability {
  kSynced,  // flushed to disk before the rename: state that must survive a crash
  kCheap,   // no flush: files rewritten often (window geometry during a drag)
};

struct WriteOptions {
  // kSynced also flushes the folder after the rename.
  Durability durability = Durability::kSynced;
  // The file's exact permission bits, whatever the umask; unset: 0666 less
  // the umask.
  std::optional<unsigned> mode;
};

// Writes `content` to a new temporary file beside `target` and renames it
// over `target`, so readers see the old or the new content, never a part.
// The folder is not created. On failure `target` is untouched, no temporary
// file remains, and the error is the system's text.
Result<void> write_file_whole(const std::filesystem::path& target, std::string_view content,
                              const WriteOptions& options);
inline Result<void> write_file_whole(const std::filesystem::path& target, std::string_view content,
                                     Durability durability = Durability::kSynced) {
  return write_file_whole(target, content, WriteOptions{.durability = durability});
}

// Like write_file_whole, but never replaces: false (and nothing written)
// when `target` already exists.
Result<bool> write_file_new(const std::filesystem::path& target, std::string_view content,
                            const WriteOptions& options = {});

// A fresh, empty file under a random name beginning `prefix` in `folder`
// (O_EXCL), for content that is then moved into place with move_to_free_name.
Result<std::filesystem::path> create_temp_file(const std::filesystem::path& folder,
                                               std::string_view prefix);

// Renames `from` to `to` unless `to` exists (renameat2 RENAME_NOREPLACE, or
// link and unlink where that is not supported). Returns 0, or the errno
// value (EEXIST when `to` exists).
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `from` to the first name that does not exist yet: name_for(1), then
// name_for(2), ..., never replacing a file, even when another process races
// for the same name. Returns the name used; the error is the system's text.
Result<std::filesystem::path> move_to_free_name(
    const std::filesystem::path& from, const std::function<std::filesystem::path(int)>& name_for,
    int max_attempts = 1000);

// Creates `folder` and each missing parent with mode 0700, so that what the
// user keeps there is theirs alone; folders that exist keep their mode.
// The error is the system's text.
Result<void> create_private_dirs(const std::filesystem::path& folder);
// The same, in the form of std::filesystem::create_directories.
void create_private_dirs(const std::filesystem::path& folder, std::error_code& ec);

// Succeeds when `folder` is a real folder (not a link) of this user that no
// one else may enter or list (no group or other permission bits).
Result<void> check_private_folder(const std::filesystem::path& folder);

// A name beside `path` that no other process uses at the same time, for a
// reader that claims `path` by renaming it before it reads and deletes it.
std::filesystem::path claim_name(const std::filesystem::path& path);

// Takes a file that writers replace whole: renames `path` to `claimed` (so a
// file written meanwhile waits for the next reader), reads it as UTF-8 and
// deletes it. A file that cannot be read goes back to `path`, unless a newer
// one has taken its place. Errors: the rename's or the read's.
Result<std::string> take_utf8_file(const std::filesystem::path& path,
                                   const std::filesystem::path& claimed);

// An exclusive flock on a file, held until the object ends. The descriptor
// is close-on-exec, so child processes never hold the lock.
class FileLock {
 public:
  enum class Open {
    kCreate,    // create the file (0600) when it is absent
    kExisting,  // an absent file is not created: the lock is then kAbsent
  };
  enum class State { kHeld, kBusy, kAbsent };

  // Waits for other holders. Errors: "cannot open <file>: <system text>",
  // "cannot lock <file>: <system text>".
  static Result<FileLock> acquire(const std::filesystem::path& file, Open open = Open::kCreate);
  // Does not wait: kBusy when another descriptor holds the lock.
  static Result<FileLock> try_acquire(const std::filesystem::path& file, Open open = Open::kCreate);

  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  State state() const { return state_; }
  bool held() const { return state_ == State::kHeld; }
  // Releases the lock now.
  void release();

 private:
  static Result<FileLock> take(const std::filesystem::path& file, Open open, bool wait);

  int fd_ = -1;
  State state_ = State::kAbsent;
};

}  // namespace webframe
