// File writes that never leave a half-written file or replace one that must
// stay: whole-file replacement by temporary file and rename, and moves to a
// name that is still free.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "webframe/result.h"

namespace lanternhub {

// The system's text for an errno value ("Permission denied").
std::string system_error_text(int error_number);

// Writes `content` to a new temporary file in `target`'s folder, flushes it
// and renames it over `target`. On failure `target` is untouched and the
// temporary file is gone. The error is the system's text.
webframe::Result<void> write_file_atomically(const std::filesystem::path& target,
                                             std::string_view content);

// A fresh, empty temporary file in `folder` (O_EXCL), for content that is
// then moved into place with move_to_free_name.
webframe::Result<std::filesystem::path> create_temp_file(const std::filesystem::path& folder,
                                                         std::string_view prefix);

// Moves `from` to the first name that does not exist yet: name_for(1), then
// name_for(2), ... The move itself refuses to replace (renameat2
// RENAME_NOREPLACE, or link and unlink where that is not supported), so an
// existing file is never lost, even when another process races for the same
// name. Returns the name used; the error is the system's text.
webframe::Result<std::filesystem::path> move_to_free_name(
    const std::filesystem::path& from, const std::function<std::filesystem::path(int)>& name_for,
    int max_attempts = 1000);

}  // namespace lanternhub
