/*
 * Turns the text of an absolute URL into its normalised spelling, or gives nothing when the text
 * is invalid. The text is decoded to code points, trimmed and fed to a state machine that fills a
 * Url field by field; a second step joins the fields into a string. Host text takes its own route
 * and ends as an IPv6 address, an IPv4 address, an ASCII domain or an opaque host.
 * Percent-encoding is done while the fields are filled, so the joining step must not encode again.
 * All working state is local to one call.
 */
#include "url.h"

#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace lanternhub {

namespace {

using CodePoints = std::u32string;
// Lies above the last Unicode code point, so no decoded character can equal it and lookups can
// return it for positions past the end.
constexpr char32_t kEof = 0xFFFFFFFF;

// U8_NEXT moves i past each character and gives a negative value for an ill-formed sequence, which
// becomes U+FFFD. Decoding therefore has no failure result; bad bytes reach the later steps as
// replacement characters.
CodePoints decode_utf8(std::string_view text) {
  CodePoints out;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

// A value that UTF-8 cannot carry, such as a surrogate, is written as U+FFFD, which keeps the
// output well-formed.
void append_utf8(std::string& out, char32_t c) {
  uint8_t buffer[4];
  int32_t i = 0;
  UBool error = false;
  U8_APPEND(buffer, i, 4, static_cast<UChar32>(c), error);
  if (error) {
    out += "\xEF\xBF\xBD";
    return;
  }
  out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(i));
}

bool is_ascii_alpha(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_hex(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_ascii_alnum(char32_t c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
char32_t ascii_lower(char32_t c) {
  return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}
// The caller must check is_ascii_hex first, as other characters give meaningless numbers. 'B' is
// lowered to 'b' and gives 1 + 10 = 11.
int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>(ascii_lower(c) - 'a' + 10);
}

// Percent-encode sets, for the ASCII range; everything above 0x7E is in all.
enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// kUserinfo contains all of kPath, which contains all of kQuery. kFragment stands apart: it has
// the backtick but not '#'. '%' is in none of the sets, so an escape already in the text, such as
// %20, is not encoded a second time.
bool in_set(uint8_t b, EncodeSet set) {
  if (b < 0x20 || b > 0x7E) return true;
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::kQuery:
      return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case EncodeSet::kSpecialQuery:
      return in_set(b, EncodeSet::kQuery) || b == '\'';
    case EncodeSet::kPath:
      return in_set(b, EncodeSet::kQuery) || b == '?' || b == '^' || b == '`' || b == '{' ||
             b == '}';
    case EncodeSet::kUserinfo:
      return in_set(b, EncodeSet::kPath) || b == '/' || b == ':' || b == ';' || b == '=' ||
             b == '@' || (b >= '[' && b <= '^') || b == '|';
  }
  return true;
}

// Works on UTF-8 bytes, not on the code point, so one character can give several escapes: é is the
// bytes C3 A9 and becomes %C3%A9.
void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  std::string bytes;
  append_utf8(bytes, c);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    if (in_set(b, set)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
}

std::string percent_encode_all(const CodePoints& text, EncodeSet set) {
  std::string out;
  for (char32_t c : text) percent_encode(out, c, set);
  return out;
}

// Makes a single pass and does not look at its own output, so %2541 gives %41 and not A. A '%'
// without two hex digits after it, as in %zz, is copied unchanged.
std::string percent_decode(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() &&
        is_ascii_hex(static_cast<unsigned char>(bytes[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(bytes[i + 2]))) {
      out += static_cast<char>(hex_value(static_cast<unsigned char>(bytes[i + 1])) * 16 +
                               hex_value(static_cast<unsigned char>(bytes[i + 2])));
      i += 2;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

// nullopt compares unequal to every port number, so a scheme that is not listed keeps whatever
// port was written.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

// A special scheme changes the parse in several places: a backslash acts as a slash, the path is
// at least "/", and the host is read as a domain or IPv4 address instead of being kept as opaque
// text.
bool is_special(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

// '%' is missing from this list on purpose for opaque hosts, which keep their escapes as written.
bool is_forbidden_host(char32_t c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain(char32_t c) {
  return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// --- hosts -------------------------------------------------------------------

std::optional<std::string> parse_ipv6(const CodePoints& input) {
  // piece_index counts the pieces passed so far, and compress is its value just after "::", or -1
  // while none was seen. The array must start at zero because the pieces inside the gap are not
  // written.
  std::array<uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  size_t p = 0;
  auto at = [&](size_t i) -> char32_t { return i < input.size() ? input[i] : kEof; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != kEof) {
    // Tested before each piece is read, so the index stays inside the eight-element array.
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      // With two "::" gaps nobody could tell how many zero pieces each one stands for.
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    uint32_t value = 0;
    int length = 0;
    // Four digits keep the value within 16 bits. A fifth digit then fails the test for ':' below
    // and the address is refused.
    while (length < 4 && at(p) != kEof && is_ascii_hex(at(p))) {
      value = value * 0x10 + static_cast<uint32_t>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The dot shows that the digits just read were decimal, so step back and read them again as
      // the first IPv4 part.
      p -= static_cast<size_t>(length);
      // The IPv4 tail fills two pieces, so it must start at index 6 or lower.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == kEof || !is_ascii_digit(at(p))) return std::nullopt;
        while (at(p) != kEof && is_ascii_digit(at(p))) {
          const int number = static_cast<int>(at(p) - '0');
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A digit after a leading zero, as in 01, is refused, so no part can be mistaken for
            // octal.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single ':' at the end promises a piece that never comes.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  // Moves the pieces after the gap to the end of the array, last one first. For "::1", compress is
  // 1 and piece_index is 2, so one swap takes address[1] to address[7] and leaves zeros before it.
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }

  // Serialise: the first longest run of two or more zero pieces becomes "::".
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (best_start == i) {
      // Mid-address, the piece before has already written its own ':', so one more completes "::".
      // At the start there is no such piece and both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%x", address[i]);
    out += buffer;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// nullopt: not a number; failure is reported through `ok`.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  // Only a bare "0x" can be empty here, as a lone "0" is too short to lose a prefix. It counts as
  // zero.
  if (input.empty()) return 0;
  uint64_t value = 0;
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    int digit;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && static_cast<int>(c - '0') < radix) {
      digit = c - '0';
    } else {
      // A leading zero selects octal, so "09" ends here because 9 is not an octal digit.
      return std::nullopt;
    }
    // Anything beyond 2^32 is too large for every position; keep it bounded.
    if (value > (uint64_t{1} << 40)) {
      // Once pinned at 2^41 the value stays above the threshold for all remaining digits, so a
      // very long number cannot wrap round to a small one. The largest unpinned step, 2^40 * 16 +
      // 15, fits easily in 64 bits.
      value = uint64_t{1} << 41;
    } else {
      value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    }
  }
  return value;
}

// Gives at least one part even for empty text, so callers may use back() without a check. "a."
// gives "a" and an empty part. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = s.find('.', start);
    parts.push_back(
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // With n parts, the last one fills the remaining 5 - n bytes. For 1.2.3 the limit is 2^16, and
  // the sum (1 << 24) + (2 << 16) + 3 prints as 1.2.0.3. The limit of four parts above keeps this
  // shift at 8 bits or more.
  const uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return std::to_string((ipv4 >> 24) & 255) + "." + std::to_string((ipv4 >> 16) & 255) + "." +
         std::to_string((ipv4 >> 8) & 255) + "." + std::to_string(ipv4 & 255);
}

// Plain ASCII names only need lower-casing. Names with other characters, or with an "xn--" label
// whose Punycode has to be checked, go through ICU. Either way the result is ASCII, not empty and
// free of forbidden characters.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  bool punycode = false;
  if (ascii) {
    for (auto label : split_dots(domain)) {
      // Setting bit 0x20 folds the case of the two letters, so "XN--" is found as well.
      if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
          label[2] == '-' && label[3] == '-') {
        punycode = true;
      }
    }
  }
  std::string result;
  if (ascii && !punycode) {
    result = domain;
    for (char& c : result) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  } else {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status),
        &uidna_close);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t n =
        uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow, n holds the length needed. ICU functions do nothing when status already holds
      // a failure, so it must be reset before the second call.
      status = U_ZERO_ERROR;
      out.assign(static_cast<size_t>(n) + 1, '\0');
      info = UIDNA_INFO_INITIALIZER;
      n = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                                 out.data(), static_cast<int32_t>(out.size()), &info, &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    // The standard turns off CheckHyphens and VerifyDnsLength, which ICU
    // always applies; drop exactly those findings.
    const uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if ((info.errors & ~ignored) != 0) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    result = std::move(out);
  }
  if (result.empty()) return std::nullopt;
  // Checked on the final form, so a character that came out of an escape is caught too: %2F has
  // become '/' by now and is refused.
  for (char c : result) {
    if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

// Brackets mean IPv6 for every scheme, so they are tested first. An opaque host keeps its case and
// escapes, and may be empty. Any other host is decoded, mapped to ASCII and only then tested for
// an IPv4 ending.
std::optional<std::string> parse_host(const CodePoints& input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) {
    for (char32_t c : input) {
      if (is_forbidden_host(c)) return std::nullopt;
    }
    return percent_encode_all(input, EncodeSet::kC0Control);
  }
  std::string utf8;
  for (char32_t c : input) append_utf8(utf8, c);
  // Decoding comes before the domain mapping, so ex%41mple.com and example.com end as the same
  // host.
  std::string decoded = percent_decode(utf8);
  // UTF-8 decode without BOM, invalid sequences replaced.
  if (decoded.size() >= 3 && decoded.compare(0, 3, "\xEF\xBB\xBF") == 0) decoded.erase(0, 3);
  std::string domain;
  // Escapes can produce ill-formed bytes. Decoding and encoding again replaces them with U+FFFD,
  // so the domain step gets well-formed UTF-8.
  for (char32_t c : decode_utf8(decoded)) append_utf8(domain, c);
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// --- the parser --------------------------------------------------------------

struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  // Absent when no port was written or when it equals the scheme's default.
  std::optional<uint16_t> port;
  bool opaque_path = false;
  std::string opaque;             // when opaque_path
  std::vector<std::string> path;  // otherwise
  // An empty query still prints its '?', while an absent one prints nothing. The fragment and its
  // '#' work the same way.
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// Before normalising, '|' may stand in for the colon, so "C|" passes only when normalized_only is
// false.
bool is_windows_drive_letter(const CodePoints& s, bool normalized_only) {
  if (s.size() != 2 || !is_ascii_alpha(s[0])) return false;
  return s[1] == ':' || (!normalized_only && s[1] == '|');
}

bool is_windows_drive_letter(const std::string& s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool is_single_dot(const std::string& s) {
  return s == "." || s == "%2e" || s == "%2E";
}

// Path escapes are not decoded, so the escaped spellings of a dot have to be recognised here for
// %2e%2E to act as "..".
bool is_double_dot(const std::string& s) {
  std::string lower;
  for (char c : s) lower += static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// Each state looks at one character and picks the next state. One that leaves its character for
// the next state steps the pointer back by one, to cancel the loop's increment.
enum class State {
  kSchemeStart,
  kScheme,
  kSpecialAuthoritySlashes,
  kPathOrAuthority,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

bool is_c0_or_space(char32_t c) {
  return c <= 0x20;
}

std::optional<Url> parse(std::string_view text) {
  CodePoints raw = decode_utf8(text);
  size_t begin = 0, end = raw.size();
  while (begin < end && is_c0_or_space(raw[begin])) ++begin;
  while (end > begin && is_c0_or_space(raw[end - 1])) --end;
  CodePoints input;
  // Tabs and line breaks are dropped wherever they stand, so the states never meet them: "x\n/y"
  // is parsed as "x/y".
  for (size_t i = begin; i < end; ++i) {
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') input.push_back(raw[i]);
  }

  Url url;
  State state = State::kSchemeStart;
  // Shared by the states, so each leaves it empty for the next. The one exception is a drive
  // letter found in the file host state, which the path state then finishes as its first segment.
  CodePoints buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  bool special = false;

  auto at = [&](size_t i) -> char32_t { return i < input.size() ? input[i] : kEof; };
  auto remaining_starts_with = [&](size_t p, char32_t c) { return at(p + 1) == c; };

  // The pointer may step one before the start; it is signed for that.
  for (int64_t p = 0;; ++p) {
    const char32_t c = p < 0 ? kEof : at(static_cast<size_t>(p));
    const auto up = static_cast<size_t>(p < 0 ? 0 : p);
    switch (state) {
      case State::kSchemeStart:
        if (c != kEof && is_ascii_alpha(c)) {
          buffer.push_back(ascii_lower(c));
          state = State::kScheme;
        } else {
          return std::nullopt;  // no scheme, and there is no base URL
        }
        break;

      case State::kScheme:
        if (c != kEof && (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.')) {
          buffer.push_back(ascii_lower(c));
        } else if (c == ':') {
          for (char32_t b : buffer) url.scheme += static_cast<char>(b);
          buffer.clear();
          special = is_special(url.scheme);
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (special) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with(up, '/')) {
            state = State::kPathOrAuthority;
            // Skips the slash that was only looked ahead at, so the next state starts on the
            // character after it.
            ++p;
          } else {
            url.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          return std::nullopt;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        if (c == '/' && remaining_starts_with(up, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kSpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, U"%40");
          at_sign_seen = true;
          for (char32_t b : buffer) {
            // Only the first ':' separates name and password; later ones are encoded as %3A.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode(password_token_seen ? url.password : url.username, b,
                           EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          p -= static_cast<int64_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer.push_back(c);
        }
        break;

      case State::kHost:
        // Inside brackets a ':' belongs to the IPv6 address and does not start a port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !special);
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !special);
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(c);
        }
        break;

      case State::kPort:
        if (c != kEof && is_ascii_digit(c)) {
          buffer.push_back(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            uint32_t port = 0;
            for (char32_t d : buffer) {
              port = port * 10 + static_cast<uint32_t>(d - '0');
              // Checking after every digit keeps the number far below the 32-bit limit however
              // many digits follow. Leading zeros vanish, so 0080 gives 80.
              if (port > 65535) return std::nullopt;
            }
            if (default_port(url.scheme) != static_cast<uint16_t>(port)) {
              url.port = static_cast<uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::kFile:
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer, false)) {
            state = State::kPath;  // the buffer becomes the path's first segment
          } else if (buffer.empty()) {
            url.host = "";
            state = State::kPathStart;
          } else {
            auto host = parse_host(buffer, !special);
            if (!host) return std::nullopt;
            // For file URLs "localhost" means the same as no host, so both get one spelling.
            url.host = *host == "localhost" ? "" : std::move(*host);
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::kPathStart:
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath:
        if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          std::string segment;
          for (char32_t b : buffer) segment += static_cast<char>(b);  // already encoded
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot(segment)) {
            shorten_path(url);
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(segment) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(segment)) {
            if (url.scheme == "file" && url.path.empty() && segment.size() == 2 &&
                is_ascii_alpha(static_cast<unsigned char>(segment[0])) &&
                (segment[1] == ':' || segment[1] == '|')) {
              segment[1] = ':';
            }
            url.path.push_back(std::move(segment));
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          }
        } else {
          std::string encoded;
          percent_encode(encoded, c, EncodeSet::kPath);
          // Encoding on the way in leaves only ASCII in the buffer, so turning it back into chars
          // at the end of the segment loses nothing.
          for (unsigned char b : encoded) buffer.push_back(b);
        }
        break;

      case State::kOpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c != kEof) {
          // Only control and non-ASCII characters are escaped here, so javascript:alert(1) stays
          // as it is.
          percent_encode(url.opaque, c, EncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        if (c == kEof || c == '#') {
          *url.query +=
              percent_encode_all(buffer, special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::kFragment:
        if (c != kEof) percent_encode(*url.fragment, c, EncodeSet::kFragment);
        break;
    }
    // Tested after the state has run, so the end marker is handled like a character and lets
    // states finish their part. A state that steps back at the end stays below the size, and the
    // next state sees the marker too.
    if (p >= static_cast<int64_t>(input.size())) break;
  }
  return url;
}

std::string serialize(const Url& url) {
  std::string out = url.scheme + ":";
  if (url.host) {
    out += "//";
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) out += ":" + url.password;
      out += "@";
    }
    out += *url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
  }
  if (url.opaque_path) {
    out += url.opaque;
  } else {
    // Without a host, a path starting with an empty segment would print as "//" and be read back
    // as a host. The "/." prevents that: korvalent:/.//p has the segments "" and "p" and keeps its
    // spelling.
    if (!url.host && url.path.size() > 1 && url.path[0].empty()) out += "/.";
    for (const auto& segment : url.path) out += "/" + segment;
  }
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

}  // namespace

std::optional<std::string> serialize_absolute_url(std::string_view input) {
  auto url = parse(input);
  if (!url) return std::nullopt;
  return serialize(*url);
}

}  // namespace lanternhub
