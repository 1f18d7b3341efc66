// Engagements with their reactions, reaction reads, and spam reports with
// their counter-attestations in each form the clients send.
#include <algorithm>
#include <array>

#include "encoding.h"
#include "korvalent/leading_zeros.h"
#include "ledger/content.h"
#include "ledger/reactions.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "rpc/records.h"
#include "rpc/space_access.h"
#include "verify/puzzles.h"

namespace devnode::rpc {
namespace {

// Reports needed before an item can count as flagged. spam_status weighs it against
// kCounterThreshold: 3 reports with 1 counter are flagged, 3 reports with 2 counters are not.
constexpr int kSpamThreshold = 3;
constexpr int kCounterThreshold = 2;
// Lowest difficulty submit_spam_attestation takes. The refusal text there spells the number out,
// so the two change together.
constexpr unsigned kSpamPuzzleBits = 12;

// Indexed by the stored reaction code, so the order is part of the ledger's meaning: moving an
// entry changes what old reactions show as. Slot 0 only fills the position, since
// submit_engagement turns code 0 into no reaction.
constexpr std::array<std::string_view, 9> kEmoji = {
    "",
    "\xe2\x9d\xa4\xef\xb8\x8f",  // heart
    "\xf0\x9f\x91\x8d",          // thumbs up
    "\xf0\x9f\x91\x8e",          // thumbs down
    "\xf0\x9f\x98\x82",          // laugh
    "\xf0\x9f\xa4\x94",          // thinking
    "\xf0\x9f\xa4\xaf",          // mind blown
    "\xf0\x9f\x94\xa5",          // fire
    "\xf0\x9f\x8f\x8a",          // swimming
};

// The position of a reason is the code that attesters sign and the ledger stores, so new reasons
// go at the end and existing ones keep their place.
constexpr std::array<std::string_view, 6> kReasons = {
    "", "advertising", "repetitive", "off_topic", "harassment", "illegal_content"};

// Matches without regard to case: "Off_Topic" is lowered to "off_topic" and gives 3. The search
// starts at 1, which leaves 0 free to mean an unknown reason.
int reason_code(std::string name) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char outside ASCII can be.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char ch) { return std::tolower(ch); });
  for (size_t i = 1; i < kReasons.size(); ++i) {
    if (kReasons[i] == name) return static_cast<int>(i);
  }
  return 0;
}

// Called only once the write has succeeded. An engagement without a reaction leaves the emoji key
// out instead of sending 0.
void publish_engaged(const NodeContext& node, const ledger::ContentRow& row,
                     std::optional<int> emoji) {
  // The event socket proves no membership: nothing about a closed space
  // goes out on it.
  if (is_members_only(row.space_id)) return;
  OrderedJson ev;
  ev["content_id"] = content_id_text(row.id);
  put_space_ids(ev, row.space_id);
  ev["thread_id"] = content_id_text(row.thread_id);
  if (emoji) ev["emoji"] = *emoji;
  node.events.publish("content_engaged", ev);
}

// Runs parameters, timestamp, signature, visibility with sponsorship, and proof of work in that
// order, and opens the write only when all of them have passed. Events follow the write, so
// subscribers never hear of a refused engagement.
Outcome submit_engagement(const CallContext& c, const Json& p) {
  Hash32 id{};
  std::string id_text;
  PublicKey author{};
  std::optional<uint64_t> emoji_param;
  ProofFields proof;
  Signature sig{};
  if (auto e = read_content_id(p, "content_id", false, &id, &id_text)) return Outcome::fail(*e);
  if (auto e = read_key(p, "author_id", &author)) return Outcome::fail(*e);
  if (auto e = read_optional_uint(p, "emoji", 8, &emoji_param)) return Outcome::fail(*e);
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  // A missing emoji and emoji 0 mean the same from here on: an engagement without a reaction,
  // signed without an emoji suffix.
  std::optional<int> emoji;
  if (emoji_param && *emoji_param != 0) emoji = static_cast<int>(*emoji_param);
  // With nonce 7, timestamp 1700000000 and emoji 2 the signed text is "engage:", the id, then
  // ":7:1700000000:2". The emoji is covered by the signature, so it cannot be changed after
  // signing.
  std::string text = "engage:" + id_text + ":" + std::to_string(proof.nonce) + ":" +
                     std::to_string(proof.timestamp);
  if (emoji) text += ":" + std::to_string(*emoji);
  if (!signed_text(author, text, sig)) {
    return Outcome::fail(invalid_signature("not a signature by author_id over the engagement"));
  }
  // Lives outside the read because publish_engaged needs the item's space and thread after the
  // write.
  std::optional<ledger::ContentRow> row;
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        row = ledger::find_content(db, id);
        // A missing item and one the author may not see get the same refusal, so the answer does
        // not reveal that a closed space holds the id.
        if (!row || !may_see_item(db, row->space_id, author)) return content_not_found();
        return require_sponsored(db, c.node, author);
      })) {
    return Outcome::fail(*e);
  }
  // The challenge's content hash is the id's own 32 bytes, not a hash of them.
  if (auto e = check_action_pow(c.node, ActionType::kEngage, id, author, proof)) {
    return Outcome::fail(*e);
  }
  // The proof counts seconds while reactions and engagements are recorded in milliseconds:
  // 1700000000 becomes 1700000000000. Attestations pass their seconds on unchanged.
  const int64_t at_ms = proof.timestamp * 1000;
  bool stored = false;
  ledger::ChainTip tip;
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        if (auto s = seal_action(db, c.node, sig, &tip)) return s;
        // Repeating a live reaction is no error: nothing is added and reaction_stored answers
        // false, but the block is still sealed and the engagement still recorded. The check
        // includes the emoji, so another emoji by the same author is judged on its own.
        if (emoji && !ledger::has_live_reaction(db, id, author, *emoji, c.node.clock.now_ms())) {
          ledger::add_reaction(db, id, author, *emoji, at_ms);
          stored = true;
        }
        ledger::record_engagement(db, id, at_ms);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  publish_engaged(c.node, *row, emoji);
  publish_block(c.node, tip);
  OrderedJson r;
  r["engaged"] = true;
  r["reaction_stored"] = stored;
  r["content_id"] = content_id_text(id);
  if (emoji) r["emoji"] = *emoji;
  return Outcome::ok(std::move(r));
}

// Reads about an item of a closed space answer its members only. Anyone
// else gets what an unknown id answers, the empty read, so that not even
// the kind of answer tells that the item exists.
template <class F>
void read_visible(const CallContext& c, const Hash32& id, F&& read) {
  // For a hidden item the callback is skipped and the caller's result keeps its initial value,
  // which becomes the answer. Callers must therefore declare that result empty and fill it only
  // inside the callback.
  c.node.store.read([&](Db& db) {
    const auto row = ledger::find_content(db, id, true);
    if (!row || may_see_item(db, row->space_id, c.caller_identity())) read(db);
    return 0;
  });
}

Outcome get_reactions(const CallContext& c, const Json& p) {
  Hash32 id{};
  if (auto e = read_content_id(p, "content_id", false, &id)) return Outcome::fail(*e);
  std::vector<ledger::ReactionCount> counts;
  read_visible(c, id, [&](Db& db) { counts = ledger::reaction_counts(db, id); });
  OrderedJson r;
  r["content_id"] = content_id_text(id);
  r["reactions"] = OrderedJson::array();
  int64_t total = 0;
  for (const auto& rc : counts) {
    OrderedJson e;
    // Relies on stored codes staying inside the table; raising the limit of 8 in submit_engagement
    // needs a longer kEmoji as well.
    e["emoji"] = std::string(kEmoji[static_cast<size_t>(rc.emoji)]);
    e["reaction_type"] = rc.emoji;
    e["count"] = rc.count;
    // The total adds up the listed counts: 3 of one emoji and 2 of another give 5.
    total += rc.count;
    r["reactions"].push_back(std::move(e));
  }
  r["total"] = total;
  return Outcome::ok(std::move(r));
}

Outcome get_user_reactions(const CallContext& c, const Json& p) {
  Hash32 id{};
  PublicKey user{};
  if (auto e = read_content_id(p, "content_id", false, &id)) return Outcome::fail(*e);
  if (auto e = read_user(p, "user_id", &user)) return Outcome::fail(*e);
  std::vector<int> types;
  // The clock is passed along because only reactions still live at this moment are listed. A
  // hidden item reads as one the user never reacted to.
  read_visible(c, id, [&](Db& db) {
    types = ledger::live_reaction_types(db, id, user, c.node.clock.now_ms());
  });
  OrderedJson r;
  r["content_id"] = content_id_text(id);
  r["user_id"] = to_hex(user);
  r["reaction_types"] = types;
  return Outcome::ok(std::move(r));
}

OrderedJson spam_status(const ledger::SpamCounts& s) {
  OrderedJson r;
  // The two limits are tested separately, not as a balance: with 5 reports and 1 counter the item
  // is flagged, the second counter clears it, and no number of further reports flags it again.
  r["is_flagged"] = s.reports >= kSpamThreshold && s.counters < kCounterThreshold;
  r["attestation_count"] = s.reports;
  r["counter_count"] = s.counters;
  // No reasons are sent as null, not as an empty list.
  if (s.reasons.empty()) {
    r["reasons"] = nullptr;
  } else {
    r["reasons"] = OrderedJson::array();
    for (const int code : s.reasons) r["reasons"].push_back(std::string(kReasons[code]));
  }
  r["spam_threshold"] = kSpamThreshold;
  r["counter_threshold"] = kCounterThreshold;
  return r;
}

Outcome get_spam_status(const CallContext& c, const Json& p) {
  Hash32 id{};
  if (auto e = read_content_id(p, "content_id", false, &id)) return Outcome::fail(*e);
  ledger::SpamCounts counts;
  read_visible(c, id, [&](Db& db) { counts = ledger::spam_counts(db, id); });
  OrderedJson r = spam_status(counts);
  // Plain hex here, whereas the reaction reads answer with content_id_text.
  r["content_id"] = to_hex(id);
  return Outcome::ok(std::move(r));
}

// Stores a report or a counter-attestation in its own block; a second one
// by the same attester is refused with the "already exists" wording that
// the clients count as success.
Outcome store_attestation(const CallContext& c, const Hash32& id, const PublicKey& attester,
                          ledger::AttestationKind kind, int reason, int64_t ts,
                          const Signature& sig) {
  ledger::SpamCounts counts;
  ledger::ChainTip tip;
  // Visibility and sponsorship are checked inside the write because neither submit method looks at
  // them beforehand; a new caller gets both checks from here.
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        const auto row = ledger::find_content(db, id);
        if (!row || !may_see_item(db, row->space_id, attester)) return content_not_found();
        if (auto s = require_sponsored(db, c.node, attester)) return s;
        // A false return means this attester already has such an entry. Adding comes before
        // sealing, so a duplicate is refused before seal_action runs.
        if (!ledger::add_attestation(db, id, attester, kind, reason, ts)) {
          return invalid_params(kind == ledger::AttestationKind::kSpam
                                    ? "this spam attestation already exists"
                                    : "this counter-attestation already exists");
        }
        if (auto s = seal_action(db, c.node, sig, &tip)) return s;
        // Counted after the new entry is in, so the report that brings the count to 3 is itself
        // answered with threshold_reached true.
        counts = ledger::spam_counts(db, id);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  publish_block(c.node, tip);
  OrderedJson r;
  r["success"] = true;
  r["stored"] = true;
  // Speaks only for the side just submitted: a third report answers true even when 2 counters keep
  // the item from being flagged.
  r["threshold_reached"] = kind == ledger::AttestationKind::kSpam
                               ? counts.reports >= kSpamThreshold
                               : counts.counters >= kCounterThreshold;
  return Outcome::ok(std::move(r));
}

Outcome submit_spam_attestation(const CallContext& c, const Json& p) {
  Hash32 id{};
  PublicKey attester{};
  std::string reason_name;
  ProofFields proof;
  Signature sig{};
  if (auto e = read_content_id(p, "content_id", false, &id)) return Outcome::fail(*e);
  if (auto e = read_key(p, "attester_id", &attester)) return Outcome::fail(*e);
  if (auto e = read_text(p, "reason", &reason_name)) return Outcome::fail(*e);
  const int reason = reason_code(reason_name);
  if (reason == 0) {
    return Outcome::fail(invalid_params(
        "reason must be advertising, repetitive, off_topic, harassment or illegal_content"));
  }
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  const auto ts = static_cast<uint64_t>(proof.timestamp);
  // The signed record covers the item, reason and time but not the nonce. The nonce enters through
  // the puzzle input below, which also takes the attester, so work done for one key does not serve
  // another.
  const auto record = spam_attestation_record(id, static_cast<uint8_t>(reason), ts);
  if (!verify_signature(attester, record, sig)) {
    return Outcome::fail(invalid_signature("not a signature by attester_id over the attestation"));
  }
  // The puzzle is verified at the difficulty the client claims, so the claim needs a floor of its
  // own: 11 is refused here, 12 goes on to the hash check. Without it a claim of 1 would be tested
  // at 1 bit.
  if (proof.difficulty < kSpamPuzzleBits) {
    return Outcome::fail(invalid_params("invalid proof of work: difficulty " +
                                        std::to_string(proof.difficulty) +
                                        " is below the minimum 12"));
  }
  const auto input = spam_puzzle_input(id, attester, static_cast<uint8_t>(reason), ts, proof.nonce);
  if (auto r = verify_sha256_puzzle(input, proof.hash, proof.difficulty); !r) {
    return Outcome::fail(RpcError{kInvalidParams, r.error()});
  }
  return store_attestation(c, id, attester, ledger::AttestationKind::kSpam, reason, proof.timestamp,
                           sig);
}

Outcome submit_counter_attestation(const CallContext& c, const Json& p) {
  Hash32 id{};
  std::string id_text;
  PublicKey attester{};
  ProofFields proof;
  Signature sig{};
  if (auto e = read_content_id(p, "content_id", false, &id, &id_text)) return Outcome::fail(*e);
  if (auto e = read_key(p, "attester_id", &attester)) return Outcome::fail(*e);
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  // The signed text names the id as the caller holds it, which need not be
  // the form of the param.
  const std::string digits = to_hex(id);
  // The id as sent, with the prefix, and as bare digits. Two of them may coincide, which only
  // repeats a check.
  const std::string forms[] = {id_text, "sha256:" + digits, digits};
  const std::string ts = std::to_string(proof.timestamp);
  bool action_form = false, wiki_form = false;
  for (const auto& form : forms) {
    // Once a form has matched, the short circuit spares the remaining signature checks of that
    // kind. Only this text includes the nonce; the other one signs just the id and the time.
    action_form =
        action_form ||
        signed_text(attester, "counter:" + form + ":" + std::to_string(proof.nonce) + ":" + ts,
                    sig);
    wiki_form = wiki_form || signed_text(attester, "counter_attestation:" + form + ":" + ts, sig);
  }
  if (!action_form && !wiki_form) {
    return Outcome::fail(
        invalid_signature("not a signature by attester_id over a counter-attestation text"));
  }
  if (action_form) {
    // The forum mines an Engage challenge, the feed a SpamAttestation one.
    auto e = check_action_pow(c.node, ActionType::kEngage, id, attester, proof);
    // Only a mismatch leads to the second challenge; every other failure stands as it is. The test
    // reads the wording of the error from check_action_pow, so rewording that message would turn
    // away the feed's submissions.
    if (e && e->message.find("does not match") != std::string::npos) {
      e = check_action_pow(c.node, ActionType::kSpamAttestation, id, attester, proof);
    }
    if (e) return Outcome::fail(*e);
  }
  // The wiki's puzzle wants 40 bits and is sent as a best effort after a
  // time limit, so its hash cannot be checked against a target; the node
  // takes it on the signature, once per attester.
  return store_attestation(c, id, attester, ledger::AttestationKind::kCounter, 0, proof.timestamp,
                           sig);
}

}  // namespace

// The reads keep the default access, while the three submissions need action access and refuse
// replays. The two marked heavy are those that call check_action_pow; the spam report checks its
// SHA-256 puzzle instead.
void register_reaction_methods(MethodTable& table) {
  add_method(
      table, "submit_engagement",
      {.access = Access::kAction, .run = submit_engagement, .refuse_replay = true, .heavy = true});
  add_method(table, "get_reactions", {.run = get_reactions});
  add_method(table, "get_user_reactions", {.run = get_user_reactions});
  add_method(table, "get_spam_status", {.run = get_spam_status});
  add_method(table, "submit_spam_attestation",
             {.access = Access::kAction, .run = submit_spam_attestation, .refuse_replay = true});
  add_method(table, "submit_counter_attestation",
             {.access = Access::kAction,
              .run = submit_counter_attestation,
              .refuse_replay = true,
              .heavy = true});
}

}  // namespace devnode::rpc
