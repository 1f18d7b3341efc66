// Arithmetic modulo the group order L = 2^252 + 27742317777372353535851937790883648493
// for Ed25519 scalars (32-byte little-endian values). Internal to the library.
#pragma once

#include <stdint.h>

namespace korvalent::sc {

// out = in mod L for a 64-byte value (a SHA-512 digest).
void reduce64(const uint8_t in[64], uint8_t out[32]);

// out = (a * b + c) mod L; a, b, c below 2^256 with a * b + c below 2^512.
void mul_add(const uint8_t a[32], const uint8_t b[32], const uint8_t c[32], uint8_t out[32]);

// Whether s < L, the canonical form a signature's S must have.
bool is_canonical(const uint8_t s[32]);

}  // namespace korvalent::sc
