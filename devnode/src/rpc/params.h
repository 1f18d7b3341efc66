// The one set of params readers every method uses: texts, numbers, flags,
// hex, keys ("vx1" or hex), space ids ("sp1" or hex), signatures, paging
// and proof-of-work fields. Each refusal is a -32602 naming the member, in
// the wording the clients match.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/json_rpc.h"
#include "verify/address.h"
#include "verify/signature.h"

namespace devnode::rpc {

using Hash32 = std::array<uint8_t, 32>;

// "Invalid params: " + detail.
RpcError invalid_params(std::string detail);
// The -32004 refusals of a space or a post that this node does not know.
RpcError space_not_found();
RpcError content_not_found();
// The refusal of a name that has_control_characters finds fault with.
inline constexpr const char* kNoControlCharacters =
    "name must not contain control characters (tabs, line breaks, text-direction marks)";

// A member that is absent or null counts as missing.
std::optional<RpcError> read_text(const Json& p, std::string_view name, std::string* out);
std::optional<RpcError> read_optional_text(const Json& p, std::string_view name,
                                           std::optional<std::string>* out);
std::optional<RpcError> read_uint(const Json& p, std::string_view name, uint64_t max,
                                  uint64_t* out);
std::optional<RpcError> read_optional_uint(const Json& p, std::string_view name, uint64_t max,
                                           std::optional<uint64_t>* out);
std::optional<RpcError> read_optional_bool(const Json& p, std::string_view name,
                                           std::optional<bool>* out);
// Unix seconds (a whole number below 2^40).
std::optional<RpcError> read_timestamp(const Json& p, std::string_view name, int64_t* out);

// Exactly `size` bytes as 2 * size hex digits. `what` replaces the default
// description ("<2 * size> hex digits") in the refusal.
std::optional<RpcError> read_hex(const Json& p, std::string_view name, size_t size,
                                 std::vector<uint8_t>* out, std::string_view what = {});
template <size_t N>
std::optional<RpcError> read_hex(const Json& p, std::string_view name, std::array<uint8_t, N>* out,
                                 std::string_view what = {}) {
  std::vector<uint8_t> bytes;
  if (auto e = read_hex(p, name, N, &bytes, what)) return e;
  std::copy(bytes.begin(), bytes.end(), out->begin());
  return std::nullopt;
}
// Any even number of hex digits.
std::optional<RpcError> read_any_hex(const Json& p, std::string_view name,
                                     std::vector<uint8_t>* out);

// A public key as 64 hex digits; `as_sent` keeps the text for signed texts.
std::optional<RpcError> read_key(const Json& p, std::string_view name, PublicKey* out,
                                 std::string* as_sent = nullptr);
// A key as 64 hex digits or a "vx1" address.
std::optional<RpcError> read_user(const Json& p, std::string_view name, PublicKey* out);
std::optional<RpcError> read_optional_user(const Json& p, std::string_view name,
                                           std::optional<PublicKey>* out);
// A space id as 32 hex digits or an "sp1" id.
std::optional<RpcError> read_space_id(const Json& p, std::string_view name, SpaceId* out);
std::optional<RpcError> read_optional_space_id(const Json& p, std::string_view name,
                                               std::optional<SpaceId>* out);
// An Ed25519 signature as 128 hex digits.
std::optional<RpcError> read_signature(const Json& p, Signature* out,
                                       std::string_view name = "signature");

// `limit` (default, at most `max_limit`) and `offset` (default 0).
std::optional<RpcError> read_paging(const Json& p, int64_t default_limit, int64_t max_limit,
                                    int64_t* limit, int64_t* offset);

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

}  // namespace devnode::rpc
