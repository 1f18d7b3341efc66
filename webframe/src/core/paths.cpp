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

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Length of the sequence and the range its second byte must fall in;
    // the narrowed ranges exclude overlong forms, surrogates and values
    // beyond U+10FFFF.
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      len = 3;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      len = 4;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    // One replacement per maximal subpart: the lead and the continuation
    // bytes that still fit; the byte that breaks the sequence starts anew.
    size_t j = i + 1;
    bool complete = true;
    for (size_t k = 1; k < len; ++k, ++j) {
      const unsigned char lower = (k == 1) ? lo : 0x80;
      const unsigned char upper = (k == 1) ? hi : 0xBF;
      if (j >= n || s[j] < lower || s[j] > upper) {
        complete = false;
        break;
      }
    }
    if (complete) {
      out.append(bytes.substr(i, len));
    } else {
      out.append(kReplacement);
    }
    i = j;
  }
  return out;
}

}  // namespace webframe
