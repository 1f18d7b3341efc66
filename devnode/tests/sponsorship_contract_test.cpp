// The sponsorship market against the real qn: every signed record laid out
// independently, a whole flow from offer to a sponsored claimant, and the
// refusals in the wording the clients match.
#include <gtest/gtest.h>

#include "action_builder.h"
#include "qn_node.h"

namespace devnode::testing {
namespace {

// Started as genesis, this key can make offers without having been sponsored itself.
const TestKey kSponsor = TestKey::from_byte(0x61);

// The defaults describe an offer the node accepts, with the lowest difficulty it allows, so a test
// sets only the fields it is about.
struct OfferSpec {
  uint8_t slots = 2;
  // Only "probationary" is signed as type 1; offer_params signs any other text as 0.
  std::string type = "open";
  uint32_t days = 7;
  uint8_t min_difficulty = 8;
  bool application = false;
  // Left unset, the key is not sent at all, and the node then lists the offer as not
  // auto-approved.
  std::optional<bool> auto_approve;
};

// The JSON fields and the signed record are filled from the same values. A test that wants a valid
// offer must change the spec before this call, since editing the result would leave the signature
// behind. The exception is auto_approve, which is not part of the signed record.
Json offer_params(const TestKey& sponsor, const OfferSpec& o, uint64_t ts) {
  Json p = {{"sponsor_pubkey", sponsor.pk_hex()},
            {"slots", o.slots},
            {"offer_type", o.type},
            {"expires_days", o.days},
            {"min_pow_difficulty", o.min_difficulty},
            {"application_required", o.application},
            {"timestamp", ts}};
  if (o.auto_approve) p["auto_approve"] = *o.auto_approve;
  p["signature"] =
      sponsor.sign_hex(offer_record(sponsor.pk(), o.slots, o.type == "probationary" ? 1 : 0, o.days,
                                    o.min_difficulty, o.application, ts));
  return p;
}

// The claim as the desktop UI sends it (no application_text key).
Json claim_params(const TestKey& claimant, const std::string& offer_id, unsigned bits,
                  uint64_t ts) {
  // Mining takes nothing but the number of bits. The signature ties the proof to this claim: its
  // record holds the offer id as raw bytes, the claimant's key, the time and the proof hash, but
  // not the nonce.
  const Proof proof = mine_claim(bits);
  return {{"offer_id", offer_id},
          {"claimant_pubkey", claimant.pk_hex()},
          {"pow_nonce", proof.nonce},
          {"pow_difficulty", bits},
          {"pow_nonce_space", hex(proof.nonce_space)},
          {"pow_hash", hex(proof.hash)},
          {"signature",
           claimant.sign_hex(claim_record(unhex(offer_id), claimant.pk(), ts, proof.hash))},
          {"timestamp", ts}};
}

// Serves approval and rejection alike; the method called decides which it is. The signed record
// holds the claimant's key and the time, while the offer id and the sponsor travel as plain
// parameters.
Json decision_params(const TestKey& sponsor, const std::string& offer_id, const TestKey& claimant,
                     uint64_t ts) {
  return {{"offer_id", offer_id},
          {"claimant_pubkey", claimant.pk_hex()},
          {"sponsor_pubkey", sponsor.pk_hex()},
          {"signature", sponsor.sign_hex(decision_record(claimant.pk(), ts))},
          {"timestamp", ts}};
}

// The node refuses this request once its time is too old, so tests build it anew for each call.
Json list_mine_params(const TestKey& sponsor, uint64_t ts) {
  return {{"sponsor_pubkey", sponsor.pk_hex()},
          {"signature", sponsor.sign_hex(list_record(sponsor.pk(), ts))},
          {"timestamp", ts}};
}

// The node and its offers are shared by the suite, so tests find their offer by id and never by
// position. A key stays sponsored once approved, which is why each test claims with keys of its
// own.
class QnSponsorship : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { node_ = new Node({"--genesis", kSponsor.pk_hex()}); }
  static void TearDownTestSuite() {
    delete node_;
    node_ = nullptr;
  }
  // The default time is evaluated at each call, not once. The result is the offer id as hex.
  static std::string create(const OfferSpec& spec, uint64_t ts = unix_now()) {
    return node_->result("create_sponsorship_offer", offer_params(kSponsor, spec, ts))["offer_id"];
  }
  static Json info(const TestKey& key) {
    return node_->result("get_sponsorship_info", Json{{"identity_pubkey", key.pk_hex()}});
  }
  static Node* node_;
};
Node* QnSponsorship::node_ = nullptr;

// Checks the record builders alone, without calling the node, so that a wrong layout shows up here
// and not only as an invalid signature in the tests below.
TEST_F(QnSponsorship, RecordLayouts) {
  const Bytes offer_id = unhex("00112233445566778899aabbccddeeff");
  // 16 bytes of offer id, 32 of key, 8 of time and 32 of proof hash make 88.
  EXPECT_EQ(claim_record(offer_id, kSponsor.pk(), 1, Bytes(32, 7)).size(), 88u);
  const Bytes offer = offer_record(kSponsor.pk(), 3, 1, 0x01020304, 8, true, 0x0a0b);
  ASSERT_EQ(offer.size(), 72u);
  // The first 56 bytes are a 24-character text prefix and the 32-byte key. Then come slots, type,
  // days in four bytes, bits, the application flag and the time in eight bytes. The days
  // 0x01020304 have four different bytes, so a swapped byte order would be seen.
  EXPECT_EQ(hex(std::span<const uint8_t>(offer.data() + 56, 16)),
            "03"
            "01"
            "01020304"
            "08"
            "01"
            "0000000000000a0b");
  // 16 bytes of offer id and 8 of time.
  EXPECT_EQ(cancel_record(offer_id, 1).size(), 24u);
  // 32 bytes of claimant key and 8 of time.
  EXPECT_EQ(decision_record(kSponsor.pk(), 1).size(), 40u);
  EXPECT_EQ(list_record(kSponsor.pk(), 1).size(), 62u);
  // The claim puzzle counts bits: 0x00 0x0f... has 12, 0x01... has 7.
  EXPECT_EQ(leading_zero_bits(Bytes{0x00, 0x0f}), 12u);
  EXPECT_EQ(leading_zero_bits(Bytes{0x01}), 7u);
}

TEST_F(QnSponsorship, OfferClaimApproveAndTheClaimantIsSponsored) {
  const std::string offer = create({});
  // 32 hex digits, the 16 bytes that the claim and cancel records hold.
  ASSERT_EQ(offer.size(), 32u);
  const auto listed = node_->result("list_sponsorship_offers", Json{{"offset", 0}, {"limit", 20}});
  // Stays null unless the offer is on this page of 20; the check after the loop then prints the
  // whole listing.
  Json summary;
  for (const auto& o : listed["offers"]) {
    if (o["offer_id"] == offer) summary = o;
  }
  ASSERT_FALSE(summary.is_null()) << listed.dump();
  EXPECT_EQ(summary["sponsor_pubkey"], kSponsor.pk_hex());
  EXPECT_EQ(summary["offer_type"], "open");
  EXPECT_EQ(summary["slots_total"], 2);
  EXPECT_EQ(summary["slots_remaining"], 2);
  EXPECT_EQ(summary["requirements"]["min_pow_difficulty"], 8);
  EXPECT_FALSE(summary["requirements"]["application_required"].get<bool>());
  EXPECT_FALSE(summary["auto_approve"].get<bool>());

  const TestKey newcomer = TestKey::from_byte(0x62);
  EXPECT_FALSE(info(newcomer)["is_sponsored"].get<bool>());
  // The offer is not auto-approved, so the claim waits for the sponsor's decision.
  const auto claimed =
      node_->result("claim_sponsorship_offer", claim_params(newcomer, offer, 8, unix_now()));
  EXPECT_EQ(claimed["status"], "pending");
  const auto status =
      node_->result("get_my_claim_status", Json{{"claimant_pubkey", newcomer.pk_hex()}});
  EXPECT_TRUE(status["has_pending_claim"].get<bool>());
  EXPECT_EQ(status["offer_id"], offer);
  EXPECT_EQ(status["sponsor_pubkey"], kSponsor.pk_hex());

  // Pending claims show to the sponsor's own signed request only.
  const std::string detail_params =
      Json{{"offer_id", offer}, {"caller_pubkey", kSponsor.pk_hex()}}.dump();
  const auto anonymous = node_->result("get_sponsorship_offer", detail_params);
  // Naming the sponsor as caller_pubkey is not enough. Without the signature the member is left
  // out altogether instead of being an empty list.
  EXPECT_FALSE(anonymous.contains("pending_claims"));
  // A pending claim already holds a slot: two in total, one remaining.
  EXPECT_EQ(anonymous["slots_remaining"], 1);
  // Same parameters as the anonymous call. The difference is the signed request, which is made
  // from the same parameter text that goes into the body.
  const auto as_sponsor = Json::parse(
      node_
          ->post(Node::body("get_sponsorship_offer", detail_params),
                 signed_request(kSponsor, "get_sponsorship_offer", detail_params, unix_now()))
          .body)["result"];
  ASSERT_EQ(as_sponsor["pending_claims"].size(), 1u);
  EXPECT_EQ(as_sponsor["pending_claims"][0]["claimant_pubkey"], newcomer.pk_hex());
  EXPECT_TRUE(as_sponsor["pending_claims"][0]["application_text"].is_null());

  auto mine = node_->result("list_my_sponsorship_offers", list_mine_params(kSponsor, unix_now()));
  Json own;
  for (const auto& o : mine["offers"]) {
    if (o["offer_id"] == offer) own = o;
  }
  // The sponsor's own list tells pending claims from approved ones. This one moves to
  // slots_claimed after the approval below.
  EXPECT_EQ(own["slots_pending"], 1);
  EXPECT_EQ(own["slots_claimed"], 0);
  EXPECT_FALSE(own["is_expired"].get<bool>());

  // Not sponsored yet: the gate holds.
  EXPECT_EQ(
      node_->failure("create_space", create_space_params(newcomer, "Before", unix_now(), true))
          .code,
      -32010);
  const auto approved = node_->result("approve_sponsorship_claim",
                                      decision_params(kSponsor, offer, newcomer, unix_now()));
  EXPECT_TRUE(approved["success"].get<bool>());
  const auto now_info = info(newcomer);
  EXPECT_TRUE(now_info["is_sponsored"].get<bool>());
  EXPECT_FALSE(now_info["is_genesis"].get<bool>());
  EXPECT_EQ(now_info["sponsor_pubkey"], kSponsor.pk_hex());
  // Depth counts the steps from genesis, so a claimant sponsored directly by a genesis key has 1.
  EXPECT_EQ(now_info["depth"], 1);
  EXPECT_TRUE(now_info["created_at"].is_number());
  // Approval also ends the pending state, which the claimant polls through this call.
  EXPECT_FALSE(node_
                   ->result("get_my_claim_status",
                            Json{{"claimant_pubkey", newcomer.pk_hex()}})["has_pending_claim"]
                   .get<bool>());
  // The same kind of request that was refused with -32010 before the approval now passes.
  EXPECT_TRUE(node_
                  ->result("create_space",
                           create_space_params(newcomer, "After", unix_now(), true))["success"]
                  .get<bool>());
  mine = node_->result("list_my_sponsorship_offers", list_mine_params(kSponsor, unix_now()));
  for (const auto& o : mine["offers"]) {
    if (o["offer_id"] == offer) {
      EXPECT_EQ(o["slots_claimed"], 1);
    }
  }
  // One of the two slots is still free, so the refusal comes from the claimant's state and not
  // from a full offer.
  const auto again =
      node_->failure("claim_sponsorship_offer", claim_params(newcomer, offer, 8, unix_now()));
  EXPECT_NE(again.message.find("already sponsored"), std::string::npos) << again.message;

  const auto genesis = info(kSponsor);
  EXPECT_TRUE(genesis["is_sponsored"].get<bool>());
  EXPECT_TRUE(genesis["is_genesis"].get<bool>());
}

TEST_F(QnSponsorship, AutoApprovedInvitesSponsorAtOnceAndProbationShows) {
  OfferSpec invite;
  // A single slot, so that the first claim fills the offer and the second one meets a full one.
  invite.slots = 1;
  invite.type = "probationary";
  invite.auto_approve = true;
  const std::string offer = create(invite);
  const TestKey friend_key = TestKey::from_byte(0x63);
  // The invite redemption reads exactly these members first.
  const auto detail = node_->result("get_sponsorship_offer", Json{{"offer_id", offer}});
  EXPECT_GT(detail["expires_at"].get<int64_t>(), unix_now());
  EXPECT_EQ(detail["slots_remaining"], 1);
  EXPECT_EQ(detail["requirements"]["min_pow_difficulty"], 8);
  // The claim is approved in the same call; no decision from the sponsor follows.
  EXPECT_EQ(node_->result("claim_sponsorship_offer",
                          claim_params(friend_key, offer, 8, unix_now()))["status"],
            "approved");
  const auto i = info(friend_key);
  EXPECT_TRUE(i["is_sponsored"].get<bool>());
  // The probationary mark passes from the offer's type to the identity it sponsors.
  EXPECT_TRUE(i["probationary"].get<bool>());
  // A key that has not claimed before, so that only the missing slot can refuse it.
  const auto full = node_->failure("claim_sponsorship_offer",
                                   claim_params(TestKey::from_byte(0x64), offer, 8, unix_now()));
  EXPECT_NE(full.message.find("No slots remaining"), std::string::npos) << full.message;
  // The node's own identity is genesis on regtest.
  const auto own =
      node_->result("get_sponsorship_info", Json{{"identity_pubkey", node_->public_key()}});
  // Only kSponsor was passed as --genesis, so the node adds its own key by itself.
  EXPECT_TRUE(own["is_genesis"].get<bool>());
}

TEST_F(QnSponsorship, RefusalsInTheClientsWording) {
  const uint64_t ts = unix_now();
  OfferSpec with_application;
  with_application.application = true;
  // Ten bits is above the node's minimum of 8, which leaves room for a claim of 9 that falls short
  // of this offer alone.
  with_application.min_difficulty = 10;
  const std::string demanding = create(with_application, ts - 1);
  const TestKey claimant = TestKey::from_byte(0x65);
  Json bad_days = offer_params(kSponsor, {}, ts);
  {
    // Expiry days little-endian in the record.
    Bytes rec = concat({utf8("korvalent-sponsor-offer:"), kSponsor.pk()});
    // Slots 2, type 0, days 7 as 07 00 00 00, 8 bits and no application: the OfferSpec defaults
    // written out by hand. If those defaults change, these bytes must follow, or the case would be
    // refused for a reason other than the byte order.
    rec.insert(rec.end(), {2, 0, 7, 0, 0, 0, 8, 0});
    put_be64(rec, ts);
    bad_days["signature"] = kSponsor.sign_hex(rec);
  }
  OfferSpec weak;
  // One below the lowest difficulty allowed.
  weak.min_difficulty = 7;
  OfferSpec too_many;
  too_many.slots = 11;
  Json short_space = claim_params(claimant, demanding, 10, ts);
  // 16 hex digits, 8 bytes. This claim has no application text either, so the case relies on the
  // nonce space being reported first.
  short_space["pow_nonce_space"] = "0011223344556677";
  Json with_text = claim_params(claimant, demanding, 10, ts);
  // Copied while with_text still lacks application_text, since that is the form the "no
  // application text" case sends. The text is added to this copy only.
  Json wrong_hash = with_text;
  wrong_hash["application_text"] = "Please";
  // The signature covers the proof hash and not the nonce, so it stays valid and only the proof
  // fails.
  wrong_hash["pow_nonce"] = wrong_hash["pow_nonce"].get<uint64_t>() + 1;
  // Honestly mined at 9 bits and given a text, so the one thing wrong is being a bit short of the
  // offer's 10.
  Json below = claim_params(claimant, demanding, 9, ts);
  below["application_text"] = "Please";
  struct Case {
    const char* what;
    std::string method;
    Json params;
    int code;
    const char* message;
  };
  // All the claims in this table are refused, so the claimant still has no claim when the approval
  // rows run. In the last row the claimant signs as sponsor with its own key, so the signature
  // fits the key and it is the role that is refused.
  const Case cases[] = {
      {"minimum difficulty 7", "create_sponsorship_offer", offer_params(kSponsor, weak, ts), -32602,
       "min_pow_difficulty must be >= 8 bits"},
      {"eleven slots", "create_sponsorship_offer", offer_params(kSponsor, too_many, ts), -32602,
       "slots"},
      {"expiry days little-endian", "create_sponsorship_offer", bad_days, -32602,
       "invalid signature"},
      {"an unsponsored sponsor", "create_sponsorship_offer",
       offer_params(TestKey::from_byte(0x66), {}, ts), -32010, "not sponsored"},
      {"an unknown offer", "claim_sponsorship_offer",
       claim_params(claimant, std::string(32, 'a'), 8, ts), -32004, "Offer not found"},
      {"no application text", "claim_sponsorship_offer", with_text, -32602,
       "Application text is required"},
      {"a 16-hex nonce space", "claim_sponsorship_offer", short_space, -32602, "pow_nonce_space"},
      {"a wrong nonce", "claim_sponsorship_offer", wrong_hash, -32602, "invalid proof of work"},
      {"below the offer's bits", "claim_sponsorship_offer", below, -32602, "below the offer's 10"},
      {"approval without a claim", "approve_sponsorship_claim",
       decision_params(kSponsor, demanding, claimant, ts), -32004, "not found"},
      {"approval by another key", "approve_sponsorship_claim",
       decision_params(claimant, demanding, claimant, ts), -32602, "not the sponsor"},
  };
  // Codes must match exactly, messages only in part, so the node may say more around the wording
  // the clients look for.
  for (const auto& c : cases) {
    const auto f = node_->failure(c.method, c.params);
    EXPECT_EQ(f.code, c.code) << c.what << ": " << f.message;
    EXPECT_NE(f.message.find(c.message), std::string::npos) << c.what << ": " << f.message;
  }

  // Reject frees the slot and the claimant may apply again; cancelling
  // drops pending claims and the offer.
  Json good = claim_params(claimant, demanding, 10, ts);
  good["application_text"] = "Please sponsor me";
  // Signs the same record as claim_params did, now from the hash in the parameters. The
  // application text added above is not part of the record.
  good["signature"] = claimant.sign_hex(claim_record(unhex(demanding), claimant.pk(), ts,
                                                     unhex(good["pow_hash"].get<std::string>())));
  EXPECT_EQ(node_->result("claim_sponsorship_offer", good)["status"], "pending");
  // A second claim is refused while the first is still pending.
  EXPECT_NE(node_->failure("claim_sponsorship_offer", good).message.find("already claimed"),
            std::string::npos);
  const Json reject = decision_params(kSponsor, demanding, claimant, ts);
  node_->result("reject_sponsorship_claim", reject);
  EXPECT_FALSE(info(claimant)["is_sponsored"].get<bool>());
  // The first rejection removed the claim, so repeating it finds nothing to decide.
  EXPECT_EQ(node_->failure("reject_sponsorship_claim", reject).code, -32004);
  // A new proof and a later time. A rejection does not bar the claimant from this offer.
  Json again = claim_params(claimant, demanding, 10, ts + 1);
  again["application_text"] = "Second try";
  EXPECT_EQ(node_->result("claim_sponsorship_offer", again)["status"], "pending");
  node_->result("cancel_sponsorship_offer",
                {{"offer_id", demanding},
                 {"sponsor_pubkey", kSponsor.pk_hex()},
                 {"signature", kSponsor.sign_hex(cancel_record(unhex(demanding), ts))},
                 {"timestamp", ts}});
  EXPECT_EQ(node_->failure("get_sponsorship_offer", Json{{"offer_id", demanding}}).code, -32004);
  // The second claim was still pending when the offer was cancelled, and it went with the offer.
  EXPECT_FALSE(node_
                   ->result("get_my_claim_status",
                            Json{{"claimant_pubkey", claimant.pk_hex()}})["has_pending_claim"]
                   .get<bool>());

  // Signed correctly but 600 seconds old, twice what the message allows.
  const auto stale =
      node_->failure("list_my_sponsorship_offers", list_mine_params(kSponsor, unix_now() - 600));
  EXPECT_NE(stale.message.find("300 seconds"), std::string::npos);
  Json forged = list_mine_params(kSponsor, unix_now());
  // Signed by another key over the sponsor's record. The two clock readings may differ by a
  // second, which changes nothing, as the signature fails either way.
  forged["signature"] = claimant.sign_hex(list_record(kSponsor.pk(), unix_now()));
  EXPECT_NE(node_->failure("list_my_sponsorship_offers", forged).message.find("invalid signature"),
            std::string::npos);
}

// Uses a node of its own because it sets the clock, which would disturb tests that sign with the
// present time.
TEST(QnSponsorshipClock, AnExpiredOfferIsRefusedAndLeavesTheList) {
  const TestKey sponsor = TestKey::from_byte(0x67);
  const int64_t start = 1'800'000'000;
  Node node({"--genesis", sponsor.pk_hex(), "--clock", std::to_string(start)});
  OfferSpec spec;
  spec.days = 1;
  const std::string offer =
      node.result("create_sponsorship_offer", offer_params(sponsor, spec, start))["offer_id"];
  // The clock is given at start, so moving it takes a restart. The offer must survive that, and
  // the last check reads it back.
  ASSERT_EQ(node.stop(), 0);
  // Exactly one day on, the moment in expires_at itself: an offer counts as expired from that
  // second, not the one after.
  node.start({"--genesis", sponsor.pk_hex(), "--clock", std::to_string(start + 86400)});
  // Signed with the new clock's time, so that the claim is not refused for being stale.
  const auto f = node.failure("claim_sponsorship_offer",
                              claim_params(TestKey::from_byte(0x68), offer, 8, start + 86400));
  EXPECT_NE(f.message.find("expired"), std::string::npos) << f.message;
  // An expired offer leaves the listing but can still be fetched by its id.
  EXPECT_EQ(node.result("list_sponsorship_offers", "{}")["total"], 0);
  EXPECT_EQ(node.result("get_sponsorship_offer", Json{{"offer_id", offer}})["expires_at"],
            start + 86400);
}

// Two people on one machine: the second person's stand-in, started in its
// own folder with the arguments its host chose, is made a node of the first
// one's network by a file in that folder: the first one's store, and the
// first one's genesis in place of its own key, so that it can be sponsored.
TEST(QnSharedNetwork, AFileInTheFolderSharesTheStoreAndTheGenesis) {
  // Declared before both nodes and so destroyed after them, which keeps the folder in place while
  // they run.
  TempDir shared;
  const std::string store = (shared.path() / "shared.sqlite").string();
  Node first({"--store", store, "--genesis", kSponsor.pk_hex()});
  Node second;
  // Read before the restart, so that the same key is asked about before and after it.
  const std::string second_key = second.public_key();
  auto info = [&](const std::string& key) {
    return second.result("get_sponsorship_info", Json{{"identity_pubkey", key}});
  };
  // On its own, the second node treats its own key as genesis.
  ASSERT_EQ(info(second_key)["is_genesis"], true);
  // Stopped first, since the file takes effect at the next start.
  ASSERT_EQ(second.stop(), 0);
  const auto file = second.dir() / "shared-network.json";
  webframe::testing::write_file(
      file, Json{{"store", store}, {"genesis", {first.public_key(), kSponsor.pk_hex()}}}.dump());
  second.start();
  // The genesis list in the file replaces the node's own key, which leaves it an ordinary identity
  // that can be sponsored.
  EXPECT_EQ(info(second_key)["is_genesis"], false);
  EXPECT_EQ(info(second_key)["is_sponsored"], false);
  EXPECT_EQ(info(first.public_key())["is_genesis"], true);
  // What one node takes in, the other reads from the store.
  const std::string offer =
      first.result("create_sponsorship_offer", offer_params(kSponsor, {}, unix_now()))["offer_id"];
  EXPECT_EQ(second.result("get_sponsorship_offer", Json{{"offer_id", offer}})["sponsor_pubkey"],
            kSponsor.pk_hex());

  struct Bad {
    const char* content;
    const char* message;
  };
  // In turn: not an object, a misspelt key, an empty store name, a genesis key that is too short,
  // and a genesis that is text instead of a list.
  for (const Bad& bad : {Bad{"[]", "not a JSON object"}, Bad{"{\"stores\": \"x\"}", "unknown key stores"},
                         Bad{"{\"store\": \"\"}", "needs a file name"},
                         Bad{"{\"genesis\": [\"ab\"]}", "64-hex-digit"}, Bad{"{\"genesis\": \"ab\"}", "a list"}}) {
    webframe::testing::write_file(file, bad.content);
    const auto failed = second.start_failing({});
    // A bad file stops the node from starting, with code 2 and a message saying what is wrong, and
    // is not passed over.
    EXPECT_EQ(failed.code, 2) << bad.content;
    EXPECT_NE(failed.err.find(bad.message), std::string::npos) << bad.content << ": " << failed.err;
  }
}

}  // namespace
}  // namespace devnode::testing
