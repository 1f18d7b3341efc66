/*
 * Pins down what clients can observe of request parsing and reply writing: the exact bytes of
 * raw_params, the error code for each kind of bad request, the wording of parse errors, and the
 * key order of replies. Several expected messages contain the JSON library's own text, so an
 * update of that library can change them without any change in the parser.
 */
#include "rpc/json_rpc.h"

#include <gtest/gtest.h>

namespace devnode::rpc {
namespace {

TEST(DevnodeParseRequest, KeepsTheRawParamsTextAsSent) {
  const std::string cases[] = {
      R"({"jsonrpc":"2.0","method":"m","params":{"b":1,"a":"\u00fc"},"id":1})",
      "{ \"id\" : 3 , \"params\" :  {\"x\": [1, {\"y\":\"}\\\"]\"}], \"z\":\"h\xc3\xa9\"} ,"
      "\"jsonrpc\":\"2.0\",\"method\":\"m\"}",
      R"({"jsonrpc":"2.0","method":"m","par\u0061ms":{"k":null},"id":"x"})",
  };
  const std::string expected[] = {
      R"({"b":1,"a":"\u00fc"})",
      "{\"x\": [1, {\"y\":\"}\\\"]\"}], \"z\":\"h\xc3\xa9\"}",
      R"({"k":null})",
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto parsed = parse_request(cases[i]);
    ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << cases[i];
    EXPECT_EQ(std::get<Request>(parsed).raw_params, expected[i]);
  }
  auto no_params = parse_request(R"({"jsonrpc":"2.0","method":"m","id":1})");
  ASSERT_TRUE(std::holds_alternative<Request>(no_params));
  EXPECT_EQ(std::get<Request>(no_params).raw_params, "{}");
}

// Where a body has more than one thing wrong, the earlier check decides: 100 nested arrays give a
// parse error for their depth, although an array would otherwise be refused as a batch.
TEST(DevnodeParseRequest, RefusesMalformedRequestsWithTheirCodes) {
  const std::pair<std::string, int> cases[] = {
      {"", kParseError},
      {"{", kParseError},
      {"\xef\xbb\xbf{\"jsonrpc\":\"2.0\",\"method\":\"m\",\"id\":1}", kParseError},
      {R"({"jsonrpc":"2.0","method":"m","params":{"a":1,"a":2},"id":1})", kParseError},
      {R"({"jsonrpc":"2.0","method":"m","method":"n","id":1})", kParseError},
      {std::string(100, '[') + std::string(100, ']'), kParseError},
      {"\"just a text\"", kInvalidRequest},
      {R"([{"jsonrpc":"2.0","method":"m","id":1}])", kInvalidRequest},
      {R"({"jsonrpc":"2.0","method":"m"})", kInvalidRequest},
      {R"({"jsonrpc":"2.0","method":"m","id":{}})", kInvalidRequest},
      {R"({"jsonrpc":"1.0","method":"m","id":1})", kInvalidRequest},
      {R"({"jsonrpc":"2.0","method":"","id":1})", kInvalidRequest},
      {R"({"jsonrpc":"2.0","method":5,"id":1})", kInvalidRequest},
      {R"({"jsonrpc":"2.0","method":"m","params":[1],"id":1})", kInvalidParams},
      {"{\"jsonrpc\":\"2.0\",\"method\":\"m\",\"params\":{\"a\":\"\xff\"},\"id\":1}", kParseError},
  };
  for (const auto& [body, code] : cases) {
    auto parsed = parse_request(body);
    ASSERT_TRUE(std::holds_alternative<ParseFailure>(parsed)) << body;
    EXPECT_EQ(std::get<ParseFailure>(parsed).error.code, code) << body;
  }
}

TEST(DevnodeParseRequest, SaysWhyTheBodyIsNotJson) {
  // Uses EXPECT because ASSERT needs a function returning void. When a body parses after all, the
  // empty text lets the comparison fail instead of std::get throwing.
  const auto message = [](const std::string& body) {
    auto parsed = parse_request(body);
    EXPECT_TRUE(std::holds_alternative<ParseFailure>(parsed)) << body;
    return std::holds_alternative<ParseFailure>(parsed)
               ? std::get<ParseFailure>(parsed).error.message
               : std::string();
  };
  // This body holds ill-formed UTF-8 too, so it also fixes that the byte-order mark is reported
  // first.
  EXPECT_EQ(message("\xef\xbb\xbf{\"id\":\"\xff\"}"),
            "Parse error: a byte-order mark is not allowed");
  // The key is reported decoded, with its quote then turned into a single one.
  EXPECT_EQ(message(R"({"jsonrpc":"2.0","method":"m","params":{"k\"y":1,"k\"y":2},"id":1})"),
            "Parse error: duplicate key k'y");
  // The outermost value is level 0.
  EXPECT_EQ(message(std::string(66, '[') + std::string(66, ']')),
            "Parse error: nesting deeper than 64 levels");
  // With 65 arrays the innermost is at level 64, which is still allowed, so the refusal comes from
  // the later batch check.
  EXPECT_EQ(message(std::string(65, '[') + std::string(65, ']')),
            "Invalid request: batch requests are not supported");
  // The reader's own message, cut to 120 characters; ill-formed UTF-8 is
  // named with its place.
  EXPECT_EQ(message("{"),
            "Parse error: [json.exception.parse_error.101] parse error at line 1, column 2: syntax "
            "error while parsing object key - unexpected end...");
  // The bad byte follows 27 characters, hence column 28.
  EXPECT_EQ(
      message("{\"jsonrpc\":\"2.0\",\"method\":\"\xff\",\"id\":1}"),
      "Parse error: [json.exception.parse_error.101] parse error at line 1, column 28: syntax "
      "error while parsing value - invalid string: il...");
}

TEST(DevnodeReplies, UseTheKeyOrderClientsParseAndKeepQuotesOut) {
  EXPECT_EQ(error_reply(7, kMethodNotFound, "Method not found: x"),
            R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found: x"},"id":7})");
  // The quotes become single ones and the line break a question mark, while the null id is written
  // out as null.
  EXPECT_EQ(error_reply(nullptr, kParseError, "bad \"thing\"\n"),
            R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"bad 'thing'?"},"id":null})");
  // Assigned as b, then a, so a reply that sorted its keys would fail.
  OrderedJson r;
  r["b"] = 1;
  r["a"] = 2;
  EXPECT_EQ(result_reply("q", r), R"({"jsonrpc":"2.0","id":"q","result":{"b":1,"a":2}})");
}

}  // namespace
}  // namespace devnode::rpc
