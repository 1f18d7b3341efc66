// The gates a signed action passes before it is stored: its time against
// the node's clock, its proof of work, its signature, the sponsorship of
// its author, and the one-block seal that refuses a replay. Every refusal
// is an RpcError with the code and wording the clients match.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "db.h"
#include "ledger/chain.h"
#include "node_context.h"
#include "rpc/params.h"
#include "verify/action_pow.h"
#include "verify/signature.h"

namespace devnode::rpc {

// How far an action's time may lie from the node's clock. Mining a space
// at the clients' difficulty can take minutes on a slow machine.
inline constexpr int64_t kActionMaxAgeSeconds = 3600;
inline constexpr int64_t kActionMaxLeadSeconds = 300;

std::optional<RpcError> check_action_time(const NodeContext& node, int64_t timestamp);

// The least difficulty the node takes for an action: the clients' table on
// testnet and mainnet, the --min-pow-difficulty setting on regtest.
uint8_t action_floor(const NodeSettings& settings, ActionType type);

// Rebuilds the challenge and recomputes the Argon2id hash. The challenge
// time is the proof's timestamp, or each of `challenge_times` in turn where
// a client mines with a clock reading of its own.
std::optional<RpcError> check_action_pow(const NodeContext& node, ActionType type,
                                         const Hash32& content_hash, const PublicKey& author,
                                         const ProofFields& proof,
                                         std::span<const int64_t> challenge_times = {});

bool signed_text(const PublicKey& key, std::string_view text, const Signature& signature);
RpcError invalid_signature(std::string_view what);

// "Identity is not sponsored" (-32010) unless the key may act.
std::optional<RpcError> require_sponsored(Db& db, const NodeContext& node, const PublicKey& key);

// Refuses a signature accepted before, and seals the action into a block
// of its own. Runs inside the action's write transaction.
std::optional<RpcError> seal_action(Db& db, const NodeContext& node, const Signature& signature,
                                    ledger::ChainTip* tip);
// After the commit: "block_created" and "mempool_changed" (the action went
// through the pending pool and out of it at once).
void publish_block(const NodeContext& node, const ledger::ChainTip& tip);

// Runs a write transaction whose body returns a refusal or nothing; commits
// only when there was no refusal.
template <class F>
std::optional<RpcError> write_checked(Store& store, F&& fn) {
  return store.write(std::forward<F>(fn),
                     [](const std::optional<RpcError>& refusal) { return !refusal.has_value(); });
}

}  // namespace devnode::rpc
