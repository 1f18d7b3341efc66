// File work that other processes may race with: whole-file replacement by a
// temporary file and rename, moves that never replace, claiming a file by
// rename before reading it, and reading whole files as UTF-8.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "webframe/result.h"

namespace webframe {

inline constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";

// The system's text for an errno value ("No such file or directory").
std::string system_error_text(int error_number);

// The file's bytes when they are valid UTF-8. Errors: the system's text (a
// folder gives "Is a directory"), or kInvalidUtf8Text.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

enum class Durability {
  kSynced,  // flushed to disk before the rename: state that must survive a crash
  kCheap,   // no flush: files rewritten often (window geometry during a drag)
};

// Writes `content` to a new temporary file beside `target` and renames it
// over `target`. The folder is not created. On failure `target` is
// untouched, no temporary file remains, and the error is the system's text.
Result<void> write_file_whole(const std::filesystem::path& target, std::string_view content,
                              Durability durability = Durability::kSynced);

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

// An exclusive flock(2) on a lock file, held until the value is released.
// Every process (and every holder in one process: each lock opens its own
// descriptor) that locks the same file waits for the others.
class FileLock {
 public:
  // Blocks until the lock is held. Creates the file (mode 0600) when it is
  // missing, not its folder. The error is the system's text.
  static Result<FileLock> exclusive(const std::filesystem::path& lock_file);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A name beside `path` that no other process uses at the same time, for a
// reader that claims `path` by renaming it before it reads and deletes it.
std::filesystem::path claim_name(const std::filesystem::path& path);

}  // namespace webframe
