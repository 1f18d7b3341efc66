/*
 * Uses ICU to make file stems from names and to upper-case UTF-8 text.
 */
#include "unicode_text.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>

namespace lanternhub {

namespace {

bool keeps(UChar32 c) {
  if (c == '-' || c == '_') return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Each character not kept, and each malformed sequence, becomes one underscore: "My App/2" gives
// "My_App_2". Distinct names can meet, as "a b" and "a_b" do. The result is never longer than the
// input.
std::string file_stem_for(std::string_view name) {
  const auto* s = reinterpret_cast<const uint8_t*>(name.data());
  const int32_t length = static_cast<int32_t>(name.size());
  std::string out;
  out.reserve(name.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c >= 0 && keeps(c)) {
      out.append(name.substr(start, i - start));
    } else {
      out.push_back('_');
    }
  }
  return out;
}

// Full mapping can change the length, as "ß" becomes "SS". When ICU fails, the text comes back
// unchanged.
std::string to_upper_full(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                           &ucasemap_close);
  if (U_FAILURE(status)) return std::string(text);
  std::string out(text.size() * 3 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU does nothing when handed a failed status, so the second attempt needs a fresh one.
    status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToUpper(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                           text.data(), static_cast<int32_t>(text.size()), &status);
    // Tested before `U_FAILURE`, which also holds for an overflow; `n` is then the length needed,
    // and the retry uses it.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::string(text);
}

}  // namespace lanternhub
