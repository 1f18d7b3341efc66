/*
 * Decides whether a signed action may be stored, then seals it. The time, proof, signature and
 * sponsorship gates only judge and write nothing themselves, whereas seal_action writes through
 * the caller's Db and so belongs inside the transaction that stores the action. The tip it sets is
 * what publish_block sends out, which must wait for the commit so that subscribers never hear of a
 * block that was rolled back.
 */
#include "rpc/action_gates.h"

#include "encoding.h"
#include "ledger/sponsorship.h"

namespace devnode::rpc {

// The window is lopsided, an hour back and five minutes ahead, because mining takes time after the
// timestamp is chosen.
std::optional<RpcError> check_action_time(const NodeContext& node, int64_t timestamp) {
  const int64_t now = node.clock.now_seconds();
  if (timestamp < now - kActionMaxAgeSeconds) {
    return invalid_params("timestamp is more than " + std::to_string(kActionMaxAgeSeconds) +
                          " seconds behind the node clock");
  }
  if (timestamp > now + kActionMaxLeadSeconds) {
    return invalid_params("timestamp is more than " + std::to_string(kActionMaxLeadSeconds) +
                          " seconds ahead of the node clock");
  }
  return std::nullopt;
}

// Regtest ignores the action type and uses one configured floor, 0 by default; every other network
// takes the per-type table.
uint8_t action_floor(const NodeSettings& settings, ActionType type) {
  if (settings.network == Network::kRegtest) return settings.min_pow_difficulty;
  return testnet_difficulty(type);
}

std::optional<RpcError> check_action_pow(const NodeContext& node, ActionType type,
                                         const Hash32& content_hash, const PublicKey& author,
                                         const ProofFields& proof,
                                         std::span<const int64_t> challenge_times) {
  ActionPow pow;
  pow.action = type;
  pow.content_hash = content_hash;
  pow.author = author;
  pow.difficulty = proof.difficulty;
  pow.nonce = proof.nonce;
  if (proof.nonce_space.size() != pow.nonce_space.size()) {
    return invalid_params("pow_nonce_space must be 16 hex digits");
  }
  std::copy(proof.nonce_space.begin(), proof.nonce_space.end(), pow.nonce_space.begin());
  const uint8_t floor = action_floor(node.settings, type);
  const int64_t own_time[] = {proof.timestamp};
  if (challenge_times.empty()) challenge_times = own_time;
  std::string last_error;
  // Each candidate time costs a fresh verification, and the first that fits ends the search.
  // Failures that no other time could cure leave the loop at once, and the last error becomes the
  // refusal.
  for (const int64_t t : challenge_times) {
    pow.timestamp = static_cast<uint64_t>(t);
    auto r = verify_action_pow(pow, proof.hash, floor);
    if (r) return std::nullopt;
    last_error = r.error();
    // Difficulty and zero-bit failures do not depend on the time.
    if (last_error.find("does not match") == std::string::npos) break;
  }
  return RpcError{kInvalidParams, last_error};
}

bool signed_text(const PublicKey& key, std::string_view text, const Signature& signature) {
  return verify_signature(key, as_bytes(text), signature);
}

RpcError invalid_signature(std::string_view what) {
  return RpcError{kInvalidParams, "invalid signature: " + std::string(what)};
}

std::optional<RpcError> require_sponsored(Db& db, const NodeContext& node, const PublicKey& key) {
  const auto state = ledger::sponsorship_state(db, node.settings, key, node.clock.now_seconds());
  if (state.sponsored) return std::nullopt;
  return RpcError{kNotSponsored, "Identity is not sponsored: " + to_hex(key).substr(0, 16) +
                                     "... needs a sponsor before it can act"};
}

std::optional<RpcError> seal_action(Db& db, const NodeContext& node, const Signature& signature,
                                    ledger::ChainTip* tip) {
  const int64_t now = node.clock.now_seconds();
  // This one call both tests and records the signature, so there is no gap between looking it up
  // and storing it.
  if (!ledger::remember_signature(db, signature, now)) {
    return invalid_params("this signed action was already accepted (replay)");
  }
  *tip = ledger::append_block(db, now);
  return std::nullopt;
}

void publish_block(const NodeContext& node, const ledger::ChainTip& tip) {
  OrderedJson block;
  block["height"] = tip.height;
  block["block_time"] = tip.last_block_time ? *tip.last_block_time : node.clock.now_seconds();
  // Fixed at 1 because seal_action gives each action its own block.
  block["action_count"] = 1;
  node.events.publish("block_created", block);
  OrderedJson pool;
  pool["pending_count"] = 0;
  node.events.publish("mempool_changed", pool);
}

}  // namespace devnode::rpc
