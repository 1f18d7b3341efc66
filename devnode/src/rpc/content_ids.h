// Content ids as the clients write them: "sha256:" + 64 hex digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rpc/params.h"

namespace devnode::rpc {

// With `require_prefix` false the bare digits are accepted too.
std::optional<Hash32> parse_content_id(std::string_view text, bool require_prefix);
// Reads a content id member: -32006 for a missing prefix where it is
// required, -32602 for anything else malformed.
std::optional<RpcError> read_content_id(const Json& p, std::string_view name, bool require_prefix,
                                        Hash32* out, std::string* as_sent = nullptr);
std::string content_id_text(const Hash32& id);

// SHA-256 of the UTF-8 text.
Hash32 sha256_of(std::string_view text);

}  // namespace devnode::rpc
