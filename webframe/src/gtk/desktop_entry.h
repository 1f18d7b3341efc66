// The files that register a URL scheme for the current user on an XDG
// desktop: the desktop entry and the default-handler line in mimeapps.list.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "webframe/result.h"

namespace webframe::gtk {

// `path` as one quoted argument of a desktop entry's Exec key, escaped as
// the freedesktop desktop-entry format asks. Fails on a line break, which no
// Exec line can carry.
Result<std::string> quoted_exec_argument(std::string_view path);

// The whole desktop entry that opens `scheme` links with `executable`.
Result<std::string> scheme_desktop_entry(std::string_view app_name,
                                         const std::filesystem::path& executable,
                                         std::string_view scheme);

// `current` (a mimeapps.list, possibly empty) with `desktop_file` made the
// default handler of `scheme`; every other line is kept.
std::string mimeapps_with_default(std::string_view current, std::string_view scheme,
                                  std::string_view desktop_file);

// Writes the whole file next to its final place and renames it there,
// creating the folder when needed.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view content);

}  // namespace webframe::gtk
