// File work that other processes may race with: whole-file replacement by a
// temporary file and rename, moves that never replace, claiming a file by
// rename before reading it, and reading whole files as UTF-8.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

// A name beside `path` that no other process uses at the same time, for a
// reader that claims `path` by renaming it before it reads and deletes it.
std::filesystem::path claim_name(const std::filesystem::path& path);

}  // namespace webframe
