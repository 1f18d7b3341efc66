// Whole-file reads and writes for tests, where a missing file is simply empty.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace webframe::testing {

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Replaces the file's content.
void write_file(const std::filesystem::path& path, std::string_view content);
// Writes an executable file (a shell script, say), making its folder first.
void write_program(const std::filesystem::path& path, std::string_view content);
// Names of the entries of a folder, sorted.
std::vector<std::string> list_dir(const std::filesystem::path& path);

}  // namespace webframe::testing
