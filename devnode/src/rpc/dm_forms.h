// The chat client's direct-message forms: a request names the DM space id
// and shares no key ("dm:" text, SpaceCreation proof), the acceptance and
// decline name the space ("dm_a:", "dm_d:" texts, Engage proofs).
#pragma once

#include "rpc/methods.h"

namespace devnode::rpc {

// A sealed 32-byte space key: nonce 24, tag 16, ciphertext 32.
inline constexpr size_t kKeyBoxBytes = 72;

// Each form carries a member the others lack.
inline bool is_chat_request(const Json& p) {
  return p.contains("target_pk");
}
inline bool is_chat_accept(const Json& p) {
  return p.contains("accepter_pk");
}
inline bool is_chat_decline(const Json& p) {
  return p.contains("decliner_pk");
}

// Every form refuses a second request while one between the pair, either
// way, waits for its answer: replacing it would drop the key share the
// other side may be about to open.
RpcError pending_already();
// An answer to a request that is not (or no longer) waiting.
RpcError no_pending_request();
std::optional<RpcError> check_no_pending_pair(Db& db, const PublicKey& from, const PublicKey& to);

Outcome request_dm_chat(const CallContext& c, const Json& p);
Outcome accept_dm_chat(const CallContext& c, const Json& p);
Outcome decline_dm_chat(const CallContext& c, const Json& p);

}  // namespace devnode::rpc
