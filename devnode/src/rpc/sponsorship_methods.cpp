// The sponsorship market: state, offers, claims with their puzzle and the
// 88-byte claim record, and the sponsor's decisions, each checked against
// its signed record.
#include <algorithm>

#include "encoding.h"
#include "ledger/sponsorship.h"
#include "rpc/action_gates.h"
#include "rpc/auth.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "text_util.h"
#include "verify/market_records.h"
#include "verify/puzzles.h"

namespace devnode::rpc {
namespace {

using ledger::Offer;
using ledger::OfferId;
using ledger::OfferType;

// The error text in create_sponsorship_offer spells out the 8, so a change here has to be made
// there too.
constexpr unsigned kMinOfferDifficulty = 8;
// Counted in UTF-16 units like space names; the refusal in claim_sponsorship_offer repeats the
// number in its text.
constexpr size_t kMaxApplicationUnits = 2000;

// Cancelled offers get this answer as well as unknown ids, so a caller cannot tell the two apart.
RpcError offer_not_found() {
  return RpcError{kContentNotFound, "Offer not found"};
}

std::optional<RpcError> read_offer_id(const Json& p, OfferId* out) {
  return read_hex(p, "offer_id", out);
}

// Whatever is not probationary reads as "open", so a further offer type would need its own branch
// here.
const char* type_name(OfferType t) {
  return t == OfferType::kProbationary ? "probationary" : "open";
}

// A missing key becomes JSON null, since a default-constructed value is null; the field itself
// stays in the reply.
OrderedJson optional_key(const std::optional<PublicKey>& k) {
  return k ? OrderedJson(to_hex(*k)) : OrderedJson();
}

OrderedJson offer_summary(const Offer& o) {
  OrderedJson r;
  r["offer_id"] = to_hex(o.id);
  r["sponsor_pubkey"] = to_hex(o.sponsor);
  r["offer_type"] = type_name(o.type);
  r["slots_total"] = o.slots_total;
  // A negative count is shown as 0.
  r["slots_remaining"] = std::max<int64_t>(0, o.slots_remaining());
  r["expires_at"] = o.expires_at;
  r["requirements"] = OrderedJson{{"min_pow_difficulty", o.min_pow_difficulty},
                                  {"application_required", o.application_required}};
  r["auto_approve"] = o.auto_approve;
  r["created_at"] = o.created_at;
  return r;
}

// A block of its own for an accepted market action.
std::optional<RpcError> seal(Db& db, const CallContext& c, const Signature& sig,
                             ledger::ChainTip* tip) {
  // Call this inside the write that stores the action. It fills `tip`, which the caller passes to
  // publish_block once the write has succeeded.
  return seal_action(db, c.node, sig, tip);
}

Outcome get_sponsorship_info(const CallContext& c, const Json& p) {
  PublicKey key{};
  if (auto e = read_user(p, "identity_pubkey", &key)) return Outcome::fail(*e);
  const auto s = c.node.store.read([&](Db& db) {
    return ledger::sponsorship_state(db, c.node.settings, key, c.node.clock.now_seconds());
  });
  OrderedJson r;
  r["is_sponsored"] = s.sponsored;
  r["is_genesis"] = s.genesis;
  r["sponsor_pubkey"] = optional_key(s.sponsor);
  r["depth"] = s.depth;
  r["probationary"] = s.probationary;
  r["under_penalty"] = false;
  r["created_at"] = s.created_at ? OrderedJson(*s.created_at) : OrderedJson();
  return Outcome::ok(std::move(r));
}

Outcome get_my_claim_status(const CallContext& c, const Json& p) {
  PublicKey key{};
  if (auto e = read_user(p, "claimant_pubkey", &key)) return Outcome::fail(*e);
  std::optional<ledger::Claim> claim;
  std::optional<Offer> offer;
  c.node.store.read([&](Db& db) {
    claim = ledger::pending_claim_of(db, key);
    // Claim and offer are fetched in one read so that they belong together. An offer is looked up
    // only for a claim that was found, so without a claim all four detail fields are null; a claim
    // whose offer is not found leaves just the expiry and the sponsor null.
    if (claim) offer = ledger::find_offer(db, claim->offer_id);
    return 0;
  });
  OrderedJson r;
  r["has_pending_claim"] = claim.has_value();
  r["offer_id"] = claim ? OrderedJson(to_hex(claim->offer_id)) : OrderedJson();
  r["claimed_at"] = claim ? OrderedJson(claim->claimed_at) : OrderedJson();
  r["offer_expires_at"] = offer ? OrderedJson(offer->expires_at) : OrderedJson();
  r["sponsor_pubkey"] = offer ? OrderedJson(to_hex(offer->sponsor)) : OrderedJson();
  return Outcome::ok(std::move(r));
}

Outcome list_sponsorship_offers(const CallContext& c, const Json& p) {
  int64_t limit = 0, offset = 0;
  std::optional<std::string> type_text;
  if (auto e = read_paging(p, 20, 100, &limit, &offset)) return Outcome::fail(*e);
  if (auto e = read_optional_text(p, "offer_type", &type_text)) return Outcome::fail(*e);
  // Left unset, the type filters nothing and both kinds are listed.
  std::optional<OfferType> type;
  if (type_text) {
    if (*type_text == "open") {
      type = OfferType::kOpen;
    } else if (*type_text == "probationary") {
      type = OfferType::kProbationary;
    } else {
      return Outcome::fail(invalid_params("offer_type must be open, probationary or null"));
    }
  }
  int64_t total = 0;
  const auto offers = c.node.store.read([&](Db& db) {
    return ledger::open_offers(db, c.node.clock.now_seconds(), type, limit, offset, &total);
  });
  OrderedJson r;
  r["offers"] = OrderedJson::array();
  for (const auto& o : offers) r["offers"].push_back(offer_summary(o));
  r["total"] = total;
  // With offset 20, 20 offers on the page and a total of 45, 40 < 45 says there is more. At offset
  // 40 the last 5 bring the sum to 45 and the answer is false.
  r["has_more"] = offset + static_cast<int64_t>(offers.size()) < total;
  return Outcome::ok(std::move(r));
}

Outcome get_sponsorship_offer(const CallContext& c, const Json& p) {
  OfferId id{};
  if (auto e = read_offer_id(p, &id)) return Outcome::fail(*e);
  std::optional<PublicKey> asked_as;
  if (auto e = read_optional_user(p, "caller_pubkey", &asked_as)) return Outcome::fail(*e);
  std::optional<Offer> offer;
  std::vector<ledger::Claim> claims;
  c.node.store.read([&](Db& db) {
    offer = ledger::find_offer(db, id);
    // The claims are read before it is known who asks; they reach the reply only if the test for
    // the sponsor below passes.
    if (offer) claims = ledger::pending_claims(db, id);
    return 0;
  });
  // Only cancellation hides an offer here. An expired one is still shown, with its expires_at.
  if (!offer || offer->cancelled_at) return Outcome::fail(offer_not_found());
  OrderedJson r = offer_summary(*offer);
  // Claimants and their applications are shown to the sponsor only, and
  // only when the request really comes from the sponsor.
  if (asked_as && *asked_as == offer->sponsor && c.caller_identity() == offer->sponsor) {
    // The key is present only for the sponsor, as an empty list when nothing is pending. A sponsor
    // who leaves out caller_pubkey gets the plain summary.
    r["pending_claims"] = OrderedJson::array();
    for (const auto& cl : claims) {
      OrderedJson e;
      e["claimant_pubkey"] = to_hex(cl.claimant);
      e["claimed_at"] = cl.claimed_at;
      e["application_text"] =
          cl.application_text ? OrderedJson(*cl.application_text) : OrderedJson();
      r["pending_claims"].push_back(std::move(e));
    }
  }
  return Outcome::ok(std::move(r));
}

Outcome create_sponsorship_offer(const CallContext& c, const Json& p) {
  PublicKey sponsor{};
  uint64_t slots = 0, days = 0, min_difficulty = 0;
  std::string type_text;
  std::optional<bool> application, auto_approve;
  Signature sig{};
  int64_t ts = 0;
  if (auto e = read_key(p, "sponsor_pubkey", &sponsor)) return Outcome::fail(*e);
  if (auto e = read_uint(p, "slots", 255, &slots)) return Outcome::fail(*e);
  // The range that counts is 1 to 10; the 255 above is the size of the byte the signed record
  // holds.
  if (slots < 1 || slots > 10) return Outcome::fail(invalid_params("slots must be from 1 to 10"));
  if (auto e = read_text(p, "offer_type", &type_text)) return Outcome::fail(*e);
  if (type_text != "open" && type_text != "probationary") {
    return Outcome::fail(invalid_params("offer_type must be open or probationary"));
  }
  if (auto e = read_uint(p, "expires_days", 1u << 20, &days)) return Outcome::fail(*e);
  if (days < 1 || days > 365) {
    return Outcome::fail(invalid_params("expires_days must be from 1 to 365"));
  }
  if (auto e = read_uint(p, "min_pow_difficulty", 255, &min_difficulty)) return Outcome::fail(*e);
  if (min_difficulty < kMinOfferDifficulty) {
    return Outcome::fail(invalid_params("min_pow_difficulty must be >= 8 bits"));
  }
  if (auto e = read_optional_bool(p, "application_required", &application)) {
    return Outcome::fail(*e);
  }
  if (auto e = read_optional_bool(p, "auto_approve", &auto_approve)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = read_timestamp(p, "timestamp", &ts)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, ts)) return Outcome::fail(*e);
  // type_text was limited to two values above, so the second branch can only mean probationary.
  const OfferType type = type_text == "open" ? OfferType::kOpen : OfferType::kProbationary;
  // The sponsor signs a binary record, not the JSON, so these values must be packed just as the
  // signer packed them. The narrowing casts keep their values because slots is at most 10 and days
  // at most 365 by now, and the difficulty was read with a limit of 255. An absent
  // application_required is signed as false.
  const auto signed_record = offer_record(
      sponsor, static_cast<uint8_t>(slots), static_cast<uint8_t>(type), static_cast<uint32_t>(days),
      static_cast<uint8_t>(min_difficulty), application.value_or(false), static_cast<uint64_t>(ts));
  if (!verify_signature(sponsor, signed_record, sig)) {
    return Outcome::fail(invalid_signature("not a signature by sponsor_pubkey over the offer"));
  }
  Offer offer;
  // The offer's id is the start of the SHA-256 of the signed record. The same sponsor sending the
  // same signed terms with the same timestamp therefore gets the same id, which insert_offer
  // refuses; another timestamp makes a new offer.
  const Hash32 digest = sha256_of(
      std::string_view(reinterpret_cast<const char*>(signed_record.data()), signed_record.size()));
  // copy_n takes as many bytes as an id holds, so an id must not be longer than the 32-byte
  // digest.
  std::copy_n(digest.begin(), offer.id.size(), offer.id.begin());
  offer.sponsor = sponsor;
  offer.type = type;
  offer.slots_total = static_cast<int64_t>(slots);
  offer.min_pow_difficulty = static_cast<int64_t>(min_difficulty);
  offer.application_required = application.value_or(false);
  offer.auto_approve = auto_approve.value_or(false);
  offer.created_at = ts;
  // The lifetime runs from the signed timestamp, not from the node clock. With ts 1700000000 and 7
  // days, 604800 seconds are added and the offer ends at 1700604800.
  offer.expires_at = ts + static_cast<int64_t>(days) * 86400;
  ledger::ChainTip tip;
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        if (auto s = require_sponsored(db, c.node, sponsor)) return s;
        // The insert comes before the seal, so a duplicate is turned away before a block is made
        // for it.
        if (!ledger::insert_offer(db, offer)) return invalid_params("this offer already exists");
        return seal(db, c, sig, &tip);
      })) {
    return Outcome::fail(*e);
  }
  publish_block(c.node, tip);
  OrderedJson r;
  r["offer_id"] = to_hex(offer.id);
  return Outcome::ok(std::move(r));
}

Outcome claim_sponsorship_offer(const CallContext& c, const Json& p) {
  OfferId id{};
  PublicKey claimant{};
  std::optional<std::string> application;
  ProofFields proof;
  Signature sig{};
  if (auto e = read_offer_id(p, &id)) return Outcome::fail(*e);
  if (auto e = read_key(p, "claimant_pubkey", &claimant)) return Outcome::fail(*e);
  if (auto e = read_optional_text(p, "application_text", &application)) return Outcome::fail(*e);
  if (application) {
    if (utf16_length(*application) > kMaxApplicationUnits) {
      return Outcome::fail(invalid_params("application_text must be at most 2000 characters"));
    }
    // An application of nothing but blanks counts as none, and so fails an offer that requires
    // one. The length was tested on the text as sent, before any trimming.
    if (trim(*application).empty()) application.reset();
  }
  if (auto e = read_proof(p, 32, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  // The record covers the offer, the claimant, the time and the puzzle hash, so the signature ties
  // this solution to this claim.
  const auto signed_record =
      claim_record(id, claimant, static_cast<uint64_t>(proof.timestamp), proof.hash);
  if (!verify_signature(claimant, signed_record, sig)) {
    return Outcome::fail(invalid_signature("not a signature by claimant_pubkey over the claim"));
  }
  std::array<uint8_t, 32> nonce_space{};
  // std::copy does not check the size of its target: the nonce space must not exceed the 32 bytes
  // asked of read_proof above. A shorter one would leave zeros at the end.
  std::copy(proof.nonce_space.begin(), proof.nonce_space.end(), nonce_space.begin());
  const int64_t now = c.node.clock.now_seconds();
  bool approved = false;
  ledger::ChainTip tip;
  // The offer is examined in the same write that stores the claim, so the slots and the state
  // tested are those the claim is added to. The signature needs no ledger and is settled before.
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        const auto offer = ledger::find_offer(db, id);
        if (!offer || offer->cancelled_at) return offer_not_found();
        // An offer ends at the second of expires_at itself: when it equals now, the claim is
        // refused. The is_expired field of the sponsor's listing uses the same boundary.
        if (offer->expires_at <= now) return invalid_params("Offer expired");
        if (ledger::sponsorship_state(db, c.node.settings, claimant, now).sponsored) {
          return invalid_params("Identity is already sponsored");
        }
        const auto earlier = ledger::find_claim(db, id, claimant);
        // A rejected claimant may try the same offer again; a pending or approved claim blocks a
        // second one.
        if (earlier && earlier->status != ledger::ClaimStatus::kRejected) {
          return invalid_params("Offer already claimed by this identity");
        }
        if (offer->slots_remaining() <= 0) return invalid_params("No slots remaining");
        if (offer->application_required && !application) {
          return invalid_params("Application text is required for this offer");
        }
        // The floor of 1 matters only for an offer stored with 0, since create_sponsorship_offer
        // accepts nothing below 8.
        const unsigned needed =
            std::max<unsigned>(static_cast<unsigned>(offer->min_pow_difficulty), 1);
        // The difficulty the claimant states is compared first, and the puzzle is then verified at
        // that stated value. For an offer asking 12, a stated 10 is refused here, while a stated
        // 14 passes and the hash is checked against 14, not 12.
        if (proof.difficulty < needed) {
          return invalid_params("invalid proof of work: difficulty " +
                                std::to_string(proof.difficulty) + " is below the offer's " +
                                std::to_string(needed));
        }
        if (auto r = verify_sha256_puzzle(claim_puzzle_input(nonce_space, proof.nonce), proof.hash,
                                          proof.difficulty);
            !r) {
          return RpcError{kInvalidParams, r.error()};
        }
        // The puzzle input holds only the nonce space and the nonce, so this record of used hashes
        // is what stops one solution from serving twice. It comes after the other tests, so a
        // claim refused by one of them does not use up its solution.
        if (!ledger::spend_claim_puzzle(db, proof.hash, now)) {
          return invalid_params("this claim puzzle solution was already used");
        }
        if (auto s = seal(db, c, sig, &tip)) return s;
        ledger::Claim claim;
        claim.offer_id = id;
        claim.claimant = claimant;
        // The claim carries the time its claimant signed, while expiry and the sponsorship record
        // go by the node clock.
        claim.claimed_at = proof.timestamp;
        claim.application_text = application;
        approved = offer->auto_approve;
        // With auto_approve the claim skips the pending state and the sponsorship is recorded in
        // this same write. Otherwise that waits until the sponsor approves through decide.
        claim.status = approved ? ledger::ClaimStatus::kApproved : ledger::ClaimStatus::kPending;
        ledger::put_claim(db, claim);
        if (approved) ledger::record_sponsorship(db, c.node.settings, claimant, *offer, now);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  publish_block(c.node, tip);
  OrderedJson r;
  r["status"] = approved ? "approved" : "pending";
  r["offer_id"] = to_hex(id);
  return Outcome::ok(std::move(r));
}

// Approval and rejection share this path. They differ in the test for an existing sponsorship, the
// status stored, the sponsorship record and the word in the reply.
Outcome decide(const CallContext& c, const Json& p, bool approve) {
  OfferId id{};
  PublicKey claimant{}, sponsor{};
  Signature sig{};
  int64_t ts = 0;
  if (auto e = read_offer_id(p, &id)) return Outcome::fail(*e);
  if (auto e = read_key(p, "claimant_pubkey", &claimant)) return Outcome::fail(*e);
  if (auto e = read_key(p, "sponsor_pubkey", &sponsor)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = read_timestamp(p, "timestamp", &ts)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, ts)) return Outcome::fail(*e);
  const auto signed_record = decision_record(claimant, static_cast<uint64_t>(ts));
  if (!verify_signature(sponsor, signed_record, sig)) {
    return Outcome::fail(invalid_signature("not a signature by sponsor_pubkey over the decision"));
  }
  const int64_t now = c.node.clock.now_seconds();
  ledger::ChainTip tip;
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        // Expiry is not tested here: a claim made in time can still be decided after the offer has
        // run out.
        const auto offer = ledger::find_offer(db, id);
        if (!offer || offer->cancelled_at) return offer_not_found();
        // The signature shows only that the caller holds sponsor_pubkey; this comparison ties that
        // key to the offer.
        if (offer->sponsor != sponsor) {
          return invalid_params("sponsor_pubkey is not the sponsor of this offer");
        }
        const auto claim = ledger::find_claim(db, id, claimant);
        // A claim can be decided once. After that it is no longer pending, and a second decision,
        // the same or the opposite, gets this error.
        if (!claim || claim->status != ledger::ClaimStatus::kPending) {
          return RpcError{kContentNotFound, "Claim not found: no pending claim of this claimant"};
        }
        // The claimant may have found a sponsor through another offer since claiming. Approval is
        // then refused, but rejection still works, so the sponsor can clear the claim.
        if (approve && ledger::sponsorship_state(db, c.node.settings, claimant, now).sponsored) {
          return invalid_params("Identity is already sponsored");
        }
        if (auto s = seal(db, c, sig, &tip)) return s;
        ledger::decide_claim(
            db, id, claimant,
            approve ? ledger::ClaimStatus::kApproved : ledger::ClaimStatus::kRejected, now);
        // Approving takes both steps: the claim's status and the sponsorship itself. They sit in
        // one write so that neither is stored without the other.
        if (approve) ledger::record_sponsorship(db, c.node.settings, claimant, *offer, now);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  publish_block(c.node, tip);
  OrderedJson r;
  r["success"] = true;
  r["status"] = approve ? "approved" : "rejected";
  return Outcome::ok(std::move(r));
}

Outcome cancel_sponsorship_offer(const CallContext& c, const Json& p) {
  OfferId id{};
  PublicKey sponsor{};
  Signature sig{};
  int64_t ts = 0;
  if (auto e = read_offer_id(p, &id)) return Outcome::fail(*e);
  if (auto e = read_key(p, "sponsor_pubkey", &sponsor)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = read_timestamp(p, "timestamp", &ts)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, ts)) return Outcome::fail(*e);
  const auto signed_record = cancel_record(id, static_cast<uint64_t>(ts));
  if (!verify_signature(sponsor, signed_record, sig)) {
    return Outcome::fail(invalid_signature("not a signature by sponsor_pubkey over the cancel"));
  }
  const int64_t now = c.node.clock.now_seconds();
  ledger::ChainTip tip;
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        const auto offer = ledger::find_offer(db, id);
        if (!offer || offer->cancelled_at) return offer_not_found();
        // As in decide, a valid signature is not enough; its key must be the one stored with the
        // offer.
        if (offer->sponsor != sponsor) {
          return invalid_params("sponsor_pubkey is not the sponsor of this offer");
        }
        if (auto s = seal(db, c, sig, &tip)) return s;
        // Once the offer counts as cancelled, showing, claiming, deciding and cancelling it all
        // answer "Offer not found". Claims still pending can then no longer be approved or
        // rejected.
        ledger::cancel_offer(db, id, now);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  publish_block(c.node, tip);
  OrderedJson r;
  r["success"] = true;
  return Outcome::ok(std::move(r));
}

Outcome list_my_sponsorship_offers(const CallContext& c, const Json& p) {
  PublicKey sponsor{};
  Signature sig{};
  int64_t ts = 0;
  if (auto e = read_key(p, "sponsor_pubkey", &sponsor)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = read_timestamp(p, "timestamp", &ts)) return Outcome::fail(*e);
  // A fresh listing record per request, inside the request window.
  const int64_t now = c.node.clock.now_seconds();
  // The window is open on both sides and includes its ends: by the 300 seconds the message names,
  // a timestamp 300 seconds off passes and one 301 off is refused. The message spells the number
  // out, so it must follow kWindowSeconds.
  if (ts < now - Authenticator::kWindowSeconds || ts > now + Authenticator::kWindowSeconds) {
    return Outcome::fail(invalid_params("timestamp is more than 300 seconds from the node clock"));
  }
  // The record proves who asks for the listing; nothing is sealed or published for it.
  const auto signed_record = list_offers_record(sponsor, static_cast<uint64_t>(ts));
  if (!verify_signature(sponsor, signed_record, sig)) {
    return Outcome::fail(invalid_signature("not a signature by sponsor_pubkey over the listing"));
  }
  const auto offers = c.node.store.read([&](Db& db) { return ledger::offers_of(db, sponsor); });
  OrderedJson r;
  r["offers"] = OrderedJson::array();
  for (const auto& o : offers) {
    OrderedJson e;
    e["offer_id"] = to_hex(o.id);
    e["offer_type"] = type_name(o.type);
    e["slots_total"] = o.slots_total;
    // Only approved claims count as claimed; those still waiting for a decision are listed apart
    // as pending.
    e["slots_claimed"] = o.approved;
    e["slots_pending"] = o.pending;
    e["expires_at"] = o.expires_at;
    // Expired offers are not left out here but marked, against the same `now` the timestamp was
    // tested with.
    e["is_expired"] = o.expires_at <= now;
    e["auto_approve"] = o.auto_approve;
    r["offers"].push_back(std::move(e));
  }
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_sponsorship_methods(MethodTable& table) {
  add_method(table, "get_sponsorship_info", {.run = get_sponsorship_info});
  add_method(table, "get_my_claim_status", {.run = get_my_claim_status});
  add_method(table, "list_sponsorship_offers", {.run = list_sponsorship_offers});
  // Open to any caller: the handler itself holds back the pending claims unless the caller is the
  // sponsor.
  add_method(table, "get_sponsorship_offer", {.run = get_sponsorship_offer});
  add_method(table, "create_sponsorship_offer",
             {.access = Access::kAction, .run = create_sponsorship_offer, .refuse_replay = true});
  add_method(table, "claim_sponsorship_offer",
             {.access = Access::kAction, .run = claim_sponsorship_offer, .refuse_replay = true});
  // Approve and reject are two method names for decide, told apart by the flag alone.
  add_method(table, "approve_sponsorship_claim",
             {.access = Access::kAction,
              .run = [](const CallContext& c, const Json& p) { return decide(c, p, true); },
              .refuse_replay = true});
  add_method(table, "reject_sponsorship_claim",
             {.access = Access::kAction,
              .run = [](const CallContext& c, const Json& p) { return decide(c, p, false); },
              .refuse_replay = true});
  add_method(table, "cancel_sponsorship_offer",
             {.access = Access::kAction, .run = cancel_sponsorship_offer, .refuse_replay = true});
  // There is no access rule here because the handler asks for a signed listing record in the
  // parameters.
  add_method(table, "list_my_sponsorship_offers", {.run = list_my_sponsorship_offers});
}

}  // namespace devnode::rpc
