// SHA-512 (FIPS 180-4), the hash inside Ed25519; no standard library, so it
// builds natively and for WebAssembly alike.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace korvalent {

inline constexpr size_t kSha512Size = 64;

struct Sha512 {
  uint64_t state[8];
  uint64_t total_len;  // bytes fed so far
  uint8_t block[128];
  size_t block_len;
};

void sha512_init(Sha512* ctx);
void sha512_update(Sha512* ctx, const uint8_t* data, size_t len);
void sha512_final(Sha512* ctx, uint8_t out[kSha512Size]);

// One-shot digest.
void sha512(const uint8_t* data, size_t len, uint8_t out[kSha512Size]);

}  // namespace korvalent
