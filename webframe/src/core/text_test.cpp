/*
 * Pins down the hex, base64, local time and trimming functions with fixed vectors, round trips and
 * lists of input that must be refused. The time tests depend on the zone of the process, so they
 * set TZ through a scoped helper that puts the old value back. Byte strings are written as
 * escapes, so the expectations do not depend on the encoding of the source.
 */
#include "webframe/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace webframe {
namespace {

using namespace std::chrono_literals;

TEST(Hex, LowerCaseOutEitherCaseInNothingElse) {
  const std::vector<uint8_t> bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(hex_encode(bytes), "000fa5ff");
  EXPECT_EQ(hex_decode("000fa5ff"), bytes);
  EXPECT_EQ(hex_decode("000FA5FF"), bytes);
  EXPECT_EQ(hex_decode(""), std::vector<uint8_t>{});
  // The bad inputs fail in two ways: "0", " 00" and "00 " by their odd length, "0g", "0x00" and
  // the two-byte "\xc3\xa9" by a character that is no digit.
  for (const char* bad : {"0", "0g", "0x00", " 00", "00 ", "\xc3\xa9"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(hex_decode(bad).has_value());
  }
  EXPECT_EQ(hex_digit_value('7'), 7);
  EXPECT_EQ(hex_digit_value('B'), 11);
  EXPECT_EQ(hex_digit_value('G'), -1);
}

TEST(Base64, Rfc4648VectorsBothWays) {
  const struct {
    std::string plain, encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  // The plain texts run from 0 to 6 bytes, so each remainder of a division by three occurs, both
  // alone and after a full group.
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.plain), c.encoded);
    auto decoded = base64_decode(c.encoded);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(decoded.has_value()) << c.encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.plain);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  // 253, 254 and 255 leave remainders 1, 2 and 0, so each kind of last group is covered; 256 adds
  // the byte 0xFF.
  for (size_t len : {253u, 254u, 255u, 256u}) {
    std::span<const uint8_t> part(all.data(), len);
    auto back = base64_decode(base64_encode(part));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, std::vector<uint8_t>(part.begin(), part.end()));
  }
  // The bytes FA to FF produce both "+" and "/", the two characters in which the standard and the
  // URL alphabet differ.
  EXPECT_EQ(base64_encode(std::span<const uint8_t>(all.data() + 250, 6)), "+vv8/f7/");
}

TEST(Base64, StrictDecodingRejectsEverythingElse) {
  // Three checks are at work here. "Zg" or "Zm9v\n" fails by length, "Zg==Zg==" or "Zm=v" by an
  // '=' where a digit is due, and "Zh==" because v = 0x661000 has bits set below its first byte.
  for (const char* bad : {
           "Zg",        // padding missing
           "Zg=",       // padding short
           "Zm9v=",     // length not a multiple of four
           "Z===",      // a lone digit
           "====",      // padding alone
           "Zh==",      // bits beyond the last byte
           "Zm9=",      // likewise for two bytes
           "Zg==Zg==",  // padding inside
           "=Zg=",      // padding first
           "Zm=v",      // padding between digits
           "Zm9v\n",    // a line feed
           " Zm9v",     // white space
           "Zm-_",      // the URL alphabet
           "Zm9v\xC3\xA9",
       }) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

// Runs with TZ set to `zone` and restores the previous zone afterwards.
class ScopedZone {
 public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. The call
  // to tzset is needed because localtime_r is not required to read TZ again by itself.
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    // An unset TZ is restored as unset, since an empty TZ is a different setting.
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set before.
  std::optional<std::string> old_;
};

TEST(LocalTime, FormatsInTheLocalZone) {
  // 2025-03-02 09:05:07 UTC
  const auto t = std::chrono::system_clock::from_time_t(1740906307) + 250ms;
  {
    ScopedZone utc("UTC0");
    EXPECT_EQ(format_local_time(t, "%Y-%m-%d %H:%M:%S"), "2025-03-02 09:05:07");
    EXPECT_EQ(format_local_time(t, "%Y%m%d_%H%M%S"), "20250302_090507");
  }
  {
    // POSIX writes the offset as what must be added to local time to reach UTC, so a minus sign
    // means east.
    ScopedZone east("XYZ-2");  // two hours east of UTC
    EXPECT_EQ(format_local_time(t, "%Y-%m-%d %H:%M:%S"), "2025-03-02 11:05:07");
  }
  {
    ScopedZone west("XYZ10");  // ten hours west: the day before
    EXPECT_EQ(format_local_time(t, "%Y%m%d_%H%M%S"), "20250301_230507");
  }
}

TEST(LocalTime, EmptyAndLongPatterns) {
  ScopedZone utc("UTC0");
  const auto t = std::chrono::system_clock::from_time_t(0);
  EXPECT_EQ(format_local_time(t, ""), "");
  std::string pattern, expected;
  // The result has 500 characters, so the buffers of 64 and 256 bytes are too small and the third,
  // of 1024, succeeds.
  for (int i = 0; i < 100; ++i) {
    pattern += "%Y-";
    expected += "1970-";
  }
  EXPECT_EQ(format_local_time(t, pattern.c_str()), expected);
}

TEST(TrimUnicodeWs, TrimsWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"  abc  ", "abc"},
      {" \t\n\v\f\r", ""},
      {"\t\n\v\f\r x \r\n", "x"},
      {"a b\tc", "a b\tc"},
      {"\xC2\x85x\xC2\xA0", "x"},                                  // U+0085, U+00A0
      {"\xE1\x9A\x80\xE2\x80\x80x\xE2\x80\x8A", "x"},              // U+1680, U+2000, U+200A
      {"\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xAF\xE2\x81\x9F", "x"},  // U+2028/9, U+202F, U+205F
      {"\xE3\x80\x80\xE3\x80\x80x\xE3\x80\x80", "x"},              // U+3000
      // Not white space: zero-width space, byte-order mark, information separators.
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"\xEF\xBB\xBFx\xEF\xBB\xBF", "\xEF\xBB\xBFx\xEF\xBB\xBF"},
      {"\x1Fx\x1C", "\x1Fx\x1C"},
      {" \xC3\xA9 ", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    // Prints the input with its bytes escaped, since white space would be invisible in a failure
    // message.
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(trim_unicode_ws(c.in), c.out);
  }
}

}  // namespace
}  // namespace webframe
