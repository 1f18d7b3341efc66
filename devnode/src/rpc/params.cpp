/*
 * Turns members of the JSON params object into typed values. A reader returns nullopt on success
 * and otherwise the error to send back, so a caller stops at the first refusal and uses the output
 * only after nullopt. The readers build on each other: read_text settles presence, type and NULs,
 * and the hex, key and id readers parse the text it yields. The optional readers for numbers,
 * users and space ids deal with absence first and then call the required one, so a malformed value
 * is refused rather than taken as absent.
 */
#include "rpc/params.h"

#include <algorithm>

#include "encoding.h"

namespace devnode::rpc {
namespace {

RpcError missing(std::string_view name) {
  return invalid_params(std::string(name) + " is required");
}

RpcError wrong_type(std::string_view name, std::string_view what) {
  return invalid_params(std::string(name) + " must be " + std::string(what));
}

// SQLite and the full-text index end a text at a NUL; the node takes none.
std::optional<RpcError> check_text(std::string_view name, const std::string& text) {
  // Searching for the character covers the whole std::string; a C string search would stop at the
  // very NUL it has to find.
  if (text.find('\0') != std::string::npos) {
    return invalid_params(std::string(name) + " must not contain NUL characters (U+0000)");
  }
  return std::nullopt;
}

bool absent(const Json& p, std::string_view name) {
  const auto it = p.find(name);
  return it == p.end() || it->is_null();
}

}  // namespace

// Adds the common prefix, so callers pass only the detail: missing("name") comes out as "Invalid
// params: name is required".
RpcError invalid_params(std::string detail) {
  return RpcError{kInvalidParams, "Invalid params: " + std::move(detail)};
}

RpcError space_not_found() {
  return RpcError{kContentNotFound, "Space not found"};
}

RpcError content_not_found() {
  return RpcError{kContentNotFound, "Content not found"};
}

// The output is assigned before the NUL check, so it can hold a refused text when an error comes
// back.
std::optional<RpcError> read_text(const Json& p, std::string_view name, std::string* out) {
  const auto it = p.find(name);
  if (it == p.end() || it->is_null()) return missing(name);
  if (!it->is_string()) return wrong_type(name, "a text");
  *out = it->get<std::string>();
  return check_text(name, *out);
}

// Absent or null gives nullopt, while an empty text is kept as a value; callers that treat the two
// alike must test for both.
std::optional<RpcError> read_optional_text(const Json& p, std::string_view name,
                                           std::optional<std::string>* out) {
  const auto it = p.find(name);
  if (it == p.end() || it->is_null()) {
    out->reset();
    return std::nullopt;
  }
  if (!it->is_string()) return wrong_type(name, "a text or null");
  *out = it->get<std::string>();
  return check_text(name, **out);
}

// The maximum itself is accepted. The type test comes first, so the value is fetched only from an
// unsigned number; -1, 1.5 and "5" are all refused with the same wording.
std::optional<RpcError> read_uint(const Json& p, std::string_view name, uint64_t max,
                                  uint64_t* out) {
  const auto it = p.find(name);
  if (it == p.end() || it->is_null()) return missing(name);
  // The parser keeps every non-negative whole number as unsigned.
  if (!it->is_number_unsigned() || it->get<uint64_t>() > max) {
    return wrong_type(name, "a whole number from 0 to " + std::to_string(max));
  }
  *out = it->get<uint64_t>();
  return std::nullopt;
}

std::optional<RpcError> read_optional_uint(const Json& p, std::string_view name, uint64_t max,
                                           std::optional<uint64_t>* out) {
  if (absent(p, name)) {
    out->reset();
    return std::nullopt;
  }
  // Reads into a local so that the caller's optional is set only once the value has passed.
  uint64_t v = 0;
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

// The bound lies far below the int64_t maximum, so the cast cannot turn a large input into a
// negative time.
std::optional<RpcError> read_timestamp(const Json& p, std::string_view name, int64_t* out) {
  uint64_t ts = 0;
  if (auto e = read_uint(p, name, uint64_t{1} << 40, &ts)) return e;
  *out = static_cast<int64_t>(ts);
  return std::nullopt;
}

// The size counts bytes, not digits: size 32 takes 64 digits, and the default refusal says "64 hex
// digits".
std::optional<RpcError> read_hex(const Json& p, std::string_view name, size_t size,
                                 std::vector<uint8_t>* out, std::string_view what) {
  std::string text;
  if (auto err = read_text(p, name, &text)) return err;
  auto bytes = from_hex_exact(text, size);
  if (!bytes) {
    return wrong_type(name, what.empty() ? std::to_string(size * 2) + " hex digits" : what);
  }
  *out = std::move(*bytes);
  return std::nullopt;
}

std::optional<RpcError> read_any_hex(const Json& p, std::string_view name,
                                     std::vector<uint8_t>* out) {
  std::string text;
  if (auto err = read_text(p, name, &text)) return err;
  auto bytes = from_hex(text);
  if (!bytes) return wrong_type(name, "hex (an even number of hex digits)");
  *out = std::move(*bytes);
  return std::nullopt;
}

std::optional<RpcError> read_key(const Json& p, std::string_view name, PublicKey* out,
                                 std::string* as_sent) {
  if (auto err = read_hex(p, name, out, "a public key of 64 hex digits")) return err;
  // read_hex has succeeded by now, so the member exists and is a text. A signature covers the
  // digits as the client spelled them, which the parsed bytes no longer tell.
  if (as_sent) *as_sent = p.find(name)->get<std::string>();
  return std::nullopt;
}

std::optional<RpcError> read_user(const Json& p, std::string_view name, PublicKey* out) {
  std::string text;
  if (auto err = read_text(p, name, &text)) return err;
  auto key = parse_user_key(text);
  if (!key) return invalid_params(std::string(name) + ": " + key.error());
  *out = *key;
  return std::nullopt;
}

std::optional<RpcError> read_optional_user(const Json& p, std::string_view name,
                                           std::optional<PublicKey>* out) {
  if (absent(p, name)) {
    out->reset();
    return std::nullopt;
  }
  PublicKey key{};
  if (auto err = read_user(p, name, &key)) return err;
  *out = key;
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

std::optional<RpcError> read_optional_space_id(const Json& p, std::string_view name,
                                               std::optional<SpaceId>* out) {
  if (absent(p, name)) {
    out->reset();
    return std::nullopt;
  }
  SpaceId id{};
  if (auto err = read_space_id(p, name, &id)) return err;
  *out = id;
  return std::nullopt;
}

// The length comes from the Signature array through the read_hex template, so no size is repeated
// here.
std::optional<RpcError> read_signature(const Json& p, Signature* out, std::string_view name) {
  return read_hex(p, name, out);
}

// A limit over the maximum is lowered, not refused: with a default of 50 and a maximum of 100, 500
// becomes 100 and an absent limit becomes 50. Values above 2^30 are refused before that. The
// default is capped as well.
std::optional<RpcError> read_paging(const Json& p, int64_t default_limit, int64_t max_limit,
                                    int64_t* limit, int64_t* offset) {
  std::optional<uint64_t> l, o;
  if (auto err = read_optional_uint(p, "limit", 1u << 30, &l)) return err;
  if (auto err = read_optional_uint(p, "offset", 1u << 30, &o)) return err;
  *limit = std::min<int64_t>(l ? static_cast<int64_t>(*l) : default_limit, max_limit);
  *offset = o ? static_cast<int64_t>(*o) : 0;
  return std::nullopt;
}

// Reads the fields and checks their form only. Callers still have to pass the result to
// check_action_time and check_action_pow.
std::optional<RpcError> read_proof(const Json& p, size_t nonce_space_bytes, ProofFields* out) {
  // Nonces travel as JSON numbers, exact below 2^53.
  if (auto err = read_uint(p, "pow_nonce", (uint64_t{1} << 53) - 1, &out->nonce)) return err;
  uint64_t difficulty = 0;
  // The limit of 255 makes the narrowing to uint8_t below lossless; 256 is refused instead of
  // wrapping to 0.
  if (auto err = read_uint(p, "pow_difficulty", 255, &difficulty)) return err;
  out->difficulty = static_cast<uint8_t>(difficulty);
  if (auto err = read_hex(p, "pow_nonce_space", nonce_space_bytes, &out->nonce_space)) return err;
  if (auto err = read_hex(p, "pow_hash", &out->hash)) return err;
  return read_timestamp(p, "timestamp", &out->timestamp);
}

}  // namespace devnode::rpc
