/*
 * Measures, trims, cuts and checks UTF-8 text. The length and prefix functions take each
 * sequence's size from its first byte without validating the rest, while is_utf8 decodes
 * everything and is the one to run first on unknown bytes. The two character tests share one
 * decoding loop that stops at the first match, and every control character also counts as
 * invisible.
 */
#include "text_util.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace devnode {
namespace {

// The result is never 0, so the loops that step by it always advance. A stray continuation byte
// (0x80 to 0xbf) counts as 2.
size_t sequence_length(unsigned char c) {
  return c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
}

}  // namespace

size_t utf16_length(std::string_view utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size();) {
    const size_t len = sequence_length(static_cast<unsigned char>(utf8[i]));
    // Four-byte sequences encode code points above U+FFFF, which take a surrogate pair in UTF-16.
    // One ASCII letter followed by U+1F600 is 5 bytes but 3 units.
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
    // A character that does not fit whole is left out, so the result may fall short of the limit:
    // "a" plus U+1F600 with max_units 2 gives just "a". A sequence cut off by the end of the input
    // is dropped too.
    if (units + add > max_units || i + len > utf8.size()) break;
    units += add;
    i += len;
  }
  return std::string(utf8.substr(0, i));
}

bool is_utf8(std::span<const uint8_t> s) {
  // Smallest code point allowed for each number of continuation bytes, which rejects overlong
  // forms: c0 80 decodes to 0, below 0x80. Index 0 is not reached, as ASCII is handled earlier.
  static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = s[i];
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xe0) == 0xc0) {
      n = 1, cp = c & 0x1fu;
    } else if ((c & 0xf0) == 0xe0) {
      n = 2, cp = c & 0x0fu;
    } else if ((c & 0xf8) == 0xf0) {
      n = 3, cp = c & 0x07u;
    } else {
      return false;
    }
    // i is below s.size() here, so the subtraction cannot wrap.
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) return false;
      cp = cp << 6 | (s[i + k] & 0x3fu);
    }
    if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n + 1;
  }
  return true;
}

namespace {

// Calls `fn` with each code point of `utf8` (valid UTF-8) until it says stop.
template <class F>
bool any_code_point(std::string_view utf8, F fn) {
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const size_t len = std::min(sequence_length(c), utf8.size() - i);
    // The mask keeps the payload bits of the first byte: 0x1f for length 2, 0x0f for 3, 0x07 for
    // 4.
    uint32_t cp = len == 1 ? c : c & (0xffu >> (len + 1));
    for (size_t k = 1; k < len; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3fu);
    i += len;
    if (fn(cp)) return true;
  }
  return false;
}

bool is_control(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) return true;
  if (cp == 0x061c || cp == 0x200e || cp == 0x200f || cp == 0x2028 || cp == 0x2029) return true;
  return (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

// White space, zero-width and other format characters, fillers that
// render as nothing, variation selectors and tags.
bool is_invisible(uint32_t cp) {
  if (is_control(cp)) return true;
  static constexpr std::pair<uint32_t, uint32_t> kRanges[] = {
      {0x0020, 0x0020}, {0x00a0, 0x00a0},   {0x00ad, 0x00ad},   {0x034f, 0x034f},
      {0x115f, 0x1160}, {0x1680, 0x1680},   {0x17b4, 0x17b5},   {0x180b, 0x180f},
      {0x2000, 0x200f}, {0x202f, 0x202f},   {0x205f, 0x206f},   {0x2800, 0x2800},
      {0x3000, 0x3000}, {0x3164, 0x3164},   {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},
      {0xffa0, 0xffa0}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0000, 0xe0fff},
  };
  return std::any_of(std::begin(kRanges), std::end(kRanges),
                     [cp](const auto& r) { return cp >= r.first && cp <= r.second; });
}

}  // namespace

bool has_control_characters(std::string_view utf8) {
  return any_code_point(utf8, is_control);
}

// Empty text gives false, because no code point is visited.
bool has_visible_character(std::string_view utf8) {
  return any_code_point(utf8, [](uint32_t cp) { return !is_invisible(cp); });
}

}  // namespace devnode
