/*
 * Checks the secret's form, its place in the injected script, and which posted messages are taken
 * or refused. The parsing tests use a fixed secret of 64 letters, so the messages can be written
 * out as text.
 */
#include "bridge_call.h"

#include <gtest/gtest.h>

#include <vector>

namespace webframe::gtk {
namespace {

TEST(BridgeSecret, IsSixtyFourHexDigitsAndNewEachTime) {
  const std::string a = generate_bridge_secret(), b = generate_bridge_secret();
  // 32 bytes at two hex digits each.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(BridgeScript, CarriesTheSecretInPlaceOfThePlaceholder) {
  const std::string secret(64, 'f');
  const std::string script = bridge_script(secret);
  // The quotes around the secret must survive, as the script holds it as a string literal.
  EXPECT_NE(script.find("\"" + secret + "\""), std::string::npos);
  EXPECT_EQ(script.find("__WEBFRAME_SECRET__"), std::string::npos);
  // This name shares only its start with the placeholder and must outlast the replacement.
  EXPECT_NE(script.find("__WEBFRAME__"), std::string::npos);
}

TEST(ParseBridgeMessage, RefusesCallsWithoutTheWindowsSecret) {
  const std::string secret(64, 'a');
  const std::string refused = "Command refused: the caller is not the window's page";
  // The third row is one character short of the real secret, so a matching prefix is not enough.
  // All rows get the same text, which does not tell the caller what was wrong.
  for (const std::string& message : std::vector<std::string>{
           R"({"name":"echo","args":{}})",
           R"({"secret":"guess","name":"echo","args":{}})",
           R"({"secret":")" + std::string(63, 'a') + R"(","name":"echo"})",
           R"({"secret":null,"name":"echo"})",
           R"("echo")",
           "not json",
           "",
       }) {
    auto r = parse_bridge_message(message, secret);
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error(), refused) << message;
  }
}

TEST(ParseBridgeMessage, TakesNameAndObjectArguments) {
  const std::string secret(64, 'a');
  // Left open after a comma; each case appends its remaining members and the closing brace.
  const std::string head = R"({"secret":")" + secret + R"(",)";

  auto call = parse_bridge_message(head + R"("name":"echo","args":{"text":"hi"}})", secret);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->name, "echo");
  EXPECT_EQ(call->args, Json({{"text", "hi"}}));

  for (const char* absent : {R"("name":"list_apps"})", R"("name":"list_apps","args":null})"}) {
    auto none = parse_bridge_message(head + absent, secret);
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(none->args, Json::object());
  }

  auto listed = parse_bridge_message(head + R"("name":"echo","args":[1,2]})", secret);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "Command echo refused: its arguments must be a JSON object");

  // The secret is right here, so it is the numeric name that is refused.
  EXPECT_FALSE(parse_bridge_message(head + R"("name":7})", secret));
}

}  // namespace
}  // namespace webframe::gtk
