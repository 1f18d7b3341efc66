// Account addresses: Bech32m with the prefix "vx" over a version byte 0 and
// the 32-byte Ed25519 public key ("vx1q..." , 62 characters).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "korvalent/text_buffer.h"

namespace korvalent {

inline constexpr char kAddressPrefix[] = "vx";
inline constexpr uint8_t kAddressVersion = 0;
inline constexpr size_t kAddressLength = 62;

// Writes the 62 characters and a NUL.
void encode_address(const uint8_t public_key[32], char out[kAddressLength + 1]);

// Checks, in this order: a valid Bech32 or Bech32m checksum, the prefix, a
// non-empty payload, version 0, a 33-byte payload. On failure returns false
// and sets `error` to "Invalid address: " and the reason.
bool decode_address(const char* text, size_t text_len, uint8_t public_key[32], TextBuffer* error);

}  // namespace korvalent
