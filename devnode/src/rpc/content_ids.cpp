/*
 * Converts content ids between their text form and 32 raw bytes, and hashes text with SHA-256.
 * Reading an id from request params builds on the plain parser and adds an error code that tells a
 * missing prefix from bad digits.
 */
#include "rpc/content_ids.h"

#include <algorithm>

#include "encoding.h"
#include "korvalent/sha256.h"

namespace devnode::rpc {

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
  // Tested before parsing, because the parser gives the same empty result for a missing prefix and
  // for bad digits. The prefix is settled here, so the call below need not require it.
  if (require_prefix && !text.starts_with("sha256:")) {
    return RpcError{kBadContentId, "Invalid content id: " + std::string(name) +
                                       " must begin with sha256: followed by 64 hex digits"};
  }
  auto id = parse_content_id(text, false);
  if (!id) {
    return invalid_params(std::string(name) + " must be sha256: followed by 64 hex digits");
  }
  *out = *id;
  // Hands back the caller's own spelling, with or without the prefix; text is not used after the
  // move.
  if (as_sent) *as_sent = std::move(text);
  return std::nullopt;
}

std::string content_id_text(const Hash32& id) {
  return "sha256:" + to_hex(id);
}

Hash32 sha256_of(std::string_view text) {
  Hash32 out;
  korvalent::sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data());
  return out;
}

}  // namespace devnode::rpc
