/*
 * Checks read_json_strict from both sides: what it refuses and what it must still accept. A table
 * covers the default options, pairing each text with its fault and exact detail; the second test
 * changes one option at a time and looks for the shift in outcome.
 */
#include "webframe/strict_json.h"

#include <gtest/gtest.h>

namespace webframe {
namespace {

TEST(StrictJson, RefusesWhatOrdinaryReadersLetPass) {
  const struct {
    std::string text;
    JsonFault fault;
    std::string detail;
  } cases[] = {
      {R"({"a":1,"b":[{"c":2}]})", JsonFault::kNone, ""},
      {R"({"a":1,"a":2})", JsonFault::kDoubledKey, "a"},
      // Every object has its own keys: the same key in two objects is fine.
      {R"([{"a":1},{"a":2}])", JsonFault::kNone, ""},
      {R"({"a":{"b":1,"b":1}})", JsonFault::kDoubledKey, "b"},
      {R"({"a":{"b":1},"b":1})", JsonFault::kNone, ""},
      {"\xEF\xBB\xBF{}", JsonFault::kByteOrderMark, ""},
      {"{\"a\":\"\xC3\"}", JsonFault::kInvalidUtf8, ""},
      {"{} x", JsonFault::kSyntax,
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; "
       "last read: '{} x'; expected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const StrictJson read = read_json_strict(c.text);
    EXPECT_EQ(read.fault, c.fault);
    // A value must be there exactly when no fault is reported, so a refused text never yields a
    // partial result.
    EXPECT_EQ(read.value.has_value(), c.fault == JsonFault::kNone);
    EXPECT_EQ(read.detail, c.detail);
  }
}

TEST(StrictJson, OptionsNarrowTheDoubledKeysAndBoundTheDepth) {
  StrictJsonOptions top_level_known;
  top_level_known.refuse_doubled = [](int depth, std::string_view key) {
    // Depth 1 is a key of the outermost object. Below, the doubled x fails the name test and the
    // inner network sits at depth 2, so both pass.
    return depth == 1 && key == "network";
  };
  EXPECT_TRUE(read_json_strict(R"({"x":1,"x":2,"o":{"network":1,"network":2}})", top_level_known));
  EXPECT_EQ(read_json_strict(R"({"network":"a","network":"b"})", top_level_known).fault,
            JsonFault::kDoubledKey);

  StrictJsonOptions with_mark;
  with_mark.refuse_byte_order_mark = false;
  // With the refusal off, the parser itself skips the three mark bytes.
  const auto marked = read_json_strict("\xEF\xBB\xBF{\"a\":1}", with_mark);
  ASSERT_TRUE(marked);
  EXPECT_EQ((*marked.value)["a"], 1);

  // Left to the reader, ill-formed UTF-8 is a syntax fault that says where;
  // a byte-order mark is still refused first.
  StrictJsonOptions reader_first;
  reader_first.check_utf8_first = false;
  const auto ill_formed = read_json_strict("{\"a\":\"\xC3\"}", reader_first);
  EXPECT_EQ(ill_formed.fault, JsonFault::kSyntax);
  EXPECT_NE(ill_formed.detail.find("ill-formed UTF-8"), std::string::npos) << ill_formed.detail;
  EXPECT_TRUE(ill_formed.reader_message.starts_with("[json.exception.parse_error.101] parse error"))
      << ill_formed.reader_message;
  // This text has both faults; the mark is tested before parsing starts, so it wins over the bad
  // byte.
  EXPECT_EQ(read_json_strict("\xEF\xBB\xBF{\"a\":\"\xC3\"}", reader_first).fault,
            JsonFault::kByteOrderMark);

  StrictJsonOptions shallow;
  // The number in [[1]] is reported at depth 2, just within the limit; in [[[1]]] it is at 3.
  shallow.max_depth = 2;
  EXPECT_TRUE(read_json_strict("[[1]]", shallow));
  EXPECT_EQ(read_json_strict("[[[1]]]", shallow).fault, JsonFault::kTooDeep);
}

}  // namespace
}  // namespace webframe
