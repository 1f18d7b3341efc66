// Private spaces with browser-held keys: creation with the creator's own
// key box, listings of the caller's spaces and invitations, members,
// invitations with their key boxes, acceptance and decline, kicks that
// rotate the key for every member who stays, and leaving.
#include <sodium.h>

#include <algorithm>

#include "aes_gcm.h"
#include "encoding.h"
#include "ledger/private_spaces.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "rpc/private_space_records.h"
#include "rpc/records.h"
#include "rpc/space_access.h"
#include "verify/key_box.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

RpcError invite_not_found() {
  return RpcError{kContentNotFound, "Invitation not found"};
}

// The output is the canonical_hex form, not the text as sent, so what gets stored, and hashed into
// an invitation, does not depend on the client's spelling. The length test comes first: 72 bytes
// are 144 digits.
std::optional<RpcError> read_key_box(const Json& p, std::string_view name, std::string* out) {
  if (auto e = read_text(p, name, out)) return e;
  if (!from_hex_exact(*out, kKeyBoxBytes)) {
    return invalid_params(std::string(name) + " must be a key box (144 hex digits)");
  }
  *out = canonical_hex(*out);
  return std::nullopt;
}

// The action time of a signed text without a proof of work.
std::optional<RpcError> read_action_time(const CallContext& c, const Json& p, int64_t* out) {
  uint64_t ts = 0;
  if (auto e = read_uint(p, "timestamp", uint64_t{1} << 40, &ts)) return e;
  *out = static_cast<int64_t>(ts);
  // The bound above only keeps the number in range; this call holds it against the node's own
  // rules for action times. Methods that read a ProofFields make the same call on proof.timestamp.
  return check_action_time(c.node, *out);
}

// Creates a space whose key the node never sees: the name arrives encrypted and the creator's key
// box arrives sealed. Form, time, signature, sponsorship and proof of work are checked in that
// order, and only then does commit_action write the space.
Outcome create_private_space(const CallContext& c, const Json& p) {
  std::string name_hex, creator_text, creator_box;
  PublicKey creator{};
  ProofFields proof;
  Signature sig{};
  if (auto e = read_text(p, "name", &name_hex)) return Outcome::fail(*e);
  // GCM ciphertext is as long as its plaintext, so the node can limit a name it cannot read: 1
  // byte of name gives 29 bytes here, and 400 bytes give 428.
  const auto name = from_hex(name_hex);
  // iv 12 | at least one byte | tag 16
  if (!name || name->size() < 29 || name->size() > 12 + 400 + 16) {
    return Outcome::fail(invalid_params(
        "name must be the encrypted name as hex (iv, ciphertext and tag; at most 400 bytes of "
        "name)"));
  }
  if (auto e = read_key(p, "creator", &creator, &creator_text)) return Outcome::fail(*e);
  if (auto e = read_key_box(p, "creator_encrypted_key", &creator_box)) return Outcome::fail(*e);
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  // Built from the creator's key as sent, since the client signed its own spelling; re-encoding
  // the parsed key could change the letter case and fail a good signature. The proof of work below
  // is checked over the hash of this same text.
  const std::string text =
      "create_private_space:" + creator_text + ":" + std::to_string(proof.timestamp);
  if (!signed_text(creator, text, sig)) {
    return Outcome::fail(invalid_signature("not a signature by creator over the creation text"));
  }
  if (auto e = c.node.store.read([&](Db& db) { return require_sponsored(db, c.node, creator); })) {
    return Outcome::fail(*e);
  }
  if (auto e =
          check_action_pow(c.node, ActionType::kSpaceCreation, sha256_of(text), creator, proof)) {
    return Outcome::fail(*e);
  }
  ledger::PrivateSpace space;
  // The id is derived from the creator and this signature, so a repeat of the same signed request
  // names the same space, and the ledger's refusal below reports that it exists.
  space.id = private_space_id(creator, sig);
  space.creator = creator;
  space.encrypted_name = to_hex(*name);
  space.created_at = proof.timestamp;
  if (auto e = commit_action(c, sig, [&](Db& db) -> std::optional<RpcError> {
        if (!ledger::create_private_space(db, space, creator_box)) {
          return invalid_params("this private space exists already");
        }
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  return Outcome::ok(created_space_result(space.id));
}

// The node's identity creates, seals for itself and names the space; the
// name is kept encrypted under the space key like a browser-made one.
Outcome create_private_space_managed(const CallContext& c, const Json& p) {
  std::string name;
  std::optional<std::string> description;
  if (auto e = read_text(p, "name", &name)) return Outcome::fail(*e);
  // Both limits count bytes, not characters, so a name with accented letters in UTF-8 reaches the
  // limit of 400 earlier than a plain one.
  if (name.empty() || name.size() > 400) {
    return Outcome::fail(invalid_params("name must be 1 to 400 bytes"));
  }
  if (auto e = read_optional_text(p, "description", &description)) return Outcome::fail(*e);
  if (description && description->size() > 2000) {
    return Outcome::fail(invalid_params("description must be at most 2000 bytes"));
  }
  const PublicKey me = c.node.key.public_key();
  SecretKey key;
  // A new random key for each space. The box made below, sealed by the node's identity for itself,
  // is the only form in which this method stores it; without that box the name and description
  // could not be opened again.
  randombytes_buf(key.bytes.data(), key.bytes.size());
  Seed seed = c.node.key.seed();
  const auto box = seal_for(key.bytes, seed, me);
  // Wiped straight after its one use, ahead of the early returns below, so that no failure path
  // leaves the seed behind on the stack.
  sodium_memzero(seed.data(), seed.size());
  const auto sealed_name = gcm_seal(key, as_bytes(name));
  // The description is sealed like the name: the store holds neither in
  // the clear.
  std::optional<std::vector<uint8_t>> sealed_description;
  // An empty description counts as none: encrypted_description then stays unset instead of holding
  // a sealed empty text.
  if (description && !description->empty()) {
    sealed_description = gcm_seal(key, as_bytes(*description));
    if (!sealed_description) {
      return Outcome::fail(kInternalError, "Internal error: sealing failed");
    }
  }
  // Has to come before the ledger record is filled, where both optionals are dereferenced.
  if (!box || !sealed_name) return Outcome::fail(kInternalError, "Internal error: sealing failed");
  const int64_t now = c.node.clock.now_seconds();
  // A random tail keeps two creations within one second apart.
  std::array<uint8_t, 16> salt{};
  randombytes_buf(salt.data(), salt.size());
  // No client signature exists here, so the node signs its own text. The signature yields the
  // space id and goes to commit_action. Two creations in the same second differ in the salt, hence
  // in the signature and the id.
  const Signature sig = c.node.key.sign(as_bytes("create_private_space:" + to_hex(me) + ":" +
                                                 std::to_string(now) + ":" + to_hex(salt)));
  ledger::PrivateSpace space;
  space.id = private_space_id(me, sig);
  space.creator = me;
  space.encrypted_name = to_hex(*sealed_name);
  if (sealed_description) space.encrypted_description = to_hex(*sealed_description);
  space.created_at = now;
  if (auto e = commit_action(c, sig, [&](Db& db) -> std::optional<RpcError> {
        // Sponsorship is checked inside the write, so it is judged on the same state that receives
        // the space.
        if (auto s = require_sponsored(db, c.node, me)) return s;
        if (!ledger::create_private_space(db, space, to_hex(*box))) {
          return invalid_params("this private space exists already");
        }
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r = created_space_result(space.id);
  r["name"] = name;
  return Outcome::ok(std::move(r));
}

// Does not compare the user with the caller itself: the row is registered as Access::kUserPrivate
// with "user" as its user_param, which leaves that check to the access class. Registering it with
// another class would open the listing to others.
Outcome get_my_private_spaces(const CallContext& c, const Json& p) {
  PublicKey user{};
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  return Outcome::ok(my_private_spaces(c, user));
}

Outcome get_space_members(const CallContext& c, const Json& p) {
  SpaceId space{};
  if (auto e = read_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  // The first byte of a space id carries its class, so other kinds of space are refused without a
  // look at the store.
  if (static_cast<SpaceClass>(space[0]) != SpaceClass::kPrivate) {
    return Outcome::fail(invalid_params("space_id must be a private space"));
  }
  std::vector<ledger::Member> members;
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        // The member check and the listing share one read, and the list is filled only after the
        // check has passed, so a refused caller gets no names.
        if (auto s = check_member_read(db, c, space)) return s;
        members = ledger::list_members(db, space);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  put_space_ids(r, space);
  r["members"] = OrderedJson::array();
  for (const auto& m : members) r["members"].push_back(member_record(m));
  r["count"] = members.size();
  return Outcome::ok(std::move(r));
}

// The invitation proofs the clients send: an Invite proof over the
// invitee's key bytes or over the invitation text without its time, or an
// Engage proof over the invitee's key bytes.
std::optional<RpcError> check_invite_pow(const CallContext& c, const std::string& untimed_text,
                                         const PublicKey& invitee, const PublicKey& inviter,
                                         const ProofFields& proof) {
  // The hash covers the 32 raw key bytes, not their hex digits. The cast is there because
  // sha256_of takes characters.
  const Hash32 over_key =
      sha256_of(std::string_view(reinterpret_cast<const char*>(invitee.data()), invitee.size()));
  // One passing candidate is enough. An Engage proof fails the first two rounds and passes the
  // third, which returns nullopt. When all three fail, the caller gets the first error, the one
  // for an Invite proof over the key bytes.
  std::optional<RpcError> first;
  for (const auto& [type, hash] : {std::pair{ActionType::kInvite, over_key},
                                   std::pair{ActionType::kInvite, sha256_of(untimed_text)},
                                   std::pair{ActionType::kEngage, over_key}}) {
    auto e = check_action_pow(c.node, type, hash, inviter, proof);
    if (!e) return std::nullopt;
    if (!first) first = e;
  }
  return first;
}

// Records an invitation that carries the space key sealed for the invitee. A read first checks the
// space, the inviter and the invitee and notes the key version; the proof of work follows; then
// the write repeats the checks that can have changed. The invitee becomes a member only through
// accept_invite.
Outcome invite_to_space(const CallContext& c, const Json& p) {
  SpaceId space{};
  std::string space_text, inviter_text, invitee_text, box;
  PublicKey inviter{}, invitee{};
  ProofFields proof;
  Signature sig{};
  std::optional<uint64_t> expires_at;
  std::optional<std::string> message;
  // The member is read twice on purpose: the text as sent goes into the signed text, the parsed id
  // into the ledger calls. A client may sign either the hex or the "sp1" form.
  if (auto e = read_text(p, "space_id", &space_text)) return Outcome::fail(*e);
  if (auto e = read_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  if (auto e = read_key(p, "inviter", &inviter, &inviter_text)) return Outcome::fail(*e);
  if (auto e = read_key(p, "invitee", &invitee, &invitee_text)) return Outcome::fail(*e);
  // Compares the parsed keys, so a different letter case in the hex does not hide that they are
  // the same.
  if (inviter == invitee) return Outcome::fail(invalid_params("inviter cannot invite itself"));
  if (auto e = read_key_box(p, "encrypted_space_key", &box)) return Outcome::fail(*e);
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = read_optional_uint(p, "expires_at", uint64_t{1} << 40, &expires_at)) {
    return Outcome::fail(*e);
  }
  if (auto e = read_optional_text(p, "message", &message)) return Outcome::fail(*e);
  if (message && message->size() > 1000) {
    return Outcome::fail(invalid_params("message must be at most 1000 bytes"));
  }
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  const int64_t now = c.node.clock.now_seconds();
  // An expiry equal to the present second is refused too, in line with check_open, which counts
  // such an invitation as expired.
  if (expires_at && static_cast<int64_t>(*expires_at) <= now) {
    return Outcome::fail(invalid_params("expires_at must lie in the future (Unix seconds)"));
  }
  // Kept apart from the full text because one of the proofs that check_invite_pow accepts is made
  // over the text without its time, while the signature covers the time as well.
  const std::string untimed = "invite:" + space_text + ":" + inviter_text + ":" + invitee_text;
  const std::string text = untimed + ":" + std::to_string(proof.timestamp);
  if (!signed_text(inviter, text, sig)) {
    return Outcome::fail(invalid_signature("not a signature by inviter over the invitation text"));
  }
  ledger::Invite invite;
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        const auto found = ledger::find_private_space(db, space);
        if (!found) return space_not_found();
        // Noted here to be compared inside the write and stored with the invitation; accept_invite
        // compares it with the space once more.
        invite.key_version = found->key_version;
        // An inviter who is no member gets the same answer as for an unknown space, so the reply
        // does not reveal that the space exists.
        if (!ledger::find_member(db, space, inviter)) return space_not_found();
        if (ledger::find_member(db, space, invitee)) {
          return invalid_params("invitee is a member of this space already");
        }
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  if (auto e = check_invite_pow(c, untimed, invitee, inviter, proof)) return Outcome::fail(*e);
  // Covers the signed text and the key box, so the same text with another box is another
  // invitation. The invitee later sends this hash as invite_hash and signs it in the answer.
  invite.hash = sha256_of(text + ":" + box);
  invite.space_id = space;
  invite.inviter = inviter;
  invite.invitee = invitee;
  invite.encrypted_space_key = box;
  invite.created_at = proof.timestamp;
  if (expires_at) invite.expires_at = static_cast<int64_t>(*expires_at);
  if (message && !message->empty()) invite.message = message;
  if (auto e = commit_action(c, sig, [&](Db& db) -> std::optional<RpcError> {
        // Checked again inside the write: a rotation or a join may have
        // come in between.
        const auto found = ledger::find_private_space(db, space);
        // If the earlier read saw version 3 and a kick has made it 4, the box in hand seals the
        // old key, and an invitee who joined with it could not open new content.
        if (!found || found->key_version != invite.key_version) {
          return invalid_params("the space key was rotated meanwhile: seal the new key");
        }
        if (ledger::find_member(db, space, invitee)) {
          return invalid_params("invitee is a member of this space already");
        }
        if (!ledger::put_invite(db, invite))
          return invalid_params("this invitation exists already");
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["success"] = true;
  r["invite_hash"] = to_hex(invite.hash);
  return Outcome::ok(std::move(r));
}

Outcome get_my_invites(const CallContext& c, const Json& p) {
  PublicKey user{};
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  const int64_t now = c.node.clock.now_seconds();
  const auto invites =
      c.node.store.read([&](Db& db) { return ledger::pending_invites(db, user, now); });
  OrderedJson r;
  r["invites"] = OrderedJson::array();
  for (const auto& i : invites) r["invites"].push_back(invite_record(i));
  return Outcome::ok(std::move(r));
}

// The invitation a signed answer names, checked for its invitee.
struct Answer {
  // The invitation as it stood when read_answer looked it up. Its status may be out of date by the
  // time of the write, so both callers load it again there by its hash.
  ledger::Invite invite;
  PublicKey who{};
  Signature sig{};
};

// Shared by accept_invite and decline_invite. The `who` argument names the params member that
// holds the answering key, and `label` starts the signed text, so a signature made to decline does
// not pass as one to accept.
std::optional<RpcError> read_answer(const CallContext& c, const Json& p, std::string_view who,
                                    std::string_view label, Answer* out) {
  std::string hash_text, who_text;
  int64_t ts = 0;
  if (auto e = read_text(p, "invite_hash", &hash_text)) return e;
  const auto hash = from_hex_exact(hash_text, 32);
  if (!hash) return invalid_params("invite_hash must be 64 hex digits");
  if (auto e = read_key(p, who, &out->who, &who_text)) return e;
  if (auto e = read_signature(p, &out->sig)) return e;
  if (auto e = read_action_time(c, p, &ts)) return e;
  // With and without the answering key, as the clients sign it.
  const std::string base = std::string(label) + ":" + hash_text + ":";
  const std::string t = std::to_string(ts);
  // Either form will do: "accept_invite:<hash>:<acceptor>:<time>" or
  // "accept_invite:<hash>:<time>". Both must verify under the key sent in the params.
  if (!signed_text(out->who, base + who_text + ":" + t, out->sig) &&
      !signed_text(out->who, base + t, out->sig)) {
    return invalid_signature("not a signature by " + std::string(who) + " over the " +
                             std::string(label) + " text");
  }
  std::array<uint8_t, 32> h{};
  std::copy(hash->begin(), hash->end(), h.begin());
  const auto invite = c.node.store.read([&](Db& db) { return ledger::find_invite(db, h); });
  if (!invite) return invite_not_found();
  // The signature proves only that the sender holds the key it sent. This comparison ties that key
  // to the invitation, and without it anyone who knew the hash could answer.
  if (invite->invitee != out->who) {
    return invalid_params("this invitation is addressed to another identity");
  }
  out->invite = *invite;
  return std::nullopt;
}

// An invitation can be answered once, and only before its expiry: with expires_at 1000 it is open
// at 999 and expired at 1000. Without expires_at it stays open until answered. The status is
// tested first, so an answered invitation is reported as such even after its expiry.
std::optional<RpcError> check_open(const ledger::Invite& invite, int64_t now) {
  if (invite.status != "pending") return invalid_params("this invitation was answered already");
  if (invite.expires_at && *invite.expires_at <= now) {
    return invalid_params("this invitation has expired");
  }
  return std::nullopt;
}

Outcome accept_invite(const CallContext& c, const Json& p) {
  Answer a;
  if (auto e = read_answer(c, p, "acceptor", "accept_invite", &a)) return Outcome::fail(*e);
  const int64_t now = c.node.clock.now_seconds();
  if (auto e = commit_action(c, a.sig, [&](Db& db) -> std::optional<RpcError> {
        // Loaded again inside the write, because another answer may have settled the invitation
        // since read_answer; check_open has to judge its present status.
        const auto invite = ledger::find_invite(db, a.invite.hash);
        if (auto s = check_open(*invite, now)) return s;
        const auto space = ledger::find_private_space(db, invite->space_id);
        if (!space) return space_not_found();
        // An invitation made at key version 2 is of no use once a kick has moved the space to 3:
        // its box holds the old key, and the node has no new one to give.
        if (space->key_version != invite->key_version) {
          return invalid_params(
              "the space key was rotated after this invitation: ask for a new invitation");
        }
        ledger::settle_invite(db, invite->hash, "accepted");
        // Everyone who joins this way starts with the role "member", whatever the inviter's own
        // role is.
        ledger::Member m{a.who, "member", now, invite->inviter};
        // The invitation's box becomes the new member's key box. The inviter is stored with it as
        // the sharer, since opening a box takes the public key of the one who sealed it.
        if (!ledger::add_member(db, invite->space_id, m,
                                ledger::KeyBox{invite->key_version, invite->encrypted_space_key,
                                               invite->inviter})) {
          return invalid_params("acceptor is a member of this space already");
        }
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["success"] = true;
  r["space_id"] = to_hex(a.invite.space_id);
  r["space_id_bech32"] = encode_space_id(a.invite.space_id);
  return Outcome::ok(std::move(r));
}

Outcome decline_invite(const CallContext& c, const Json& p) {
  Answer a;
  if (auto e = read_answer(c, p, "decliner", "decline_invite", &a)) return Outcome::fail(*e);
  const int64_t now = c.node.clock.now_seconds();
  if (auto e = commit_action(c, a.sig, [&](Db& db) -> std::optional<RpcError> {
        const auto invite = ledger::find_invite(db, a.invite.hash);
        // Neither the space nor its key version is looked at here, so an invitation overtaken by a
        // rotation can still be declined.
        if (auto s = check_open(*invite, now)) return s;
        ledger::settle_invite(db, invite->hash, "declined");
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["success"] = true;
  return Outcome::ok(std::move(r));
}

// A kick's new boxes: one for every member who stays, none for the one
// who goes, so that nobody who stays is cut off from what follows.
std::optional<RpcError> read_new_keys(const Json& p,
                                      std::vector<std::pair<PublicKey, std::string>>* out) {
  const auto it = p.find("new_encrypted_keys");
  if (it == p.end() || !it->is_object()) {
    return invalid_params("new_encrypted_keys must be an object from member key to key box");
  }
  for (const auto& [k, v] : it->items()) {
    const auto key = from_hex_exact(k, 32);
    // The order of the tests matters: get<std::string>() throws on a value that is not a string,
    // so is_string has to come first.
    if (!key || !v.is_string() || !from_hex_exact(v.get<std::string>(), kKeyBoxBytes)) {
      return invalid_params(
          "new_encrypted_keys must map member keys (64 hex digits) to key boxes (144 hex "
          "digits)");
    }
    // Keys are kept as bytes, so check_boxes_cover can compare them with the member list whatever
    // the letter case of the hex was.
    PublicKey pk{};
    std::copy(key->begin(), key->end(), pk.begin());
    out->emplace_back(pk, canonical_hex(v.get<std::string>()));
  }
  return std::nullopt;
}

// Two passes make the boxes match those who stay. The first refuses a box for the kicked member or
// a stranger, the second a staying member without one. With members A, B and C and B kicked, boxes
// for A and C pass, A alone lacks C, and A, B and C together are refused. The one who kicks needs
// a box too.
std::optional<RpcError> check_boxes_cover(
    const std::vector<ledger::Member>& members, const PublicKey& kicked,
    const std::vector<std::pair<PublicKey, std::string>>& boxes) {
  for (const auto& [who, box] : boxes) {
    if (who == kicked) return invalid_params("new_encrypted_keys must not hold the kicked member");
    if (std::none_of(members.begin(), members.end(),
                     [&](const ledger::Member& m) { return m.member == who; })) {
      return invalid_params("new_encrypted_keys names " + to_hex(who) +
                            ", who is not a member of this space");
    }
  }
  for (const auto& m : members) {
    if (m.member == kicked) continue;
    if (std::none_of(boxes.begin(), boxes.end(),
                     [&](const auto& b) { return b.first == m.member; })) {
      return invalid_params("new_encrypted_keys lacks a key box for the member " +
                            to_hex(m.member));
    }
  }
  return std::nullopt;
}

// An admin may kick any role, other admins included. A moderator may kick plain members only, and
// every other role nobody.
bool may_kick(const std::string& role, const std::string& target_role) {
  if (role == "admin") return true;
  return role == "moderator" && target_role == "member";
}

// Removes a member and moves the space to a new key that the caller has already sealed for
// everyone who stays. The node cannot make these boxes itself, so it checks that they cover the
// right members before it writes anything.
Outcome kick_member(const CallContext& c, const Json& p) {
  SpaceId space{};
  std::string space_text, admin_text, member_text;
  PublicKey admin{}, member{};
  uint64_t version = 0;
  ProofFields proof;
  Signature sig{};
  std::vector<std::pair<PublicKey, std::string>> boxes;
  if (auto e = read_text(p, "space_id", &space_text)) return Outcome::fail(*e);
  if (auto e = read_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  if (auto e = read_key(p, "admin", &admin, &admin_text)) return Outcome::fail(*e);
  if (auto e = read_key(p, "member", &member, &member_text)) return Outcome::fail(*e);
  if (admin == member) return Outcome::fail(invalid_params("an admin cannot kick itself"));
  if (auto e = read_uint(p, "key_version", uint64_t{1} << 31, &version)) return Outcome::fail(*e);
  if (auto e = read_new_keys(p, &boxes)) return Outcome::fail(*e);
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  const std::string text = "kick:" + space_text + ":" + admin_text + ":" + member_text + ":" +
                           std::to_string(version) + ":" + std::to_string(proof.timestamp);
  if (!signed_text(admin, text, sig)) {
    return Outcome::fail(invalid_signature("not a signature by admin over the kick text"));
  }
  // Runs twice: in a read before the proof of work, and again inside the write, because a join, a
  // leave or another kick in between can change the members, the roles or the key version.
  auto check = [&](Db& db) -> std::optional<RpcError> {
    const auto found = ledger::find_private_space(db, space);
    if (!found) return space_not_found();
    const auto by = ledger::find_member(db, space, admin);
    if (!by) return space_not_found();
    const auto target = ledger::find_member(db, space, member);
    if (!target) return invalid_params("member is not a member of this space");
    if (!may_kick(by->role, target->role)) {
      return invalid_params("admin may not kick this member (role " + by->role + ")");
    }
    // At version 4 only 5 is accepted. Of two kicks prepared at the same time for version 5, the
    // later one fails this test inside the write and must seal its boxes again.
    if (static_cast<int64_t>(version) != found->key_version + 1) {
      return invalid_params("key_version must be the space's key version plus one (" +
                            std::to_string(found->key_version + 1) + ")");
    }
    return check_boxes_cover(ledger::list_members(db, space), member, boxes);
  };
  if (auto e = c.node.store.read(check)) return Outcome::fail(*e);
  const Hash32 over_member =
      sha256_of(std::string_view(reinterpret_cast<const char*>(member.data()), member.size()));
  // The chat mines its kick as an Engage action, the forum and the feed as
  // an Invite action, both over the member's key bytes; each is held to its
  // own action's floor.
  if (auto e = check_action_pow(c.node, ActionType::kEngage, over_member, admin, proof)) {
    // A returned error means failure, so the kick is refused only when both kinds of proof fail.
    // The reply then carries the Engage error from the outer check.
    if (check_action_pow(c.node, ActionType::kInvite, over_member, admin, proof)) {
      return Outcome::fail(*e);
    }
  }
  if (auto e = commit_action(c, sig, [&](Db& db) -> std::optional<RpcError> {
        if (auto s = check(db)) return s;
        // Removal and rotation belong to the same write, so that the space is not left without the
        // member but still on the key that member knows.
        ledger::remove_member(db, space, member);
        ledger::rotate_key(db, space, static_cast<int64_t>(version), boxes, admin);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["success"] = true;
  r["key_version"] = version;
  return Outcome::ok(std::move(r));
}

// Lets a member go on its own signature alone; no proof of work is read, which is why the row is
// not marked heavy. All checks on the member's state run inside the write.
Outcome leave_space(const CallContext& c, const Json& p) {
  SpaceId space{};
  std::string space_text, member_text;
  PublicKey member{};
  Signature sig{};
  int64_t ts = 0;
  if (auto e = read_text(p, "space_id", &space_text)) return Outcome::fail(*e);
  if (auto e = read_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  if (auto e = read_key(p, "member", &member, &member_text)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = read_action_time(c, p, &ts)) return Outcome::fail(*e);
  const std::string text =
      "leave_space:" + space_text + ":" + member_text + ":" + std::to_string(ts);
  if (!signed_text(member, text, sig)) {
    return Outcome::fail(invalid_signature("not a signature by member over the leave text"));
  }
  if (auto e = commit_action(c, sig, [&](Db& db) -> std::optional<RpcError> {
        const auto leaving = ledger::find_member(db, space, member);
        // An unknown space and a space the signer does not belong to give the same answer.
        if (!leaving) return space_not_found();
        // Only an admin can kick or turn the key: the last one stays while
        // anyone else does.
        if (leaving->role == "admin") {
          const auto members = ledger::list_members(db, space);
          // The signer is left out of the search. An admin with one plain member is refused, one
          // of two admins may go, and a sole member may go because the size is then 1.
          const bool other_admin = std::any_of(members.begin(), members.end(), [&](const auto& m) {
            return m.member != member && m.role == "admin";
          });
          if (!other_admin && members.size() > 1) {
            return invalid_params("the last admin cannot leave while members remain");
          }
        }
        ledger::remove_member(db, space, member);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["success"] = true;
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_private_space_methods(MethodTable& table) {
  // The rows for methods that verify a signature in their own params, hence Access::kAction. All
  // of them change the ledger, so a signature is refused a second time. The flag marks those that
  // check a proof of work, which belongs off the I/O threads.
  const auto action = [&](const char* name, auto run, bool heavy) {
    add_method(table, name,
               {.access = Access::kAction, .run = run, .refuse_replay = true, .heavy = heavy});
  };
  // The name given here must be the member the bodies read with read_user; otherwise the access
  // check would look at one user and the listing at another. Without a user_param, add_method
  // would throw at start-up.
  const auto mine = [&](const char* name, auto run) {
    add_method(table, name, {.access = Access::kUserPrivate, .run = run, .user_param = "user"});
  };
  action("create_private_space", create_private_space, true);
  action("invite_to_space", invite_to_space, true);
  action("kick_member", kick_member, true);
  action("accept_invite", accept_invite, false);
  action("decline_invite", decline_invite, false);
  action("leave_space", leave_space, false);
  // Needs the node's identity because the body signs and seals with the node's own key. Replays
  // are refused since each run draws a fresh key and salt: a repeated request would create a
  // second space rather than meet the first.
  add_method(table, "create_private_space_managed",
             {.access = Access::kNodeIdentity,
              .run = create_private_space_managed,
              .refuse_replay = true});
  mine("get_my_private_spaces", get_my_private_spaces);
  mine("get_my_invites", get_my_invites);
  // Members only; the check reads the request's credential.
  add_method(table, "get_space_members", {.access = Access::kPublic, .run = get_space_members});
}

}  // namespace devnode::rpc
