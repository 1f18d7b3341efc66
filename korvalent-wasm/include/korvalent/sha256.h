// SHA-256 (FIPS 180-4) without the standard library, so that the same code
// builds natively and for WebAssembly.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace korvalent {

inline constexpr size_t kSha256Size = 32;

struct Sha256 {
  uint32_t state[8];
  uint64_t total_len;  // bytes fed so far
  uint8_t block[64];
  size_t block_len;
};

void sha256_init(Sha256* ctx);
void sha256_update(Sha256* ctx, const uint8_t* data, size_t len);
void sha256_final(Sha256* ctx, uint8_t out[kSha256Size]);

// One-shot digest.
void sha256(const uint8_t* data, size_t len, uint8_t out[kSha256Size]);

// SHA-256 of the SHA-256 of the data.
void double_sha256(const uint8_t* data, size_t len, uint8_t out[kSha256Size]);

// Digest of a message of at most 55 bytes that the caller has already padded
// into one 64-byte block (0x80, zeros, big-endian bit length). Proof-of-work
// loops rewrite a field of the block in place and pay one compression per
// attempt.
void sha256_padded_block(const uint8_t block[64], uint8_t out[kSha256Size]);

}  // namespace korvalent
