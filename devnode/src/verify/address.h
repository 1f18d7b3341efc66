// Account addresses ("vx1...", Bech32m over a zero byte and the 32-byte key)
// and space ids (16 bytes, as 32 hex digits or the node's "sp1..." form).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "webframe/result.h"

namespace devnode {

using PublicKey = std::array<uint8_t, 32>;
using SpaceId = std::array<uint8_t, 16>;

std::string encode_address(const PublicKey& key);
// Error texts follow the client core: "Invalid address: " + detail.
webframe::Result<PublicKey> decode_address(std::string_view address);

std::string encode_space_id(const SpaceId& id);
// Accepts 32 hex digits or Bech32m with the prefix "sp" over 16 bytes.
webframe::Result<SpaceId> parse_space_id(std::string_view text);

// A user given as 64 hex digits or as a "vx1" address.
webframe::Result<PublicKey> parse_user_key(std::string_view text);

}  // namespace devnode
