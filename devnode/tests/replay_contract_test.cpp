// Captured signed requests against the real qn: every method that changes
// state under a request signature takes each signature once, so that a
// captured request cannot undo what its user did afterwards.
#include <gtest/gtest.h>

#include "action_builder.h"
#include "qn_node.h"

namespace devnode::testing {
namespace {

// kUser signs the requests in both tests; kReplayOther never signs and only serves as the key that
// kUser follows and unfollows.
const TestKey kUser = TestKey::from_byte(0x71);
const TestKey kReplayOther = TestKey::from_byte(0x72);

// Body and headers stay together because the headers are signed over the text in that body;
// sending the pair again repeats the request with its signature unchanged.
struct Captured {
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The parameters are dumped once and that one string goes into both the body and the signature, so
// the two cannot differ. The signing time is fixed here too, not at each sending.
Captured capture(const TestKey& key, const std::string& method, const Json& params) {
  const std::string text = params.dump();
  return {Node::body(method, text), signed_request(key, method, text, unix_now())};
}

// Returns the whole answer rather than its result, since callers expect success from the first
// sending and an error from the second.
Json answer(Node& node, const Captured& request) {
  return Json::parse(node.post(request.body, request.headers).body);
}

TEST(QnReplay, EverySignedChangeTakesItsSignatureOnce) {
  Node node({"--auto-sponsor"});
  const std::string space = node.result(
      "create_space", create_space_params(kUser, "Replays", unix_now(), false))["space_id"];
  const std::string post =
      node.result("submit_post", post_params(kUser, space, "t", "b", unix_now()))["content_id"];
  const std::string u = kUser.pk_hex();
  // Each undoing call comes right after the call it undoes, so its first sending finds something
  // to undo. Keep that order when adding a pair.
  const Json changes[][2] = {
      {"follow_space", {{"user", u}, {"space_id", space}}},
      {"unfollow_space", {{"user", u}, {"space_id", space}}},
      {"follow_user", {{"user", u}, {"target", kReplayOther.pk_hex()}}},
      {"unfollow_user", {{"user", u}, {"target", kReplayOther.pk_hex()}}},
      {"save_post", {{"user", u}, {"content_id", post}}},
      {"unsave_post", {{"user", u}, {"content_id", post}}},
      {"hide_space", {{"user", u}, {"space_id", space}}},
      {"unhide_space", {{"user", u}, {"space_id", space}}},
      {"upload_media", {{"data", base64(utf8("png?"))}, {"media_type", "image/png"}}},
  };
  for (const auto& [method, params] : changes) {
    const Captured request = capture(kUser, method.get<std::string>(), params);
    const Json first = answer(node, request);
    EXPECT_TRUE(first.contains("result")) << method << ": " << first;
    const Json again = answer(node, request);
    EXPECT_EQ(again["error"]["code"], -32002) << method << ": " << again;
    // The message is checked beside the code so that a refusal for some other reason cannot pass
    // as a caught replay.
    EXPECT_NE(again["error"]["message"].get<std::string>().find("Replayed"), std::string::npos)
        << method << ": " << again;
  }
}

TEST(QnReplay, ACapturedFollowDoesNotUndoTheUnfollow) {
  Node node({"--auto-sponsor"});
  const std::string space = node.result(
      "create_space", create_space_params(kUser, "Follow me", unix_now(), false))["space_id"];
  const Json follow = {{"user", kUser.pk_hex()}, {"space_id", space}};
  const Captured captured = capture(kUser, "follow_space", follow);
  ASSERT_TRUE(answer(node, captured).contains("result"));
  // The unfollow has to fall between the two sendings: were the second follow accepted, the space
  // would be back in the list that the last check expects to be empty.
  node.result_as(kUser, "unfollow_space", follow);
  EXPECT_TRUE(answer(node, captured).contains("error"));
  EXPECT_TRUE(
      node.result_as(kUser, "list_followed_spaces", {{"user", kUser.pk_hex()}})["spaces"].empty());
}

}  // namespace
}  // namespace devnode::testing
