// Direct messages in the chat client's forms and node-managed, against the
// real qn: requests, answers, the list of conversations each party sees,
// and the key the node seals for a browser-held identity (opened here with
// libsodium).
#include <gtest/gtest.h>

#include "action_builder.h"
#include "qn_node.h"

namespace devnode::testing {
namespace {

// Fixed bytes give the same four identities on each run. Ada, Ben and Cy take part in
// conversations; the outsider is there to be refused.
const TestKey kAda = TestKey::from_byte(0x61);
const TestKey kBen = TestKey::from_byte(0x62);
const TestKey kCy = TestKey::from_byte(0x63);
const TestKey kOutsider = TestKey::from_byte(0x64);

// Sorting the two hex keys first makes the id the same whichever party computes it, so dm_id(a, b)
// equals dm_id(b, a). The prefix "03" and the first 30 of the hash's 64 hex digits make an id of
// 32 digits.
std::string dm_id(const std::string& a, const std::string& b) {
  const std::string text = "dm:v1:" + std::min(a, b) + ":" + std::max(a, b);
  return "03" + hex(sha256(text)).substr(0, 30);
}

// Builds a request in the chat client's form, where the space id itself travels in the
// encrypted_space_key field. The signature covers the text with the time appended, while the proof
// of work hashes the text without it and takes the time as a separate argument. Swapping the two
// texts would break one of the checks.
Json chat_request(const TestKey& from, const std::string& target, uint64_t ts) {
  const std::string space = dm_id(from.pk_hex(), target);
  const std::string untimed = "dm:" + target + ":" + space;
  Json p = {{"target_pk", target},
            {"sender_pk", from.pk_hex()},
            {"encrypted_space_key", space},
            {"signature", from.sign_text(untimed + ":" + std::to_string(ts))}};
  put_proof(p, mine_action(kSpaceCreation, sha256(untimed), from.pk(), ts, 0));
  return p;
}

// Builds either answer to a request. The label and the name of the key field go together: "dm_a"
// with "accepter_pk", "dm_d" with "decliner_pk".
Json chat_answer(const TestKey& who, const char* member, const char* label,
                 const std::string& space, uint64_t ts) {
  const std::string untimed = std::string(label) + ":" + space;
  Json p = {{"space_id", space},
            {member, who.pk_hex()},
            {"signature", who.sign_text(untimed + ":" + std::to_string(ts))}};
  put_proof(p, mine_action(kEngage, sha256(untimed), who.pk(), ts, 0));
  // An accept carries the space id a second time as its key field; a decline has no such field.
  if (std::string(label) == "dm_a") p["encrypted_space_key"] = space;
  return p;
}

// Reads the list as the given party and returns null when the other key is not in it. Indexing
// that null result gives null again, so a missing conversation fails the caller's comparison
// instead of throwing.
Json conversation_with(Node& node, const TestKey& who, const std::string& other) {
  const Json list = node.result_as(who, "list_dm_conversations", {{"user", who.pk_hex()}});
  for (const auto& c : list["conversations"]) {
    if (c["other"] == other) return c;
  }
  return nullptr;
}

TEST(QnDmConversations, ChatFormsRequestAcceptAndDecline) {
  Node node({"--auto-sponsor"});
  const uint64_t now = unix_now();
  const std::string space = dm_id(kAda.pk_hex(), kBen.pk_hex());
  EXPECT_EQ(node.result("request_dm", chat_request(kAda, kBen.pk_hex(), now))["space_id"], space);

  Json sent = conversation_with(node, kAda, kBen.pk_hex());
  EXPECT_EQ(sent["direction"], "sent");
  EXPECT_EQ(sent["status"], "pending");
  EXPECT_TRUE(sent["space_id"].is_null());
  EXPECT_EQ(conversation_with(node, kBen, kAda.pk_hex())["direction"], "received");

  // The id is replaced after signing, so the signed text still names the right space. The expected
  // message shows that the refusal is about the id.
  Json wrong_id = chat_request(kAda, kCy.pk_hex(), now);
  wrong_id["encrypted_space_key"] = space;
  // The duplicate is signed one second later, so it is a new request and not a resend of the same
  // bytes; what refuses it is the conversation still pending.
  const Refusal request_cases[] = {
      {"duplicate", chat_request(kAda, kBen.pk_hex(), now + 1), -32602, "pending already"},
      {"self", chat_request(kAda, kAda.pk_hex(), now), -32602, "Cannot DM self"},
      {"another pair's id", wrong_id, -32602, "DM space id"},
  };
  expect_refusals(node, "request_dm", request_cases);
  // Cy's answer is properly signed but Cy is not the one who was asked. It has to come before
  // Ben's accept, while the request is still open.
  EXPECT_EQ(node.failure("accept_dm", chat_answer(kCy, "accepter_pk", "dm_a", space, now)).code,
            -32004);

  EXPECT_EQ(
      node.result("accept_dm", chat_answer(kBen, "accepter_pk", "dm_a", space, now))["space_id"],
      space);
  EXPECT_EQ(conversation_with(node, kAda, kBen.pk_hex())["status"], "accepted");
  EXPECT_EQ(conversation_with(node, kAda, kBen.pk_hex())["space_id"], space);

  // The conversation is read by its parties only, and announced to nobody.
  node.result("submit_post",
              post_params(kAda, space, "", "[PRIVATE:v1:AAAAAAAAAAAAAAAAAAAAAA==]", now));
  EXPECT_EQ(node.result_as(kBen, "list_space_content", {{"space_id", space}})["total"], 1);
  EXPECT_EQ(node.failure_as(kOutsider, "list_space_content", {{"space_id", space}}).code, -32004);
  EXPECT_EQ(node.call("list_space_posts", Json{{"space_id", space}}.dump()).status, 401);

  // A decline in the chat's form ends a second request.
  const std::string cy_space = dm_id(kCy.pk_hex(), kBen.pk_hex());
  // Cy and Ben form another pair with another id, so the conversation already accepted between Ada
  // and Ben does not interfere.
  node.result("request_dm", chat_request(kCy, kBen.pk_hex(), now));
  node.result("decline_dm", chat_answer(kBen, "decliner_pk", "dm_d", cy_space, now));
  EXPECT_EQ(conversation_with(node, kCy, kBen.pk_hex())["status"], "declined");
}

TEST(QnDmConversations, ManagedRequestsSealTheKeyForTheOtherParty) {
  Node node({"--auto-sponsor"});
  const std::string me = node.public_key();
  const Json sent = node.result("request_dm_managed", Json{{"recipient", kCy.pk_hex()}}, "cookie");
  EXPECT_EQ(sent["recipient"], kCy.pk_hex());
  EXPECT_EQ(sent["space_id"], dm_id(me, kCy.pk_hex()));
  EXPECT_EQ(node.call("request_dm_managed", Json{{"recipient", kBen.pk_hex()}}.dump()).status, 401);
  // Both of these carry the cookie and fail on their content: the first names the node itself, the
  // second repeats the request to Cy that is still pending.
  EXPECT_EQ(node.failure("request_dm_managed", Json{{"recipient", me}}, "cookie").code, -32602);
  EXPECT_EQ(node.failure("request_dm_managed", Json{{"recipient", kCy.pk_hex()}}, "cookie").code,
            -32602);

  // Cy opens the node's key share with its own X25519 secret.
  const Json pending =
      node.result_as(kCy, "get_pending_dm_requests", {{"user_id", kCy.pk_hex()}})["requests"];
  ASSERT_EQ(pending.size(), 1u);
  // Opening takes the recipient's secret and the sharer's public key, so success also shows that
  // the node sealed the box.
  const auto key = open_key_box(unhex(pending[0]["key_share"].get<std::string>()), kCy, unhex(me));
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->size(), 32u);

  // Ada asks the node in the feed's form; the node accepts managed.
  const uint64_t now = unix_now();
  // In the feed's form the time is part of the one text that both the signature and the proof
  // cover, unlike the chat form above.
  const std::string text = "dm_request:" + kAda.pk_hex() + ":" + me + ":" + std::to_string(now);
  Json feed = {{"requester", kAda.pk_hex()},
               {"recipient", me},
               {"key_share", hex(seal_key_box(*key, kAda, unhex(me)))},
               {"signature", kAda.sign_text(text)}};
  put_proof(feed, mine_action(kPostAction, sha256(text), kAda.pk(), now, 0));
  node.result("request_dm", feed);
  EXPECT_EQ(
      node.result("accept_dm_managed", Json{{"requester", kAda.pk_hex()}}, "cookie")["space_id"],
      dm_id(me, kAda.pk_hex()));
  // The accept has used up Ada's request, so there is nothing left to decline.
  EXPECT_EQ(node.failure("decline_dm_managed", Json{{"requester", kAda.pk_hex()}}, "cookie").code,
            -32004);
  const Json list = node.result("list_dm_conversations", Json{{"user", me}}, "cookie");
  // One conversation is the pending request to Cy, the other the accepted one with Ada.
  ASSERT_EQ(list["conversations"].size(), 2u);
}

}  // namespace
}  // namespace devnode::testing
