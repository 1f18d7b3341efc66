/*
 * Checks file_stem_for against a table of names and their expected stems, and to_upper_full with
 * single calls. Non-ASCII text is spelled as UTF-8 byte escapes, so the expected bytes do not
 * depend on how the compiler reads this source.
 */
#include "unicode_text.h"

#include <gtest/gtest.h>

namespace lanternhub {
namespace {

TEST(UnicodeTextTest, FileStemKeepsLettersAndDigitsOfAnyScript) {
  struct Case {
    const char* name;
    const char* stem;
  };
  // Replacement is one for one, with no runs merged: "../../x" has six dots and slashes before the
  // x and gives six underscores.
  const Case cases[] = {
      {"desktop-app", "desktop-app"},
      {"forum_client", "forum_client"},
      {"../../x", "______x"},
      {"", ""},
      {"my shot/1", "my_shot_1"},
      {"a\\b:c", "a_b_c"},
      {"\xC3\xA9tat-1", "\xC3\xA9tat-1"},                                // état-1
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},          // 日本
      {"\xE0\xA4\xA8\xE0\xA4\xBF", "\xE0\xA4\xA8\xE0\xA4\xBF"},          // नि (vowel sign)
      {"\xD9\xA3\xE2\x85\xAB\xC2\xBD", "\xD9\xA3\xE2\x85\xAB\xC2\xBD"},  // ٣Ⅻ½
      {"\xF0\x9F\x98\x80", "_"},                                         // one emoji
      {"a\xFF"
       "b",
       "a_b"},  // invalid byte
      {".", "_"},
      {"\xE2\x80\x8B", "_"},  // zero-width space
  };
  for (const auto& c : cases) EXPECT_EQ(file_stem_for(c.name), c.stem) << c.name;
}

TEST(UnicodeTextTest, UpperCaseUsesTheFullMapping) {
  EXPECT_EQ(to_upper_full("info"), "INFO");
  EXPECT_EQ(to_upper_full("Debug"), "DEBUG");
  EXPECT_EQ(to_upper_full(""), "");
  // The literal is split because "e" is a hex digit and would otherwise be read as part of the
  // \x9F escape.
  EXPECT_EQ(to_upper_full("stra\xC3\x9F"
                          "e"),
            "STRASSE");                            // ß
  EXPECT_EQ(to_upper_full("\xEF\xAC\x81"), "FI");  // ﬁ ligature
  EXPECT_EQ(to_upper_full("i"), "I");              // no Turkish dotted I
}

}  // namespace
}  // namespace lanternhub
