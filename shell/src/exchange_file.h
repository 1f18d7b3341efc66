// Whole-file exchange with other processes: files are written to a temporary
// name in the same folder and renamed into place, and a reader that deletes
// what it read claims the file by renaming it first, so a newer file written
// meanwhile is never lost.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "webframe/result.h"

namespace framelet {

// The system's text for an errno value ("No such file or directory").
std::string system_error_text(int error_number);

// The file's bytes when they are valid UTF-8; otherwise an error (the
// system's text, or a note that the bytes are not UTF-8).
webframe::Result<std::string> read_utf8_file(const std::filesystem::path& path);

// Writes `content` to a new temporary file beside `target` and renames it
// over `target`. The folder is not created. On failure `target` is untouched,
// no temporary file remains, and the error is the system's text.
webframe::Result<void> write_file_whole(const std::filesystem::path& target,
                                        std::string_view content);

// Renames `from` to `to` unless `to` exists. Returns 0, or the errno value
// (EEXIST when `to` exists).
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// A name beside `path` that no other process uses at the same time, for
// claiming `path` by rename.
std::filesystem::path claim_name(const std::filesystem::path& path);

}  // namespace framelet
