/*
 * Turns the JSON parameters of a signed action into typed values and runs the action's checks. The
 * readers and checks share one convention: std::nullopt means success, and an RpcError is the
 * refusal for the client. The fields read_proof fills are the ones check_action_time and
 * check_action_pow work on. seal_action records the signature and appends the block within the
 * caller's transaction, then hands back the tip that publish_block announces after the commit.
 * Nothing is kept between calls; clock, settings and events come from NodeContext.
 */
#include "rpc/action_checks.h"

#include <algorithm>

#include "encoding.h"
#include "korvalent/leading_zeros.h"
#include "korvalent/sha256.h"
#include "ledger/sponsorship.h"

namespace devnode::rpc {
namespace {

// Also the answer for an explicit JSON null, which the required readers treat like an absent
// member.
RpcError missing(std::string_view name) {
  return invalid_params(std::string(name) + " is required");
}

RpcError wrong_type(std::string_view name, std::string_view what) {
  return invalid_params(std::string(name) + " must be " + std::string(what));
}

}  // namespace

RpcError invalid_params(std::string detail) {
  return RpcError{kInvalidParams, "Invalid params: " + std::move(detail)};
}

// Leaves *out untouched on a refusal, so a caller must test the result before using the value.
std::optional<RpcError> read_text(const Json& p, std::string_view name, std::string* out) {
  const auto it = p.find(name);
  if (it == p.end() || it->is_null()) return missing(name);
  if (!it->is_string()) return wrong_type(name, "a text");
  *out = it->get<std::string>();
  return std::nullopt;
}

// Absent and null both empty *out, which clears any value left from before, while an empty string
// stays a present value. A wrong type is still refused, not taken as absent.
std::optional<RpcError> read_optional_text(const Json& p, std::string_view name,
                                           std::optional<std::string>* out) {
  const auto it = p.find(name);
  if (it == p.end() || it->is_null()) {
    out->reset();
    return std::nullopt;
  }
  if (!it->is_string()) return wrong_type(name, "a text or null");
  *out = it->get<std::string>();
  return std::nullopt;
}

// The bound is inclusive: with max 255, 255 passes and 256 is refused. Negative numbers, fractions
// and numbers sent as strings fail the unsigned test before any conversion, so get<uint64_t> never
// has to wrap or round.
std::optional<RpcError> read_uint(const Json& p, std::string_view name, uint64_t max,
                                  uint64_t* out) {
  const auto it = p.find(name);
  if (it == p.end() || it->is_null()) return missing(name);
  // The parser keeps every non-negative whole number as unsigned.
  if (!it->is_number_unsigned()) {
    return wrong_type(name, "a whole number from 0 to " + std::to_string(max));
  }
  const uint64_t v = it->get<uint64_t>();
  if (v > max) return wrong_type(name, "a whole number from 0 to " + std::to_string(max));
  *out = v;
  return std::nullopt;
}

std::optional<RpcError> read_optional_uint(const Json& p, std::string_view name, uint64_t max,
                                           std::optional<uint64_t>* out) {
  const auto it = p.find(name);
  if (it == p.end() || it->is_null()) {
    out->reset();
    return std::nullopt;
  }
  uint64_t v = 0;
  // A present value goes through the required reader, so its range check and wording are the same
  // for both kinds of member.
  if (auto err = read_uint(p, name, max, &v)) return err;
  *out = v;
  return std::nullopt;
}

std::optional<RpcError> read_optional_bool(const Json& p, std::string_view name,
                                           std::optional<bool>* out) {
  const auto it = p.find(name);
  if (it == p.end() || it->is_null()) {
    out->reset();
    return std::nullopt;
  }
  if (!it->is_boolean()) return wrong_type(name, "true or false");
  *out = it->get<bool>();
  return std::nullopt;
}

std::optional<RpcError> read_key(const Json& p, std::string_view name, PublicKey* out,
                                 std::string* as_sent) {
  std::string text;
  if (auto err = read_text(p, name, &text)) return err;
  // Exactly 32 bytes must come back, because the copy below fills a fixed-size key without
  // checking bounds of its own.
  auto bytes = from_hex_exact(text, 32);
  if (!bytes) return wrong_type(name, "a public key of 64 hex digits");
  std::copy(bytes->begin(), bytes->end(), out->begin());
  // Moved last, once the digits have been decoded. The caller gets the text as the client sent it,
  // since a signed text rebuilt from re-encoded bytes could differ from what was signed.
  if (as_sent) *as_sent = std::move(text);
  return std::nullopt;
}

std::optional<RpcError> read_user(const Json& p, std::string_view name, PublicKey* out) {
  std::string text;
  if (auto err = read_text(p, name, &text)) return err;
  auto key = parse_user_key(text);
  // The parser's own reason is passed on after the member's name, because more than one form of
  // key is accepted and a fixed message could not tell which rule failed.
  if (!key) return invalid_params(std::string(name) + ": " + key.error());
  *out = *key;
  return std::nullopt;
}

std::optional<RpcError> read_space_id(const Json& p, std::string_view name, SpaceId* out) {
  std::string text;
  if (auto err = read_text(p, name, &text)) return err;
  auto id = parse_space_id(text);
  if (!id) return invalid_params(std::string(name) + ": " + id.error());
  *out = *id;
  return std::nullopt;
}

std::optional<RpcError> read_signature(const Json& p, Signature* out) {
  std::string text;
  if (auto err = read_text(p, "signature", &text)) return err;
  auto bytes = from_hex_exact(text, 64);
  if (!bytes) return wrong_type("signature", "128 hex digits");
  std::copy(bytes->begin(), bytes->end(), out->begin());
  return std::nullopt;
}

// An over-large limit is lowered, not refused: with default 50 and maximum 100, a limit of 500
// gives 100 and an absent one gives 50. A limit of 0 stays 0. Values above 2^30 are refused
// outright, so the casts to int64_t cannot overflow.
std::optional<RpcError> read_paging(const Json& p, int64_t default_limit, int64_t max_limit,
                                    int64_t* limit, int64_t* offset) {
  std::optional<uint64_t> l, o;
  if (auto err = read_optional_uint(p, "limit", 1u << 30, &l)) return err;
  if (auto err = read_optional_uint(p, "offset", 1u << 30, &o)) return err;
  *limit = std::min<int64_t>(l ? static_cast<int64_t>(*l) : default_limit, max_limit);
  *offset = o ? static_cast<int64_t>(*o) : 0;
  return std::nullopt;
}

// The prefix match is case-sensitive and is removed before decoding, so only the digits count
// towards the 32 bytes. A full id is 7 + 64 = 71 characters.
std::optional<Hash32> parse_content_id(std::string_view text, bool require_prefix) {
  constexpr std::string_view kPrefix = "sha256:";
  if (text.starts_with(kPrefix)) {
    text.remove_prefix(kPrefix.size());
  } else if (require_prefix) {
    return std::nullopt;
  }
  auto bytes = from_hex_exact(text, 32);
  if (!bytes) return std::nullopt;
  Hash32 id{};
  std::copy(bytes->begin(), bytes->end(), id.begin());
  return id;
}

std::optional<RpcError> read_content_id(const Json& p, std::string_view name, bool require_prefix,
                                        Hash32* out, std::string* as_sent) {
  std::string text;
  if (auto err = read_text(p, name, &text)) return err;
  // Tested ahead of the parse because a missing prefix has an error code of its own;
  // parse_content_id returns nullopt for every failure and could not tell the cases apart.
  if (require_prefix && !text.starts_with("sha256:")) {
    return RpcError{kBadContentId, "Invalid content id: " + std::string(name) +
                                       " must begin with sha256: followed by 64 hex digits"};
  }
  // The prefix rule is already settled here, so the parser may accept both forms.
  auto id = parse_content_id(text, false);
  if (!id) {
    return invalid_params(std::string(name) + " must be sha256: followed by 64 hex digits");
  }
  *out = *id;
  if (as_sent) *as_sent = std::move(text);
  return std::nullopt;
}

std::string content_id_text(const Hash32& id) {
  return "sha256:" + to_hex(id);
}

// Reads in a fixed order and stops at the first bad member, so the client hears of one problem at
// a time and *out may be partly filled after a refusal. Only the form is checked; time and work
// are judged by check_action_time and check_action_pow.
std::optional<RpcError> read_proof(const Json& p, size_t nonce_space_bytes, ProofFields* out) {
  // Nonces travel as JSON numbers, exact below 2^53.
  if (auto err = read_uint(p, "pow_nonce", (uint64_t{1} << 53) - 1, &out->nonce)) return err;
  uint64_t difficulty = 0;
  if (auto err = read_uint(p, "pow_difficulty", 255, &difficulty)) return err;
  // The limit of 255 above makes this narrowing lossless; without it 256 would become 0.
  out->difficulty = static_cast<uint8_t>(difficulty);
  std::string text;
  if (auto err = read_text(p, "pow_nonce_space", &text)) return err;
  auto space = from_hex_exact(text, nonce_space_bytes);
  if (!space) {
    return wrong_type("pow_nonce_space", std::to_string(nonce_space_bytes * 2) + " hex digits");
  }
  out->nonce_space = std::move(*space);
  if (auto err = read_text(p, "pow_hash", &text)) return err;
  auto hash = from_hex_exact(text, 32);
  if (!hash) return wrong_type("pow_hash", "64 hex digits");
  std::copy(hash->begin(), hash->end(), out->hash.begin());
  uint64_t ts = 0;
  // The 2^40 ceiling keeps the value well inside int64_t for the cast below.
  if (auto err = read_uint(p, "timestamp", uint64_t{1} << 40, &ts)) return err;
  out->timestamp = static_cast<int64_t>(ts);
  return std::nullopt;
}

// Both ends are inclusive. With the node clock at 10000, timestamps from 6400 (10000 - 3600) to
// 10300 (10000 + 300) pass, and 6399 or 10301 is refused.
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
  // The vector's length was chosen by whoever called read_proof, while the challenge has a fixed
  // size, so the copy must not run before this comparison.
  if (proof.nonce_space.size() != pow.nonce_space.size()) {
    return invalid_params("pow_nonce_space must be 16 hex digits");
  }
  std::copy(proof.nonce_space.begin(), proof.nonce_space.end(), pow.nonce_space.begin());
  const uint8_t floor = action_floor(node.settings, type);
  const int64_t own_time[] = {proof.timestamp};
  // An empty list falls back to the proof's own timestamp, so the loop runs at least once and
  // last_error is set when it ends. own_time must stay in this scope because the span only points
  // at it.
  if (challenge_times.empty()) challenge_times = own_time;
  std::string last_error;
  for (const int64_t t : challenge_times) {
    pow.timestamp = static_cast<uint64_t>(t);
    auto r = verify_action_pow(pow, proof.hash, floor);
    if (r) return std::nullopt;
    // The loop goes on only while the error text contains "does not match", so the wording in
    // verify_action_pow is part of this logic. Changing it there would end the search after the
    // first candidate time.
    last_error = r.error();
    // Difficulty and zero-bit failures do not depend on the time.
    if (last_error.find("does not match") == std::string::npos) break;
  }
  return RpcError{kInvalidParams, last_error};
}

Hash32 sha256_of(std::string_view text) {
  Hash32 out;
  korvalent::sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data());
  return out;
}

bool signed_text(const PublicKey& key, std::string_view text, const Signature& signature) {
  return verify_signature(key, as_bytes(text), signature);
}

RpcError invalid_signature(std::string_view what) {
  return RpcError{kInvalidParams, "invalid signature: " + std::string(what)};
}

// Sponsorship is judged at the node's current time, not the action's timestamp. The message shows
// only the first 16 hex digits of the key, which is 8 of its 32 bytes.
std::optional<RpcError> require_sponsored(Db& db, const NodeContext& node, const PublicKey& key) {
  const auto state = ledger::sponsorship_state(db, node.settings, key, node.clock.now_seconds());
  if (state.sponsored) return std::nullopt;
  return RpcError{kNotSponsored, "Identity is not sponsored: " + to_hex(key).substr(0, 16) +
                                     "... needs a sponsor before it can act"};
}

std::optional<RpcError> seal_action(Db& db, const NodeContext& node, const Signature& signature,
                                    ledger::ChainTip* tip) {
  const int64_t now = node.clock.now_seconds();
  // Remembering comes before the append, so a replay returns with no block added and *tip
  // unchanged. Both belong in one transaction: if the action is rolled back, its signature must be
  // forgotten too, or an honest retry would be refused as a replay.
  if (!ledger::remember_signature(db, signature, now)) {
    return invalid_params("this signed action was already accepted (replay)");
  }
  *tip = ledger::append_block(db, now);
  return std::nullopt;
}

void publish_block(const NodeContext& node, const ledger::ChainTip& tip) {
  OrderedJson block;
  block["height"] = tip.height;
  // A tip may carry no block time; the clock then stands in so that the event always has the
  // field.
  block["block_time"] = tip.last_block_time ? *tip.last_block_time : node.clock.now_seconds();
  block["action_count"] = 1;
  node.events.publish("block_created", block);
  OrderedJson pool;
  pool["pending_count"] = 0;
  // Sent after block_created, so listeners learn of the block before they are told the pool is
  // empty.
  node.events.publish("mempool_changed", pool);
}

}  // namespace devnode::rpc
