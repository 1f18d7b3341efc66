/*
 * Finds the user's configuration folder from the environment and the program's own folder from
 * /proc/self/exe, passing failures back as an error Result, and turns paths into valid UTF-8 text.
 */
#include "webframe/paths.h"

#include <cstdlib>
#include <system_error>

namespace webframe {

namespace {

// Unset and empty count alike: an empty variable names no folder.
const char* env_nonempty(const char* name) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? v : nullptr;
}

}  // namespace

Result<std::filesystem::path> roaming_dir() {
  // The XDG value is used as it stands, even when relative; only the HOME fallback gets .config
  // appended, so HOME=/home/u gives /home/u/.config.
  if (const char* xdg = env_nonempty("XDG_CONFIG_HOME")) return std::filesystem::path(xdg);
  if (const char* home = env_nonempty("HOME")) return std::filesystem::path(home) / ".config";
  return make_error(
      "The roaming application-data folder cannot be determined: neither XDG_CONFIG_HOME nor "
      "HOME is set");
}

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error("cannot read /proc/self/exe: " + ec.message());
  return p;
}

Result<std::filesystem::path> resource_dir() {
  auto exe = executable_path();
  if (!exe) return std::move(exe).take_error();
  return exe->parent_path();
}

std::string path_text(const std::filesystem::path& p) {
  return utf8_lossy(p.native());
}

}  // namespace webframe
