#include "sc25519.h"

// Barrett reduction (Handbook of Applied Cryptography 14.42) in base 2^32
// with k = 8 limbs. Every step runs the same way whatever the values, so the
// secret scalars of signing leave no trace in the timing.

namespace korvalent::sc {
namespace {

constexpr uint32_t kL[8] = {0x5cf5d3ed, 0x5812631a, 0xa2f79cd6, 0x14def9de,
                            0x00000000, 0x00000000, 0x00000000, 0x10000000};
// floor(2^512 / L)
constexpr uint32_t kMu[9] = {0x0a2c131b, 0xed9ce5a3, 0x086329a7, 0x2106215d, 0xffffffeb,
                             0xffffffff, 0xffffffff, 0xffffffff, 0x0000000f};

void load(const uint8_t* in, unsigned limbs, uint32_t* out) {
  for (unsigned i = 0; i < limbs; ++i) {
    out[i] = uint32_t{in[4 * i]} | (uint32_t{in[4 * i + 1]} << 8) |
             (uint32_t{in[4 * i + 2]} << 16) | (uint32_t{in[4 * i + 3]} << 24);
  }
}

void store(const uint32_t* in, unsigned limbs, uint8_t* out) {
  for (unsigned i = 0; i < limbs; ++i) {
    for (unsigned b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(in[i] >> (8 * b));
  }
}

// out[0 .. na + nb) = a * b
void mul_full(const uint32_t* a, unsigned na, const uint32_t* b, unsigned nb, uint32_t* out) {
  for (unsigned i = 0; i < na + nb; ++i) out[i] = 0;
  for (unsigned i = 0; i < na; ++i) {
    uint64_t carry = 0;
    for (unsigned j = 0; j < nb; ++j) {
      const uint64_t t = uint64_t{a[i]} * b[j] + out[i + j] + carry;
      out[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    out[i + nb] = static_cast<uint32_t>(carry);
  }
}

// r -= L when r >= L (r has 9 limbs).
void subtract_l_if_above(uint32_t r[9]) {
  uint32_t t[9];
  uint64_t borrow = 0;
  for (unsigned i = 0; i < 9; ++i) {
    const uint64_t li = i < 8 ? kL[i] : 0;
    const uint64_t d = uint64_t{r[i]} - li - borrow;
    t[i] = static_cast<uint32_t>(d);
    borrow = (d >> 63) & 1;
  }
  // borrow == 0 means r >= L: take t.
  const uint32_t keep_t = static_cast<uint32_t>(borrow) - 1;
  for (unsigned i = 0; i < 9; ++i) r[i] = (t[i] & keep_t) | (r[i] & ~keep_t);
}

void reduce_limbs(const uint32_t x[16], uint8_t out[32]) {
  // q1 = floor(x / b^7), q3 = floor(q1 * mu / b^9)
  uint32_t q2[18];
  mul_full(x + 7, 9, kMu, 9, q2);
  const uint32_t* q3 = q2 + 9;
  // r = (x mod b^9) - (q3 * L mod b^9), taken mod b^9
  uint32_t ql[17];
  mul_full(q3, 9, kL, 8, ql);
  uint32_t r[9];
  uint64_t borrow = 0;
  for (unsigned i = 0; i < 9; ++i) {
    const uint64_t d = uint64_t{x[i]} - ql[i] - borrow;
    r[i] = static_cast<uint32_t>(d);
    borrow = (d >> 63) & 1;
  }
  // Now r < 3L.
  subtract_l_if_above(r);
  subtract_l_if_above(r);
  store(r, 8, out);
}

}  // namespace

void reduce64(const uint8_t in[64], uint8_t out[32]) {
  uint32_t x[16];
  load(in, 16, x);
  reduce_limbs(x, out);
}

void mul_add(const uint8_t a[32], const uint8_t b[32], const uint8_t c[32], uint8_t out[32]) {
  uint32_t al[8], bl[8], cl[8], x[16];
  load(a, 8, al);
  load(b, 8, bl);
  load(c, 8, cl);
  mul_full(al, 8, bl, 8, x);
  uint64_t carry = 0;
  for (unsigned i = 0; i < 16; ++i) {
    const uint64_t t = uint64_t{x[i]} + (i < 8 ? cl[i] : 0) + carry;
    x[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  reduce_limbs(x, out);
}

bool is_canonical(const uint8_t s[32]) {
  uint32_t v[8];
  load(s, 8, v);
  for (int i = 7; i >= 0; --i) {
    if (v[i] < kL[i]) return true;
    if (v[i] > kL[i]) return false;
  }
  return false;  // equal to L
}

}  // namespace korvalent::sc
