// Reading a small file whole as UTF-8 text, with the system's error texts.
#pragma once

#include <filesystem>
#include <string>

#include "webframe/result.h"

namespace lanternhub {

inline constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";

// The file's bytes when they are valid UTF-8. Errors: the system's text (a
// folder gives "Is a directory"), or kInvalidUtf8Text.
webframe::Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace lanternhub
