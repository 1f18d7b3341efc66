/*
 * Reads, writes and lists files with standard streams and std::filesystem; write_program wraps
 * write_file, making the parent folder before and setting permissions after.
 */
#include "webframe/testing/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace webframe::testing {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void write_program(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  write_file(path, content);
  // Sets the mode to exactly 0750, whatever the umask; write_file has closed its stream by now.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::vector<std::string> list_dir(const fs::path& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // Passing ec makes a folder that cannot be opened yield no names instead of throwing.
  for (const auto& e : fs::directory_iterator(path, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace webframe::testing
