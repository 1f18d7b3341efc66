// Engagements, reactions, spam reports and counter-attestations against the
// real qn, with every signed text and puzzle laid out independently.
#include <gtest/gtest.h>

#include "action_builder.h"
#include "qn_node.h"
#include "ws_client.h"

namespace devnode::testing {
namespace {

const TestKey kReactionAuthor = TestKey::from_byte(0xd1);

class QnReactions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Node and space are shared by all tests of the suite. Each test makes its own post, so the
    // counts it checks are not touched by the others.
    node_ = new Node({"--auto-sponsor"});
    const auto s = node_->result(
        "create_space", create_space_params(kReactionAuthor, "Reactions", unix_now(), false));
    space_ = s["space_id"];
  }
  static void TearDownTestSuite() {
    delete node_;
    node_ = nullptr;
  }
  // Returns the id with its "sha256:" prefix. The tests cut 7 characters with substr(7) to get the
  // bare hex digits.
  static std::string post(const std::string& title) {
    return node_->result("submit_post", post_params(kReactionAuthor, space_, title, "body",
                                                    unix_now()))["content_id"];
  }
  static Node* node_;
  static std::string space_;
};
Node* QnReactions::node_ = nullptr;
std::string QnReactions::space_;

TEST_F(QnReactions, EngagementTextsAndTheOneLiveReactionRule) {
  const std::string id = post("Engage me");
  // The signed texts, with and without a reaction.
  EXPECT_EQ(engagement_text("sha256:ab", 17, 1700000000, std::nullopt),
            "engage:sha256:ab:17:1700000000");
  // Reaction 0 signs the same text as no reaction at all, which fits the last two steps below:
  // neither is stored.
  EXPECT_EQ(engagement_text("sha256:ab", 17, 1700000000, 0), "engage:sha256:ab:17:1700000000");
  EXPECT_EQ(engagement_text("sha256:ab", 17, 1700000000, 3), "engage:sha256:ab:17:1700000000:3");

  WsClient ws(node_->rpc_port());
  ASSERT_TRUE(ws.open());
  // Subscribed before the first engagement, so that its event cannot be missed.
  ws.subscribe({"content_engaged"});
  const TestKey fan = TestKey::from_byte(0xd2);
  struct Step {
    std::optional<int> emoji;
    bool stored;
  };
  // For one key: 1 is stored, a second 1 is not, 2 is stored beside it, and an engagement without
  // a reaction or with 0 stores nothing. All five still count as engaged.
  const Step steps[] = {{1, true}, {1, false}, {2, true}, {std::nullopt, false}, {0, false}};
  // Distinct times: the same text signed twice would be a replay.
  uint64_t ts = unix_now() - 10;
  for (const auto& s : steps) {
    // The five steps run from now - 9 to now - 5, so each has its own time and none lies in the
    // future.
    const auto r = node_->result("submit_engagement", engagement_params(fan, id, s.emoji, ++ts));
    EXPECT_TRUE(r["engaged"].get<bool>());
    EXPECT_EQ(r["reaction_stored"].get<bool>(), s.stored) << (s.emoji ? *s.emoji : -1);
    EXPECT_EQ(r["content_id"], id);
  }
  auto ev = ws.next_event("content_engaged");
  // ASSERT, because the next lines dereference the event, which is empty if none came.
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["data"]["content_id"], id);
  EXPECT_EQ((*ev)["data"]["space_id"], space_);

  // The id may travel without its prefix; the text then carries it so.
  node_->result("submit_engagement",
                engagement_params(TestKey::from_byte(0xd3), id.substr(7), 7, unix_now()));

  const auto reactions = node_->result("get_reactions", Json{{"content_id", id}});
  // Two from fan (1 and 2) and the 7 of the second key; the repeated, the missing and the zero
  // reaction add nothing.
  EXPECT_EQ(reactions["total"], 3);
  ASSERT_EQ(reactions["reactions"].size(), 3u);
  EXPECT_EQ(reactions["reactions"][0]["emoji"], "\xe2\x9d\xa4\xef\xb8\x8f");
  EXPECT_EQ(reactions["reactions"][0]["reaction_type"], 1);
  EXPECT_EQ(reactions["reactions"][1]["emoji"], "\xf0\x9f\x91\x8d");
  EXPECT_EQ(reactions["reactions"][2]["emoji"], "\xf0\x9f\x94\xa5");
  const auto mine =
      node_->result("get_user_reactions", Json{{"content_id", id}, {"user_id", fan.pk_hex()}});
  // Only this key's reactions: the 7 belongs to the other key.
  EXPECT_EQ(mine["reaction_types"], Json::array({1, 2}));
  const auto content = node_->result("get_content", Json{{"content_id", id}});
  // Engagements are counted whether or not a reaction was stored: five steps and the one from the
  // second key.
  EXPECT_EQ(content["engagement_count"], 6);
}

TEST_F(QnReactions, EngagementRefusals) {
  const std::string id = post("Refuse");
  const TestKey fan = TestKey::from_byte(0xd4);
  const uint64_t ts = unix_now();
  Json replayed = engagement_params(fan, id, 4, ts);
  // Accepted once here; the first case below sends exactly the same params again.
  node_->result("submit_engagement", replayed);
  Json hashed_id = engagement_params(fan, id, 4, ts);
  {
    // A proof over SHA-256 of the id instead of the id's own bytes.
    const Proof proof = mine_action(kEngage, sha256(unhex(id.substr(7))), fan.pk(), ts, 0);
    put_proof(hashed_id, proof);
    // Signed again over the new nonce, so the signature fits and the proof's target is the only
    // thing wrong.
    hashed_id["signature"] = fan.sign_text(engagement_text(id, proof.nonce, ts, 4));
  }
  Json unsigned_emoji = engagement_params(fan, id, std::nullopt, ts);
  // Set after signing: the signature covers a text without a reaction, while the request now
  // claims 5.
  unsigned_emoji["emoji"] = 5;
  Json empty_hash = engagement_params(fan, id, 1, ts);
  empty_hash["pow_hash"] = "";
  Json too_big = engagement_params(fan, id, 1, ts);
  // This too is changed after signing, yet the expected message speaks of the emoji, so the range
  // is checked before the signature.
  too_big["emoji"] = 9;
  const Refusal cases[] = {
      {"a replay", replayed, -32602, "already accepted"},
      {"a proof over the hashed id", hashed_id, -32602, "does not match"},
      {"an emoji outside the text", unsigned_emoji, -32602, "invalid signature"},
      {"an empty proof hash", empty_hash, -32602, "pow_hash"},
      {"emoji 9", too_big, -32602, "emoji"},
      {"unknown content", engagement_params(fan, "sha256:" + std::string(64, 'c'), 1, ts), -32004,
       "not found"},
  };
  expect_refusals(*node_, "submit_engagement", cases);
  // Only the first submission counted; the refused ones left no trace.
  EXPECT_EQ(node_->result("get_content", Json{{"content_id", id}})["engagement_count"], 1);
}

TEST_F(QnReactions, SpamReportsFlagAtTheThresholdAndRepeatsAlreadyExist) {
  const std::string id = post("Spammy");
  const std::string digits = id.substr(7);
  const uint64_t ts = unix_now();
  // Puzzle layout: content hash, attester, reason, then LE time and nonce.
  const Bytes puzzle = spam_puzzle(unhex(digits), kReactionAuthor.pk(), 2, 0x0102, 0x0a);
  // 32 bytes of content hash, 32 of attester key, 1 of reason, 8 of time and 8 of nonce make 81.
  ASSERT_EQ(puzzle.size(), 81u);
  // Skips the two 32-byte fields and checks the remaining 17. Time 0x0102 must come out as 02 01
  // and six zero bytes, which a big-endian layout would not give.
  EXPECT_EQ(hex(std::span<const uint8_t>(puzzle.data() + 64, 17)),
            "02"
            "0201000000000000"
            "0a00000000000000");
  // The 16 characters of SPAM_ATTESTATION, a 32-byte hash, 1 byte of reason and 8 of time. The
  // nonce is not part of the signed record.
  ASSERT_EQ(spam_record(unhex(digits), 2, ts).size(), 57u);

  const TestKey reporters[] = {TestKey::from_byte(0xe1), TestKey::from_byte(0xe2),
                               TestKey::from_byte(0xe3)};
  const char* reasons[] = {"advertising", "Repetitive", "advertising"};
  // Runs parallel to reasons: the name travels in the request and the code goes into puzzle and
  // record, so each pair must agree.
  const uint8_t codes[] = {1, 2, 1};
  for (int i = 0; i < 3; ++i) {
    const auto r = node_->result("submit_spam_attestation",
                                 spam_params(reporters[i], digits, reasons[i], codes[i], ts));
    EXPECT_TRUE(r["success"].get<bool>());
    // The threshold is 3, so only the third report, i == 2, may say it is reached.
    EXPECT_EQ(r["threshold_reached"].get<bool>(), i == 2);
  }
  // The later time makes this a new record, so it is refused for the same key reporting the same
  // content twice and not as a replay.
  const auto again = node_->failure("submit_spam_attestation",
                                    spam_params(reporters[0], digits, "advertising", 1, ts + 1));
  EXPECT_NE(again.message.find("already exists"), std::string::npos) << again.message;

  for (const std::string& form : {digits, id}) {
    const auto s = node_->result("get_spam_status", Json{{"content_id", form}});
    EXPECT_TRUE(s["is_flagged"].get<bool>());
    EXPECT_EQ(s["attestation_count"], 3);
    EXPECT_EQ(s["counter_count"], 0);
    // Three reports but two reasons: the repeated "advertising" is listed once, and "Repetitive"
    // comes back in lower case.
    EXPECT_EQ(s["reasons"], Json::array({"advertising", "repetitive"}));
    EXPECT_EQ(s["spam_threshold"], 3);
    EXPECT_EQ(s["counter_threshold"], 2);
  }
  const auto clean =
      node_->result("get_spam_status", Json{{"content_id", post("Clean").substr(7)}});
  EXPECT_FALSE(clean["is_flagged"].get<bool>());
  // Without reports the reasons are null, not an empty array.
  EXPECT_TRUE(clean["reasons"].is_null());

  const TestKey late = TestKey::from_byte(0xe4);
  Json big_endian = spam_params(late, digits, "harassment", 4, ts);
  {
    // Same fields as spam_record, with only the time in the other byte order. The proof stays
    // valid, so the signature check must be what refuses it.
    Bytes record = concat({utf8("SPAM_ATTESTATION"), unhex(digits)});
    record.push_back(4);
    put_be64(record, ts);
    big_endian["signature"] = late.sign_hex(record);
  }
  Json wrong_nonce = spam_params(late, digits, "harassment", 4, ts);
  // The signed record holds no nonce, so the signature still fits and only the proof is broken.
  wrong_nonce["pow_nonce"] = wrong_nonce["pow_nonce"].get<uint64_t>() + 1;
  Json eleven = spam_params(late, digits, "harassment", 4, ts);
  eleven["pow_difficulty"] = 11;
  // Has no code column, unlike Refusal: each of these cases must give -32602.
  struct Case {
    const char* what;
    Json params;
    const char* message;
  };
  const Case cases[] = {
      {"a record with a big-endian time", big_endian, "invalid signature"},
      {"a wrong nonce", wrong_nonce, "invalid proof of work"},
      {"difficulty 11", eleven, "below the minimum 12"},
      {"an unknown reason", spam_params(late, digits, "boring", 0, ts), "reason"},
  };
  for (const auto& c : cases) {
    const auto f = node_->failure("submit_spam_attestation", c.params);
    EXPECT_EQ(f.code, -32602) << c.what;
    EXPECT_NE(f.message.find(c.message), std::string::npos) << c.what << ": " << f.message;
  }
}

TEST_F(QnReactions, CounterAttestationsInTheForumFeedAndWikiForms) {
  const std::string id = post("Defend me");
  const std::string digits = id.substr(7);
  const uint64_t ts = unix_now();
  // Three keys not used as reporters before, just enough to reach the threshold of 3.
  for (int i = 0; i < 3; ++i) {
    node_->result("submit_spam_attestation",
                  spam_params(TestKey::from_byte(static_cast<uint8_t>(0x71 + i)), digits,
                              "off_topic", 3, ts));
  }
  // Without this the final check that the flag is off would also pass if it had never been on.
  ASSERT_TRUE(node_->result("get_spam_status", Json{{"content_id", digits}})["is_flagged"]);

  // Forum: Engage over the raw hash, the text naming the id with its prefix.
  auto action_form = [&](const TestKey& key, uint8_t action) {
    // The proof covers the 32 raw hash bytes, and the action is a parameter so that the calls
    // below can try several with the same text.
    const Proof proof = mine_action(action, unhex(digits), key.pk(), ts, 0);
    Json p = {{"content_id", digits}, {"attester_id", key.pk_hex()}};
    put_proof(p, proof);
    // The request carries the bare digits, but the text has the prefix: with nonce 17 and time
    // 1700000000 it reads "counter:sha256:<digits>:17:1700000000".
    p["signature"] = key.sign_text("counter:" + id + ":" + std::to_string(proof.nonce) + ":" +
                                   std::to_string(ts));
    return p;
  };
  const TestKey forum = TestKey::from_byte(0x81), feed = TestKey::from_byte(0x82),
                wiki = TestKey::from_byte(0x83);
  const auto first = node_->result("submit_counter_attestation", action_form(forum, kEngage));
  EXPECT_TRUE(first["success"].get<bool>());
  // One counter of the two needed, so the flag still stands.
  EXPECT_FALSE(first["threshold_reached"].get<bool>());
  // Another action than the first, accepted just the same; it is the second counter and reaches
  // the threshold.
  const auto second = node_->result("submit_counter_attestation", action_form(feed, kSpamAction));
  EXPECT_TRUE(second["threshold_reached"].get<bool>());
  // Wiki: its own best-effort puzzle, the text "counter_attestation:...".
  Json w = wiki_counter_params(wiki, id, ts);
  // Sent after the threshold was reached, and still accepted and counted below.
  EXPECT_TRUE(node_->result("submit_counter_attestation", w)["success"].get<bool>());

  const auto status = node_->result("get_spam_status", Json{{"content_id", digits}});
  EXPECT_EQ(status["counter_count"], 3);
  // Three counters meet the threshold of 2, which clears the flag even though three reports were
  // filed.
  EXPECT_FALSE(status["is_flagged"].get<bool>());
  // The same key, action and time as the first. The answer expected is "already exists", as for a
  // repeated report, not the "already accepted" of a replayed engagement.
  const auto again = node_->failure("submit_counter_attestation", action_form(forum, kEngage));
  EXPECT_NE(again.message.find("already exists"), std::string::npos) << again.message;
  // A key that has not countered yet, so the duplicate rule cannot be the cause; the reply action
  // is what gets refused.
  Json bad = action_form(TestKey::from_byte(0x84), kReplyAction);
  EXPECT_NE(node_->failure("submit_counter_attestation", bad).message.find("does not match"),
            std::string::npos);
}

}  // namespace
}  // namespace devnode::testing
