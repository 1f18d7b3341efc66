// Direct messages beyond the request forms of the host and the feed: the
// chat client's own forms, the node-managed request, acceptance and
// decline (the node's identity seals, signs and holds the key), and the
// caller's list of conversations.
#include <sodium.h>

#include "encoding.h"
#include "ledger/dm.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/dm_forms.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "rpc/private_space_records.h"
#include "verify/key_box.h"
#include "verify/space_ids.h"

namespace devnode::rpc {

// Built in one place because check_no_pending_pair and check_new_pair both refuse with it, so each
// request form gives the same answer while a pair is waiting.
RpcError pending_already() {
  return invalid_params("a DM request between these identities is pending already");
}

// Both numbered parameters appear twice in the query, so a pending request from B to A also stops
// a new one from A to B. Only pending rows count: a declined pair may ask again, and an accepted
// row does not stop the caller either, which is where this differs from check_new_pair.
std::optional<RpcError> check_no_pending_pair(Db& db, const PublicKey& from, const PublicKey& to) {
  auto q = db.query(
      "SELECT 1 FROM dm_requests WHERE ((requester = ?1 AND recipient = ?2) OR "
      "(requester = ?2 AND recipient = ?1)) AND status = 'pending' LIMIT 1;");
  q.bind(1, from).bind(2, to);
  if (q.step()) return pending_already();
  return std::nullopt;
}

// Returned both when the first lookup finds nothing and when settle_dm_request reports that no row
// was waiting, so a request answered in the meantime reads the same as one that was not made.
RpcError no_pending_request() {
  return RpcError{kContentNotFound, "No pending DM request from this requester"};
}

namespace {

// Refuses a second request while one is pending or the pair already talks.
std::optional<RpcError> check_new_pair(Db& db, const PublicKey& from, const PublicKey& to) {
  // Declined rows are skipped, so a pair whose earlier requests were all declined may start again.
  // An accepted row sorts first: with one accepted and one pending row for the pair, the caller
  // hears that the conversation exists, not that a request is pending.
  auto q = db.query(
      "SELECT status FROM dm_requests WHERE ((requester = ?1 AND recipient = ?2) OR "
      "(requester = ?2 AND recipient = ?1)) AND status != 'declined' "
      "ORDER BY status = 'accepted' DESC LIMIT 1;");
  q.bind(1, from).bind(2, to);
  if (!q.step()) return std::nullopt;
  if (q.text(0) == "accepted") {
    return invalid_params("a conversation between these identities exists already");
  }
  return pending_already();
}

// The pending request of `space` addressed to `recipient`, by requester.
std::optional<PublicKey> pending_requester(Db& db, const SpaceId& space,
                                           const PublicKey& recipient) {
  // Matching on recipient as well as space keeps a requester from answering its own request: both
  // parties share the space id, but only the addressed one finds a row here.
  auto q = db.query(
      "SELECT requester FROM dm_requests WHERE space_id = ?1 AND recipient = ?2 "
      "AND status = 'pending' LIMIT 1;");
  q.bind(1, space).bind(2, recipient);
  if (!q.step()) return std::nullopt;
  return q.fixed<32>(0);
}

// ---- the chat client's forms ----

}  // namespace

// The checks run from the member formats over the time window and the signature to the ledger and
// the proof of work, and only then is anything written. A failure at any step returns before
// commit_action.
Outcome request_dm_chat(const CallContext& c, const Json& p) {
  PublicKey sender{}, target{};
  std::string target_text, sender_text, space_text;
  ProofFields proof;
  Signature sig{};
  if (auto e = read_key(p, "sender_pk", &sender, &sender_text)) return Outcome::fail(*e);
  // The target is read twice from the same member. The text as sent goes into the signed message,
  // which must match what the client signed, while the parsed key serves the comparison, the space
  // id and the stored row.
  if (auto e = read_text(p, "target_pk", &target_text)) return Outcome::fail(*e);
  if (auto e = read_user(p, "target_pk", &target)) return Outcome::fail(*e);
  if (sender == target) return Outcome::fail(invalid_params("Cannot DM self"));
  if (auto e = read_text(p, "encrypted_space_key", &space_text)) return Outcome::fail(*e);
  const SpaceId space = dm_space_id(sender, target);
  // In this form the member holds the space id rather than a key. The comparison is on text, so
  // the same id in upper-case hex is refused; since the text is also signed and hashed below, one
  // spelling per pair is accepted.
  if (space_text != to_hex(space)) {
    return Outcome::fail(invalid_params(
        "encrypted_space_key must be the DM space id of sender_pk and target_pk (32 lower-case "
        "hex digits over both keys in hex)"));
  }
  // The 8 is the length of the nonce space in bytes, so 16 hex digits.
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  // Two texts are needed: the signature covers "dm:<target>:<space>:<timestamp>", the proof of
  // work only the part before the last colon. Adding the timestamp to the proof's text would
  // refuse clients that follow this form.
  const std::string untimed = "dm:" + target_text + ":" + space_text;
  const std::string text = untimed + ":" + std::to_string(proof.timestamp);
  if (!signed_text(sender, text, sig)) {
    return Outcome::fail(invalid_signature("not a signature by sender_pk over the request text"));
  }
  // Turns away an unsponsored sender or an already connected pair before the proof is looked at.
  // The pair is checked again in the commit, because another request may be stored between this
  // read and that write.
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        if (auto s = require_sponsored(db, c.node, sender)) return s;
        return check_new_pair(db, sender, target);
      })) {
    return Outcome::fail(*e);
  }
  if (auto e =
          check_action_pow(c.node, ActionType::kSpaceCreation, sha256_of(untimed), sender, proof)) {
    return Outcome::fail(*e);
  }
  // key_share stays unset, as this form shares no key. When the node itself is the recipient,
  // answer_share makes the key on acceptance.
  ledger::DmRequest request;
  request.requester = sender;
  request.recipient = target;
  request.space_id = space;
  request.created_at = proof.timestamp;
  // The hash is over the timed text, so a new request after a decline, sent with a later
  // timestamp, gets a hash of its own.
  request.hash = sha256_of(text);
  if (auto e = commit_action(c, sig, [&](Db& db) -> std::optional<RpcError> {
        if (auto s = check_new_pair(db, sender, target)) return s;
        ledger::put_dm_request(db, request);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r = created_space_result(space);
  r["request_hash"] = to_hex(request.hash);
  return Outcome::ok(std::move(r));
}

namespace {

// "dm_a:" / "dm_d:" + space id as sent, with an Engage proof over the
// untimed text.
Outcome answer_dm_chat(const CallContext& c, const Json& p, const char* who, const char* label,
                       const char* status) {
  // Shared by acceptance and decline. `who` is the member holding the answerer's key, `label` the
  // prefix of the signed text and `status` the value the request row ends up with.
  SpaceId space{};
  std::string space_text;
  PublicKey answerer{};
  ProofFields proof;
  Signature sig{};
  if (auto e = read_text(p, "space_id", &space_text)) return Outcome::fail(*e);
  if (auto e = read_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  // The first byte of a space id is its class, so other kinds of space are refused without a
  // query.
  if (static_cast<SpaceClass>(space[0]) != SpaceClass::kDm) {
    return Outcome::fail(invalid_params("space_id must be a direct-message space"));
  }
  if (auto e = read_key(p, who, &answerer)) return Outcome::fail(*e);
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  // The space id goes in as it was sent, not re-encoded, so the text equals the one the client
  // signed.
  const std::string untimed = std::string(label) + ":" + space_text;
  if (!signed_text(answerer, untimed + ":" + std::to_string(proof.timestamp), sig)) {
    return Outcome::fail(invalid_signature("not a signature by " + std::string(who) + " over the " +
                                           label + " text"));
  }
  // The caller names only the space and itself; the requester, which settle_dm_request needs,
  // comes from the row. An answerer who is not the recipient gets no row and so the same error as
  // for an absent request.
  const auto requester =
      c.node.store.read([&](Db& db) { return pending_requester(db, space, answerer); });
  if (!requester) return Outcome::fail(no_pending_request());
  if (auto e = check_action_pow(c.node, ActionType::kEngage, sha256_of(untimed), answerer, proof)) {
    return Outcome::fail(*e);
  }
  // The request may have been answered since the read above, so the result of settle_dm_request
  // decides. No answer share is passed, because this form carries no key.
  if (auto e = commit_action(c, sig, [&](Db& db) -> std::optional<RpcError> {
        if (!ledger::settle_dm_request(db, *requester, answerer, status, std::nullopt))
          return no_pending_request();
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  return Outcome::ok(created_space_result(space));
}

}  // namespace

// The signed text is "dm_a:<space_id>:<timestamp>". The differing labels keep a signature for an
// acceptance from passing as one for a decline.
Outcome accept_dm_chat(const CallContext& c, const Json& p) {
  return answer_dm_chat(c, p, "accepter_pk", "dm_a", "accepted");
}

Outcome decline_dm_chat(const CallContext& c, const Json& p) {
  return answer_dm_chat(c, p, "decliner_pk", "dm_d", "declined");
}

namespace {

// ---- node-managed direct messages ----

// The node's signature over a text of its own, and its seal.
std::optional<RpcError> node_action(const CallContext& c, const std::string& text,
                                    const std::function<std::optional<RpcError>(Db&)>& body) {
  // The node signs with its own key, so the action goes through the same commit_action as one
  // signed by a user.
  const Signature sig = c.node.key.sign(as_bytes(text));
  return commit_action(c, sig, body);
}

// The caller supplies only the recipient: the node is the requester, makes the space key, seals it
// for the recipient and signs the request.
Outcome request_dm_managed(const CallContext& c, const Json& p) {
  PublicKey recipient{};
  if (auto e = read_user(p, "recipient", &recipient)) return Outcome::fail(*e);
  const PublicKey me = c.node.key.public_key();
  if (recipient == me) return Outcome::fail(invalid_params("Cannot DM self"));
  std::array<uint8_t, kSpaceKeyBytes> key{};
  randombytes_buf(key.data(), key.size());
  auto share = seal_for(key, c.node.key.seed(), recipient);
  // The plain key is wiped before the result is tested, so the buffer is cleared on the failure
  // path too. Moving this below the check would leave the key on the stack when sealing fails.
  sodium_memzero(key.data(), key.size());
  if (!share) {
    return Outcome::fail(
        invalid_params("recipient is not a key that a space key can be sealed for"));
  }
  // Read once, so that the signed text and created_at carry the same second.
  const int64_t now = c.node.clock.now_seconds();
  const std::string text =
      "dm_request:" + to_hex(me) + ":" + to_hex(recipient) + ":" + std::to_string(now);
  ledger::DmRequest request;
  request.requester = me;
  request.recipient = recipient;
  request.space_id = dm_space_id(me, recipient);
  request.key_share = to_hex(*share);
  request.created_at = now;
  // The key share is not part of the signed text, but it is part of the hash, which therefore
  // identifies this request together with its sealed key. request_dm builds its hash the same way.
  request.hash = sha256_of(text + ":" + request.key_share);
  // Sponsorship and the pair are checked inside the commit, so no other request can slip in
  // between the check and put_dm_request.
  if (auto e = node_action(c, text, [&](Db& db) -> std::optional<RpcError> {
        if (auto s = require_sponsored(db, c.node, me)) return s;
        if (auto s = check_new_pair(db, me, recipient)) return s;
        ledger::put_dm_request(db, request);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r = created_space_result(request.space_id);
  r["request_hash"] = to_hex(request.hash);
  r["recipient"] = to_hex(recipient);
  return Outcome::ok(std::move(r));
}

// The key of a request to the node: opened from its share, or made here
// where the request shared no key; sealed back for the requester.
std::optional<std::string> answer_share(const CallContext& c, Db& db, const PublicKey& requester) {
  // An empty optional means that no request from this requester is pending, and answer_dm_managed
  // turns it into an error. The query uses the caller's Db, so it sees the same state as the
  // settling that follows.
  auto q = db.query(
      "SELECT key_share FROM dm_requests WHERE requester = ?1 AND recipient = ?2 "
      "AND status = 'pending' LIMIT 1;");
  q.bind(1, requester).bind(2, c.node.key.public_key());
  if (!q.step()) return std::nullopt;
  const Seed seed = c.node.key.seed();
  std::array<uint8_t, kSpaceKeyBytes> key{};
  // The random key is the fallback and stays in place when the request's share is no 72-byte box.
  // That holds for a chat request, which has no share, and for a desktop request, whose share is a
  // 32-byte X25519 key. A box that opens to the right size overwrites it.
  randombytes_buf(key.data(), key.size());
  if (const auto box = from_hex_exact(q.text(0), kKeyBoxBytes)) {
    if (auto opened = open_from(*box, seed, requester); opened && opened->size() == key.size()) {
      std::copy(opened->begin(), opened->end(), key.begin());
      sodium_memzero(opened->data(), opened->size());
    }
  }
  // The key is sealed for the requester even when it came from the requester's own box, so the
  // answer has one form however the key arose.
  auto sealed = seal_for(key, seed, requester);
  sodium_memzero(key.data(), key.size());
  if (!sealed) return std::string();
  return to_hex(*sealed);
}

Outcome answer_dm_managed(const CallContext& c, const Json& p, bool accept) {
  PublicKey requester{};
  if (auto e = read_user(p, "requester", &requester)) return Outcome::fail(*e);
  const PublicKey me = c.node.key.public_key();
  // The layout is the one read_reply builds for signed replies: label, requester, recipient,
  // timestamp.
  const std::string text = std::string(accept ? "dm_accept:" : "dm_decline:") + to_hex(requester) +
                           ":" + to_hex(me) + ":" + std::to_string(c.node.clock.now_seconds());
  if (auto e = node_action(c, text, [&](Db& db) -> std::optional<RpcError> {
        std::optional<std::string> answer;
        if (accept) {
          // Must come before settle_dm_request: answer_share looks for a pending row, and once the
          // status has changed it would find none. On a decline the answer stays empty and no key
          // is made.
          answer = answer_share(c, db, requester);
          if (!answer) return no_pending_request();
        }
        if (!ledger::settle_dm_request(db, requester, me, accept ? "accepted" : "declined",
                                       answer)) {
          return no_pending_request();
        }
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  return Outcome::ok(created_space_result(dm_space_id(requester, me)));
}

// One entry per other party: its newest request either way.
Outcome list_dm_conversations(const CallContext& c, const Json& p) {
  PublicKey user{};
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  OrderedJson r;
  r["conversations"] = OrderedJson::array();
  c.node.store.read([&](Db& db) {
    // The loop keeps the first row for each party, so this order picks the entry. An accepted
    // request wins over a newer one: accepted at 100 and pending at 200 gives the accepted entry
    // with created_at 100. Among the rest the newest wins, and request_hash settles equal times,
    // so the list is stable.
    auto q = db.query(
        "SELECT requester, recipient, status, space_id, created_at FROM dm_requests "
        "WHERE requester = ?1 OR recipient = ?1 "
        "ORDER BY status = 'accepted' DESC, created_at DESC, request_hash;");
    q.bind(1, user);
    std::vector<PublicKey> seen;
    while (q.step()) {
      const PublicKey requester = q.fixed<32>(0), recipient = q.fixed<32>(1);
      const bool sent = requester == user;
      const PublicKey other = sent ? recipient : requester;
      if (std::find(seen.begin(), seen.end(), other) != seen.end()) continue;
      seen.push_back(other);
      OrderedJson e;
      e["other"] = to_hex(other);
      e["direction"] = sent ? "sent" : "received";
      const std::string status = q.text(2);
      e["status"] = status;
      // The space id is given only once the conversation is accepted; for pending and declined
      // requests the member is present but null.
      e["space_id"] = status == "accepted" ? OrderedJson(to_hex(q.fixed<16>(3))) : OrderedJson();
      e["created_at"] = q.i64(4);
      r["conversations"].push_back(std::move(e));
    }
    return 0;
  });
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_dm_conversation_methods(MethodTable& table) {
  // The node-managed methods share one access class and refuse replays, since each of them changes
  // the ledger under the node's identity.
  const auto as_node = [&](const char* name,
                           std::function<Outcome(const CallContext&, const Json&)> run) {
    add_method(table, name,
               {.access = Access::kNodeIdentity, .run = std::move(run), .refuse_replay = true});
  };
  as_node("request_dm_managed", request_dm_managed);
  as_node("accept_dm_managed",
          [](const CallContext& c, const Json& p) { return answer_dm_managed(c, p, true); });
  as_node("decline_dm_managed",
          [](const CallContext& c, const Json& p) { return answer_dm_managed(c, p, false); });
  // Only reads, so a repeated call does no harm and refuse_replay is left out. user_param names
  // the member that is tied to the caller.
  add_method(table, "list_dm_conversations",
             {.access = Access::kUserPrivate, .run = list_dm_conversations, .user_param = "user"});
}

}  // namespace devnode::rpc
