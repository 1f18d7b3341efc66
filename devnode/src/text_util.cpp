#include "text_util.h"

namespace devnode {
namespace {

size_t sequence_length(unsigned char c) {
  return c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
}

}  // namespace

size_t utf16_length(std::string_view utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size();) {
    const size_t len = sequence_length(static_cast<unsigned char>(utf8[i]));
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

std::string trim(std::string_view s) {
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string utf8_prefix(std::string_view utf8, size_t max_units) {
  size_t units = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t len = sequence_length(static_cast<unsigned char>(utf8[i]));
    const size_t add = len == 4 ? 2 : 1;
    if (units + add > max_units || i + len > utf8.size()) break;
    units += add;
    i += len;
  }
  return std::string(utf8.substr(0, i));
}

}  // namespace devnode
