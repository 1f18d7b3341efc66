// Where things live: the roaming folder, the resource folder, and path text.
#pragma once

#include <filesystem>
#include <string>

#include "webframe/result.h"

namespace webframe {

// $XDG_CONFIG_HOME, else $HOME/.config. Fails when neither is set (or set to
// an empty text): the folder "cannot be determined".
Result<std::filesystem::path> roaming_dir();

// The folder that holds the running executable (from /proc/self/exe).
Result<std::filesystem::path> resource_dir();

// The running executable's own path.
Result<std::filesystem::path> executable_path();

// A path as UTF-8 text; byte sequences that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Any byte string as valid UTF-8, invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace webframe
