// Reading and checking what signed actions carry: keys, signatures, the
// proof-of-work fields, the action's time, and the sponsorship gate. Every
// refusal is an RpcError with the code and wording the clients match.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db.h"
#include "ledger/chain.h"
#include "node_context.h"
#include "rpc/json_rpc.h"
#include "verify/action_pow.h"
#include "verify/signature.h"

namespace devnode::rpc {

// How far an action's time may lie from the node's clock. Mining a space
// at the clients' difficulty can take minutes on a slow machine.
inline constexpr int64_t kActionMaxAgeSeconds = 3600;
inline constexpr int64_t kActionMaxLeadSeconds = 300;

using Hash32 = std::array<uint8_t, 32>;

RpcError invalid_params(std::string detail);

// Required and optional members, with -32602 refusals naming the member.
std::optional<RpcError> read_text(const Json& p, std::string_view name, std::string* out);
std::optional<RpcError> read_optional_text(const Json& p, std::string_view name,
                                           std::optional<std::string>* out);
std::optional<RpcError> read_uint(const Json& p, std::string_view name, uint64_t max,
                                  uint64_t* out);
std::optional<RpcError> read_optional_uint(const Json& p, std::string_view name, uint64_t max,
                                           std::optional<uint64_t>* out);
std::optional<RpcError> read_optional_bool(const Json& p, std::string_view name,
                                           std::optional<bool>* out);
// A public key as 64 hex digits; `as_sent` keeps the text for signed texts.
std::optional<RpcError> read_key(const Json& p, std::string_view name, PublicKey* out,
                                 std::string* as_sent = nullptr);
// A key as 64 hex digits or a "vx1" address.
std::optional<RpcError> read_user(const Json& p, std::string_view name, PublicKey* out);
std::optional<RpcError> read_space_id(const Json& p, std::string_view name, SpaceId* out);
std::optional<RpcError> read_signature(const Json& p, Signature* out);
// `limit` (default, at most `max_limit`) and `offset` (default 0).
std::optional<RpcError> read_paging(const Json& p, int64_t default_limit, int64_t max_limit,
                                    int64_t* limit, int64_t* offset);

// "sha256:" + 64 hex digits. With `require_prefix` false the bare digits
// are accepted too.
std::optional<Hash32> parse_content_id(std::string_view text, bool require_prefix);
// Reads a content id member: -32006 for a missing prefix where it is
// required, -32602 for anything else malformed.
std::optional<RpcError> read_content_id(const Json& p, std::string_view name, bool require_prefix,
                                        Hash32* out, std::string* as_sent = nullptr);
std::string content_id_text(const Hash32& id);

// pow_nonce, pow_difficulty, pow_nonce_space (`nonce_space_bytes` long),
// pow_hash and timestamp.
struct ProofFields {
  uint64_t nonce = 0;
  uint8_t difficulty = 0;
  std::vector<uint8_t> nonce_space;
  Hash32 hash{};
  int64_t timestamp = 0;
};
std::optional<RpcError> read_proof(const Json& p, size_t nonce_space_bytes, ProofFields* out);

// The action's time against the node's clock.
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

// SHA-256 of the UTF-8 text.
Hash32 sha256_of(std::string_view text);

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
