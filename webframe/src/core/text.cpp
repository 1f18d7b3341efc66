/*
 * Checks and repairs UTF-8, converts bytes to and from hex and base64, formats local times and
 * trims Unicode white space. Validation and repair share one scanner, which reports both the
 * length of a sequence and where to resume, so the two agree on what is ill-formed. Both base64
 * directions work from one alphabet, from which the decoding table is built at compile time. The
 * hex and base64 decoders give either the complete bytes or nullopt, never a partial result.
 */
#include "webframe/text.h"

#include <array>
#include <ctime>

#include "webframe/paths.h"

namespace webframe {

namespace {

// A character's index is its 6-bit value. The terminating NUL at index 64 is never used: the
// encoder masks with 63 and the table loop stops before 64.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Has an entry for each of the 256 byte values, so a lookup needs no range check as long as the
// char is cast to unsigned first. Characters outside the alphabet stay at -1, and so does '=',
// which is how misplaced padding gets refused.
constexpr std::array<int8_t, 256> make_decode_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kDecode = make_decode_table();

// The code points with the Unicode White_Space property, UTF-8 encoded.
constexpr std::string_view kWhiteSpace[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

size_t leading_ws(std::string_view t) {
  for (auto ws : kWhiteSpace)
    if (t.starts_with(ws)) return ws.size();
  return 0;
}

// In well-formed UTF-8 a match is a whole character: the multi-byte entries begin with a lead
// byte, which cannot occur inside another character.
size_t trailing_ws(std::string_view t) {
  for (auto ws : kWhiteSpace)
    if (t.ends_with(ws)) return ws.size();
  return 0;
}

// The length of the well-formed sequence at `i`, or 0 when the bytes there
// are not one; `*end` is where the maximal ill-formed subpart ends then.
size_t utf8_sequence(const unsigned char* s, size_t n, size_t i, size_t* end) {
  const unsigned char lead = s[i];
  *end = i + 1;
  if (lead < 0x80) return 1;
  // The narrowed ranges of the second byte exclude overlong forms,
  // surrogates and values beyond U+10FFFF.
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
  // Reached with 0 for stray continuation bytes (80 to BF), for C0 and C1, which could only start
  // overlong forms, and for F5 and above. Only the lead byte is skipped then.
  if (len == 0) return 0;
  // Stops at the first byte that does not fit and leaves it for the next call. E2 82 41 gives 0
  // with `*end` at i + 2, so the 41 is read again as "A"; ED A0 80 fails at its second byte, with
  // `*end` at i + 1.
  for (size_t k = 1; k < len; ++k) {
    const size_t j = i + k;
    const unsigned char lower = (k == 1) ? lo : 0x80;
    const unsigned char upper = (k == 1) ? hi : 0xBF;
    if (j >= n || s[j] < lower || s[j] > upper) {
      *end = j;
      return 0;
    }
  }
  *end = i + len;
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t end = 0;
  // The scanner sets `end` beyond `i` in every case, so the loop advances even on bad bytes.
  for (size_t i = 0; i < bytes.size(); i = end) {
    if (utf8_sequence(s, bytes.size(), i, &end) == 0) return false;
  }
  return true;
}

// Puts one U+FFFD in place of each ill-formed subpart, not of each byte: E2 82 41 becomes U+FFFD
// and "A". A replacement takes three bytes, so the output can outgrow the reserved size.
std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t end = 0;
  for (size_t i = 0; i < bytes.size(); i = end) {
    if (const size_t len = utf8_sequence(s, bytes.size(), i, &end)) {
      out.append(bytes.substr(i, len));
    } else {
      out.append(kReplacement);
    }
  }
  return out;
}

std::string hex_encode(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An odd length is refused up front, so each pass can read two digits without a bounds check.
// Empty text gives an empty vector, not nullopt.
std::optional<std::vector<uint8_t>> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_digit_value(text[2 * i]);
    const int lo = hex_digit_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return out;
}

std::string base64_encode(std::span<const uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. The single byte 0x66 gives v = 0x660000, digits 25 and
    // 32, hence "Zg==".
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  // The length is a multiple of four here, so non-empty text has at least four characters and the
  // index size - 2 is in range.
  if (!text.empty() && text.back() == '=') pad = (text[text.size() - 2] == '=') ? 2 : 1;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may be short. In an earlier group, '=' is looked up like any other
    // character and fails.
    const size_t digits = last ? 4 - pad : 4;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      uint32_t d = 0;
      if (k < digits) {
        const int8_t x = kDecode[static_cast<unsigned char>(text[i + k])];
        if (x < 0) return std::nullopt;
        d = static_cast<uint32_t>(x);
      }
      // Padding positions shift in zeros, so the bytes sit at the same bit positions in every
      // group.
      v = (v << 6) | d;
    }
    out.push_back(static_cast<uint8_t>(v >> 16));
    if (digits >= 3) out.push_back(static_cast<uint8_t>(v >> 8));
    if (digits == 4) out.push_back(static_cast<uint8_t>(v));
    // Bits beyond the last byte must be zero: every byte string then has
    // exactly one accepted encoding.
    if (digits == 2 && (v & 0xFFFF) != 0) return std::nullopt;
    // "Zm8=" gives v = 0x666F00 and passes; "Zm9=" gives 0x666F40 and is refused, though its first
    // two bytes are the same.
    if (digits == 3 && (v & 0xFF) != 0) return std::nullopt;
  }
  return out;
}

// Gives an empty string for a null or empty pattern, and when the time cannot be converted. The
// zone is that of the process.
std::string format_local_time(std::chrono::system_clock::time_point t, const char* pattern) {
  if (pattern == nullptr || *pattern == '\0') return {};
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return {};
  // strftime gives 0 both for a too small buffer and for an empty result;
  // grow a few times and accept an empty text after that.
  std::string buf(64, '\0');
  // The buffer sizes tried run from 64 bytes to 64 * 4^7 = 1 MiB. The count from strftime leaves
  // out the terminating NUL, so cutting to `n` drops it too.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const size_t n = std::strftime(buf.data(), buf.size(), pattern, &tm);
    if (n > 0) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 4);
  }
  return {};
}

// Returns a view into `text`, which must outlive the result. Text of white space alone is used up
// by the first loop.
std::string_view trim_unicode_ws(std::string_view text) {
  while (size_t n = leading_ws(text)) text.remove_prefix(n);
  while (size_t n = trailing_ws(text)) text.remove_suffix(n);
  return text;
}

}  // namespace webframe
