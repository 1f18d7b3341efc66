// Node-minted invite codes: "korvinv1:" and the standard base64 of
// space 16 | inviter 32 | invitee 32 | key version u32 BE | created u64 BE |
// key box 72 | the inviter's signature 64 over "korvinv1" and all before.
// The box holds the space key sealed for the invitee alone; redeeming
// makes the node's identity a member holding it.
#include <sodium.h>

#include "encoding.h"
#include "ledger/private_spaces.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/node_space_keys.h"
#include "rpc/params.h"
#include "rpc/private_space_records.h"
#include "rpc/records.h"
#include "verify/key_box.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

// The colon belongs to the text form alone: signed_part() leaves it out of the signed bytes.
constexpr std::string_view kPrefix = "korvinv1:";
// With a 72-byte box this is 164 bytes, and 228 with the signature. In base64 that is 304
// characters without padding, or 313 with the prefix.
constexpr size_t kBodyBytes = 16 + 32 + 32 + 4 + 8 + kKeyBoxBytes;
constexpr size_t kCodeBytes = kBodyBytes + 64;

// Appends the low `bytes` bytes of v, most significant first: put_be(out, 258, 4) adds 0, 0, 1, 2.
// Higher bits are dropped.
void put_be(Bytes& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Reverses put_be(). It has no bounds check, so the caller must have made sure that `bytes` bytes
// can be read at p.
uint64_t get_be(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}
// "korvinv1" followed by the body.
Bytes signed_part(std::span<const uint8_t> body) {
  Bytes out;
  out.reserve(kPrefix.size() - 1 + body.size());
  // Stopping one short of the end skips the colon, which leaves the eight bytes of "korvinv1".
  // Minting and redeeming both come through here, so a change to these bytes makes codes already
  // handed out fail to verify.
  for (size_t i = 0; i + 1 < kPrefix.size(); ++i) out.push_back(static_cast<uint8_t>(kPrefix[i]));
  for (const uint8_t byte : body) out.push_back(byte);
  return out;
}

// Works in three steps: collect the ledger state and build the body inside one read, sign the body
// outside it, then record the invite through commit_action().
Outcome create_space_invite_blob(const CallContext& c, const Json& p) {
  SpaceId space{};
  PublicKey invitee{};
  if (auto e = read_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  if (auto e = read_user(p, "invitee", &invitee)) return Outcome::fail(*e);
  const PublicKey me = c.node.key.public_key();
  if (invitee == me) return Outcome::fail(invalid_params("invitee must be another identity"));
  Bytes body;
  // The read callback returns a plain int, so a refusal is carried out through this variable.
  // `return refusal = ..., 0` assigns it and then returns the 0 that gives every path the same
  // type.
  std::optional<RpcError> refusal;
  ledger::Invite invite;
  c.node.store.read([&](Db& db) {
    const auto found = ledger::find_private_space(db, space);
    // A space this identity is no member of is one it does not know.
    if (!found || !ledger::find_member(db, space, me)) return refusal = space_not_found(), 0;
    if (ledger::find_member(db, space, invitee)) {
      return refusal = invalid_params("invitee is a member of this space already"), 0;
    }
    const auto ring = node_space_keys(db, c.node, space);
    const auto boxes = ledger::key_boxes(db, space, me);
    // Holding some key is not enough: if the space is at version 3 and this identity's first box
    // is of version 2, the code would label an old key as version 3.
    if (ring.empty() || boxes.empty() || boxes.front().key_version != found->key_version) {
      return refusal = invalid_params("this node does not hold the space's current key"), 0;
    }
    Seed seed = c.node.key.seed();
    const auto box = seal_for(ring.newest(), seed, invitee);
    // Wiped before the result is looked at, so the copy of the seed is cleared on the failing path
    // too.
    sodium_memzero(seed.data(), seed.size());
    if (!box)
      return refusal = invalid_params("invitee is not a key a space key can be sealed for"), 0;
    const int64_t now = c.node.clock.now_seconds();
    // The order and widths of these fields must match the fixed offsets redeem_space_invite()
    // reads from; change both together.
    body.assign(space.begin(), space.end());
    body.insert(body.end(), me.begin(), me.end());
    body.insert(body.end(), invitee.begin(), invitee.end());
    put_be(body, static_cast<uint64_t>(found->key_version), 4);
    put_be(body, static_cast<uint64_t>(now), 8);
    body.insert(body.end(), box->begin(), box->end());
    invite.key_version = found->key_version;
    invite.created_at = now;
    invite.encrypted_space_key = to_hex(*box);
    return 0;
  });
  // Must come before signing, since body is still empty after a refusal.
  if (refusal) return Outcome::fail(*refusal);
  const Signature sig = c.node.key.sign(signed_part(body));
  // The hash below covers these raw bytes, signature included and prefix excluded. Redemption
  // hashes the same bytes after decoding, which is how it finds this invite again.
  Bytes code = body;
  code.insert(code.end(), sig.begin(), sig.end());
  // The code is also an invitation the invitee's own client may answer.
  invite.hash =
      sha256_of(std::string_view(reinterpret_cast<const char*>(code.data()), code.size()));
  invite.space_id = space;
  invite.inviter = me;
  invite.invitee = invitee;
  if (auto e = commit_action(c, sig, [&](Db& db) -> std::optional<RpcError> {
        ledger::put_invite(db, invite);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["blob"] = std::string(kPrefix) + base64_encode(code);
  r["invite_hash"] = to_hex(invite.hash);
  put_space_ids(r, space);
  return Outcome::ok(std::move(r));
}

// Shared by the checks of form: a wrong prefix, text that is not base64, or a wrong length.
RpcError damaged() {
  return invalid_params("blob is not a korvinv1 invite code (damaged or cut short)");
}

// What the code can prove by itself (form, addressee, signature, key box) is checked first. What
// depends on the ledger is checked inside the commit callback, next to the writes that rely on it.
Outcome redeem_space_invite(const CallContext& c, const Json& p) {
  std::string text;
  if (auto e = read_text(p, "blob", &text)) return Outcome::fail(*e);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
  // Whitespace has been stripped at both ends by now, so a line break picked up when pasting does
  // not spoil the prefix test.
  if (!text.starts_with(kPrefix)) return Outcome::fail(damaged());
  const auto code = base64_decode(std::string_view(text).substr(kPrefix.size()));
  // The exact length is what makes the fixed offsets below valid; keep this test ahead of them.
  if (!code || code->size() != kCodeBytes) return Outcome::fail(damaged());
  // Offsets: space 0, inviter 16, invitee 48, version 80, created 84, box 92, signature 164, end
  // 228.
  const uint8_t* b = code->data();
  SpaceId space{};
  PublicKey inviter{}, invitee{};
  Signature sig{};
  std::copy(b, b + 16, space.begin());
  std::copy(b + 16, b + 48, inviter.begin());
  std::copy(b + 48, b + 80, invitee.begin());
  const auto version = static_cast<int64_t>(get_be(b + 80, 4));
  const auto created = static_cast<int64_t>(get_be(b + 84, 8));
  const Bytes box(b + 92, b + 92 + kKeyBoxBytes);
  std::copy(b + kBodyBytes, b + kCodeBytes, sig.begin());
  const PublicKey me = c.node.key.public_key();
  if (invitee != me)
    return Outcome::fail(invalid_params("this invite code is for another identity"));
  // The key checked against comes from the code itself, so this shows that the named inviter made
  // it, not that the inviter belongs to the space. The membership test in the commit covers that.
  if (!verify_signature(inviter, signed_part(std::span(b, kBodyBytes)), sig)) {
    return Outcome::fail(invalid_params("blob: the code's signature does not verify (damaged)"));
  }
  {
    // A trial opening: the key is wiped at once and the ledger later gets the box still sealed. It
    // keeps this node from joining with a box it cannot open.
    Seed seed = c.node.key.seed();
    auto key = open_from(box, seed, inviter);
    sodium_memzero(seed.data(), seed.size());
    if (!key) return Outcome::fail(invalid_params("blob: the key box does not open (damaged)"));
    sodium_memzero(key->data(), key->size());
  }
  // One reading of the clock serves both the signed text and the joining time.
  const int64_t now = c.node.clock.now_seconds();
  const Hash32 hash =
      sha256_of(std::string_view(reinterpret_cast<const char*>(code->data()), code->size()));
  std::optional<std::string> name;
  // The redemption is the node's own action; the code's signature sealed
  // its minting.
  const Signature redeemed =
      c.node.key.sign(as_bytes("redeem_space_invite:" + to_hex(hash) + ":" + std::to_string(now)));
  if (auto e = commit_action(c, redeemed, [&](Db& db) -> std::optional<RpcError> {
        const auto found = ledger::find_private_space(db, space);
        if (!found) return RpcError{kContentNotFound, "Space not found"};
        // A code is spent by its redemption or by a decline of its
        // invitation; leaving the space does not revive it.
        const auto invite = ledger::find_invite(db, hash);
        // Only "declined" and "accepted" stop the redemption. An invite in another state goes on,
        // as does a code this ledger has no record of.
        if (invite && invite->status == "declined") {
          return invalid_params("this invite code was declined: ask for a new code");
        }
        if (invite && invite->status == "accepted") {
          return invalid_params("this invite code was used already: ask for a new code");
        }
        if (!ledger::find_member(db, space, inviter)) {
          return invalid_params("the inviter is no longer a member of this space");
        }
        // A code made at version 4 is refused once the space is at 5, because its box holds the
        // version 4 key.
        if (found->key_version != version) {
          return invalid_params(
              "the space key was rotated since this code was made: ask for a new code");
        }
        ledger::Member m{me, "member", now, inviter};
        // Adds the member together with its key box. A refusal here returns before
        // settle_invite(), so a code tried by an existing member is not marked as accepted.
        if (!ledger::add_member(db, space, m, ledger::KeyBox{version, to_hex(box), inviter})) {
          return invalid_params("this node's identity is a member of this space already");
        }
        if (!invite) {
          // Minted on another node: remember the code here so it is spent.
          ledger::put_invite(db, ledger::Invite{.hash = hash,
                                                .space_id = space,
                                                .inviter = inviter,
                                                .invitee = invitee,
                                                .encrypted_space_key = to_hex(box),
                                                .key_version = version,
                                                .created_at = created});
        }
        // Comes after the insertion above, so that a record exists under this hash whether the
        // code was minted here or elsewhere.
        ledger::settle_invite(db, hash, "accepted");
        // Read after add_member(), when this node's key box is already recorded. Without a name
        // the reply carries null.
        name = open_space_name(db, c.node, *found);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r = created_space_result(space);
  r["name"] = name ? OrderedJson(*name) : OrderedJson();
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_invite_code_methods(MethodTable& table) {
  add_method(
      table, "create_space_invite_blob",
      {.access = Access::kNodeIdentity, .run = create_space_invite_blob, .refuse_replay = true});
  add_method(table, "redeem_space_invite",
             {.access = Access::kNodeIdentity, .run = redeem_space_invite, .refuse_replay = true});
}

}  // namespace devnode::rpc
