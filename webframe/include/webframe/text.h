// Small text helpers every program needs: UTF-8 checks, hex, base64,
// local-time formatting and Unicode white-space trimming.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace webframe {

// Well-formed UTF-8 only: no overlong forms, surrogates or values beyond
// U+10FFFF, no truncated sequence. Its lossy counterpart, utf8_lossy, is
// declared with the path helpers.
bool is_valid_utf8(std::string_view bytes);

// Lower-case hex, two digits per byte.
std::string hex_encode(std::span<const uint8_t> bytes);
// Upper or lower case; nullopt for an odd length or any other character.
std::optional<std::vector<uint8_t>> hex_decode(std::string_view text);
// 0 to 15 for a hex digit of either case, -1 for any other character.
int hex_digit_value(char c);

// Standard padded base64 (RFC 4648 section 4).
std::string base64_encode(std::span<const uint8_t> bytes);
std::string base64_encode(std::string_view bytes);
// Strict decoding of the padded form; nullopt on any other input.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

// strftime-style formatting of a wall-clock time in the local time zone.
std::string format_local_time(std::chrono::system_clock::time_point t, const char* pattern);
inline std::string format_local_now(const char* pattern) {
  return format_local_time(std::chrono::system_clock::now(), pattern);
}

// Trims Unicode white space (as in Rust's str::trim) from both ends of UTF-8 text.
std::string_view trim_unicode_ws(std::string_view text);

}  // namespace webframe
