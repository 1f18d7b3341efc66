// Direct-message requests against the real qn in the desktop UI's and the
// feed's forms, the DM space id, membership, and the desktop UI's whole
// invite redemption on a node whose identity starts unsponsored.
#include <gtest/gtest.h>
#include <sodium.h>

#include "action_builder.h"
#include "qn_node.h"

namespace devnode::testing {
namespace {

const TestKey kDmPeer = TestKey::from_byte(0x41);

std::string x25519_of(const std::string& ed25519_hex) {
  const Bytes ed = unhex(ed25519_hex);
  Bytes x(32);
  if (crypto_sign_ed25519_pk_to_curve25519(x.data(), ed.data()) != 0) throw std::runtime_error("x");
  return hex(x);
}

// The node signs the given bytes, as the desktop UI has it do.
std::string node_sign(Node& node, const Bytes& bytes) {
  return node.result("sign_message", Json{{"message", hex(bytes)}}, "cookie")["signature"];
}

// The desktop UI's request: claim-style puzzle at 1 bit, own X25519 key.
Json desktop_request(Node& node, const std::string& recipient, uint64_t ts) {
  const std::string me = node.public_key();
  const Proof proof = mine_claim(1);
  return {{"requester", me},
          {"recipient", recipient},
          {"key_share", x25519_of(me)},
          {"pow_nonce", proof.nonce},
          {"pow_difficulty", 1},
          {"pow_nonce_space", hex(proof.nonce_space)},
          {"pow_hash", hex(proof.hash)},
          {"signature",
           node_sign(node, utf8("dm_request:" + me + ":" + recipient + ":" + std::to_string(ts)))},
          {"timestamp", ts}};
}

// The feed's request: a Post proof over the request text and a key box as
// share; one timestamp for the text and the challenge unless told.
Json feed_request(const TestKey& from, const std::string& recipient, uint64_t ts,
                  uint64_t challenge_ts) {
  const std::string text =
      "dm_request:" + from.pk_hex() + ":" + recipient + ":" + std::to_string(ts);
  Proof proof = mine_action(kPostAction, sha256(text), from.pk(), challenge_ts, 0);
  Json p = {
      {"requester", from.pk_hex()}, {"recipient", recipient}, {"key_share", std::string(144, 'a')}};
  put_proof(p, proof);
  p["timestamp"] = ts;
  p["signature"] = from.sign_text(text);
  return p;
}

TEST(QnDirectMessages, BothFormsOpenTheDeterministicSpaceToTheirParties) {
  const TestKey feed_user = TestKey::from_byte(0x42);
  Node node({"--genesis", feed_user.pk_hex()});
  const uint64_t ts = unix_now();
  const auto desktop =
      node.result("request_dm", desktop_request(node, kDmPeer.pk_hex(), ts), "cookie");
  EXPECT_EQ(desktop["request_hash"].get<std::string>().size(), 64u);
  EXPECT_FALSE(desktop["broadcast"].get<bool>());
  const auto feed = node.result("request_dm", feed_request(feed_user, kDmPeer.pk_hex(), ts, ts));
  EXPECT_NE(feed["request_hash"], desktop["request_hash"]);

  // The DM space id: 03 and SHA-256("dm:v1:" + the keys in order), either way round.
  const std::string dm = dm_space_hex(node.public_key(), kDmPeer.pk_hex());
  EXPECT_EQ(dm, dm_space_hex(kDmPeer.pk_hex(), node.public_key()));
  EXPECT_EQ(dm.substr(0, 2), "03");
  // Its parties may post there; a third key may not.
  node.result("submit_post",
              post_params(feed_user, dm_space_hex(feed_user.pk_hex(), kDmPeer.pk_hex()), "",
                          "ciphertext", ts));
  // A conversation one is not a party to is, to them, no conversation.
  const auto outsider = node.failure("submit_post", post_params(feed_user, dm, "", "x", ts));
  EXPECT_EQ(outsider.message, "Space not found");
  // A conversation is listed to its parties only.
  const std::string theirs =
      Json{{"space_id", dm_space_hex(feed_user.pk_hex(), kDmPeer.pk_hex())}}.dump();
  EXPECT_EQ(node.failure("list_posts_for_space", theirs, "cookie").message, "Space not found");
  const auto listed =
      Json::parse(node.post(Node::body("list_posts_for_space", theirs),
                            signed_request(feed_user, "list_posts_for_space", theirs, unix_now()))
                      .body)["result"];
  EXPECT_EQ(listed["total"], 1);
  EXPECT_EQ(node.result("list_posts_for_space", Json{{"space_id", dm}}, "cookie")["total"], 0);
}

TEST(QnDirectMessages, Refusals) {
  Node node;
  const uint64_t ts = unix_now();
  Json wrong_share = desktop_request(node, kDmPeer.pk_hex(), ts);
  wrong_share["key_share"] = x25519_of(kDmPeer.pk_hex());
  Json swapped = desktop_request(node, kDmPeer.pk_hex(), ts);
  swapped["signature"] = node_sign(node, utf8("dm_request:" + kDmPeer.pk_hex() + ":" +
                                              node.public_key() + ":" + std::to_string(ts)));
  Json bad_nonce = desktop_request(node, kDmPeer.pk_hex(), ts);
  bad_nonce["pow_hash"] = std::string(64, 'f');
  Json short_share = desktop_request(node, kDmPeer.pk_hex(), ts);
  short_share["key_share"] = "abcd";
  // A challenge mined over another time than the signed one.
  Json late_challenge = feed_request(TestKey::from_byte(0x43), kDmPeer.pk_hex(), ts, ts + 1);
  const Json once = desktop_request(node, kDmPeer.pk_hex(), ts);
  node.result("request_dm", once, "cookie");
  // A second request, by either party and in either form, waits for the
  // first one's answer.
  const Json again = desktop_request(node, kDmPeer.pk_hex(), ts + 1);
  const Refusal cases[] = {
      {"a replay", once, -32602, "already accepted"},
      {"a second request while one is pending", again, -32602, "pending already"},
      {"another key's X25519 share", wrong_share, -32602, "X25519"},
      {"a text with the keys swapped", swapped, -32602, "invalid signature"},
      {"a wrong puzzle hash", bad_nonce, -32602, "invalid proof of work"},
      {"a short key share", short_share, -32602, "key_share"},
      {"an unsponsored requester", feed_request(TestKey::from_byte(0x44), kDmPeer.pk_hex(), ts, ts),
       -32010, "not sponsored"},
      {"to oneself", desktop_request(node, node.public_key(), ts), -32602, "differ"},
  };
  expect_refusals(node, "request_dm", cases, "cookie");
  // A feed proof mined too long after signing is no proof of this request.
  Node open({"--auto-sponsor"});
  const TestKey asker = TestKey::from_byte(0x45);
  open.result("request_dm", feed_request(asker, kDmPeer.pk_hex(), ts, ts));
  const RpcFailure twice =
      open.failure("request_dm", feed_request(asker, kDmPeer.pk_hex(), ts + 1, ts + 1));
  EXPECT_NE(twice.message.find("pending already"), std::string::npos) << twice.message;
  const RpcFailure back = open.failure("request_dm", feed_request(kDmPeer, asker.pk_hex(), ts, ts));
  EXPECT_NE(back.message.find("pending already"), std::string::npos) << back.message;
  const auto late = open.failure("request_dm", late_challenge);
  EXPECT_NE(late.message.find("does not match"), std::string::npos) << late.message;
}

TEST(QnDirectMessages, TheDesktopInviteRedemptionEndToEnd) {
  // Testnet: the node's own identity is not genesis, so it has to redeem.
  const TestKey sponsor = TestKey::from_byte(0x45);
  Node node({"--genesis", sponsor.pk_hex()}, Network::kTestnet);
  const uint64_t t0 = unix_now();
  Json offer = {{"sponsor_pubkey", sponsor.pk_hex()},
                {"slots", 1},
                {"offer_type", "probationary"},
                {"expires_days", 7},
                {"min_pow_difficulty", 8},
                {"application_required", false},
                {"auto_approve", true},
                {"timestamp", t0}};
  offer["signature"] = sponsor.sign_hex(offer_record(sponsor.pk(), 1, 1, 7, 8, false, t0));
  const std::string offer_id = node.result("create_sponsorship_offer", offer)["offer_id"];

  const auto identity = node.result("get_identity_info", "{}", "cookie");
  ASSERT_TRUE(identity["has_identity"].get<bool>());
  const std::string k = identity["public_key"];
  const auto detail = node.result("get_sponsorship_offer", Json{{"offer_id", offer_id}}, "cookie");
  const unsigned bits = std::max(detail["requirements"]["min_pow_difficulty"].get<unsigned>(), 1u);
  const Proof proof = mine_claim(bits);
  const uint64_t t = unix_now();
  const Json claim = {
      {"offer_id", offer_id},
      {"claimant_pubkey", k},
      {"pow_nonce", proof.nonce},
      {"pow_difficulty", bits},
      {"pow_nonce_space", hex(proof.nonce_space)},
      {"pow_hash", hex(proof.hash)},
      {"signature", node_sign(node, claim_record(unhex(offer_id), unhex(k), t, proof.hash))},
      {"timestamp", t}};
  EXPECT_EQ(node.result("claim_sponsorship_offer", claim, "cookie")["status"], "approved");
  node.result("request_dm", desktop_request(node, sponsor.pk_hex(), unix_now()), "cookie");
  // Now sponsored, it may post where the testnet table allows.
  const auto info = node.result("get_sponsorship_info", Json{{"identity_pubkey", k}});
  EXPECT_TRUE(info["is_sponsored"].get<bool>());
  EXPECT_EQ(info["sponsor_pubkey"], sponsor.pk_hex());
  const auto again = node.failure("claim_sponsorship_offer", claim, "cookie");
  EXPECT_NE(again.message.find("already sponsored"), std::string::npos);
}

}  // namespace
}  // namespace devnode::testing
