// Direct-message requests in the desktop UI's form (a claim-style SHA-256
// puzzle, the requester's X25519 key as key share) and in the feed's form
// (a Post proof of work over the request text, a key box as key share).
#include <sodium.h>

#include <algorithm>

#include "encoding.h"
#include "korvalent/sha256.h"
#include "ledger/dm.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/dm_forms.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "verify/puzzles.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

// Serves three forms: a chat request is passed on at once, and the length of the nonce space later
// separates the desktop form from the feed's. Both of those share the signed text, the stored row
// and the hash; they differ in the key share they are meant to carry and in the proof that is
// verified.
Outcome request_dm(const CallContext& c, const Json& p) {
  // Has to come first, because the chat form names its sender sender_pk and would fail on the
  // missing requester below.
  if (is_chat_request(p)) return request_dm_chat(c, p);
  PublicKey requester{}, recipient{};
  std::string requester_text, recipient_text, key_share;
  Signature sig{};
  if (auto e = read_key(p, "requester", &requester, &requester_text)) return Outcome::fail(*e);
  if (auto e = read_key(p, "recipient", &recipient, &recipient_text)) return Outcome::fail(*e);
  if (requester == recipient) {
    return Outcome::fail(invalid_params("requester and recipient must differ"));
  }
  if (auto e = read_text(p, "key_share", &key_share)) return Outcome::fail(*e);
  auto share = from_hex(key_share);
  if (!share || (share->size() != 32 && share->size() != kKeyBoxBytes)) {
    return Outcome::fail(invalid_params(
        "key_share must be an X25519 public key (64 hex digits) or a key box (144 hex digits)"));
  }
  // The nonce space tells the two proof forms apart.
  std::string nonce_space;
  if (auto e = read_text(p, "pow_nonce_space", &nonce_space)) return Outcome::fail(*e);
  // 64 hex digits are 32 bytes, the desktop puzzle's nonce space. Any other length is read as the
  // feed's 8-byte form, and read_proof is told which size to expect.
  const bool desktop = nonce_space.size() == 64;
  ProofFields proof;
  if (auto e = read_proof(p, desktop ? 32 : 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  // Both keys go in as they were sent, so the text matches what the client signed.
  const std::string text =
      "dm_request:" + requester_text + ":" + recipient_text + ":" + std::to_string(proof.timestamp);
  if (!signed_text(requester, text, sig)) {
    return Outcome::fail(invalid_signature("not a signature by requester over the request text"));
  }
  if (share->size() == 32) {
    // Where the share is a bare X25519 key it must be the requester's own.
    std::array<uint8_t, 32> x25519{};
    // The requester's Ed25519 key is converted to its X25519 form and compared with the share. The
    // conversion itself fails for bytes that are no valid curve point, which also refuses the
    // request.
    if (crypto_sign_ed25519_pk_to_curve25519(x25519.data(), requester.data()) != 0 ||
        !std::equal(x25519.begin(), x25519.end(), share->begin())) {
      return Outcome::fail(invalid_params("key_share must be the requester's X25519 public key"));
    }
  }
  if (auto e =
          c.node.store.read([&](Db& db) { return require_sponsored(db, c.node, requester); })) {
    return Outcome::fail(*e);
  }
  if (desktop) {
    std::array<uint8_t, 32> space{};
    // read_proof was asked for 32 bytes in this branch, so the copy fills the array exactly.
    std::copy(proof.nonce_space.begin(), proof.nonce_space.end(), space.begin());
    // A stated difficulty of 0 is raised to 1, while 20 stays 20, so the puzzle is checked for at
    // least one bit.
    const unsigned bits = std::max<unsigned>(proof.difficulty, 1);
    if (auto r = verify_sha256_puzzle(claim_puzzle_input(space, proof.nonce), proof.hash, bits);
        !r) {
      return Outcome::fail(RpcError{kInvalidParams, r.error()});
    }
  } else {
    // One timestamp for the signed text and the challenge.
    if (auto e = check_action_pow(c.node, ActionType::kPost, sha256_of(text), requester, proof)) {
      return Outcome::fail(*e);
    }
  }
  ledger::DmRequest request;
  request.requester = requester;
  request.recipient = recipient;
  request.space_id = dm_space_id(requester, recipient);
  request.key_share = to_hex(*share);
  request.created_at = proof.timestamp;
  request.hash = sha256_of(text + ":" + request.key_share);
  ledger::ChainTip tip;
  // The sealing, the pair check and the insert share one write. The pair is checked here rather
  // than earlier, so that two requests arriving together cannot both find the pair free.
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        if (auto s = seal_action(db, c.node, sig, &tip)) return s;
        if (auto s = check_no_pending_pair(db, requester, recipient)) return s;
        ledger::put_dm_request(db, request);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  // The tip is filled by seal_action during the write and is published only after the write has
  // succeeded, so a refused request announces no block.
  publish_block(c.node, tip);
  OrderedJson r;
  r["request_hash"] = to_hex(request.hash);
  r["broadcast"] = false;
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_dm_methods(MethodTable& table) {
  // A request stores a ledger row, so a repeated call is refused.
  add_method(table, "request_dm",
             {.access = Access::kAction, .run = request_dm, .refuse_replay = true, .heavy = true});
}

}  // namespace devnode::rpc
