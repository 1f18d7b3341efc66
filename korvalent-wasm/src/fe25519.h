// Arithmetic in GF(2^255 - 19) for Ed25519: ten signed limbs of alternately
// 26 and 25 bits (limb i weighs 2^ceil(25.5 i)). Internal to the library.
//
// Bounds: a "carried" element (the result of mul, sq, carry, frombytes) has
// limbs of magnitude below 2^26; the sum or difference of two carried
// elements stays below 2^27, which is what mul and sq accept (the largest
// product sum is then 267 * 2^54 < 2^63). Anything built from more than two
// carried terms must pass through carry() before it is multiplied.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace korvalent::fe {

struct Fe {
  int32_t v[10];
};

inline constexpr unsigned kBits[10] = {26, 25, 26, 25, 26, 25, 26, 25, 26, 25};

inline constexpr Fe kZero{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr Fe kOne{{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
// d = -121665 / 121666, 2d, sqrt(-1) and the base point's coordinates.
inline constexpr Fe kD{{56195235, 13857412, 51736253, 6949390, 114729, 24766616, 60832955, 30306712,
                        48412415, 21499315}};
inline constexpr Fe kD2{{45281625, 27714825, 36363642, 13898781, 229458, 15978800, 54557047,
                         27058993, 29715967, 9444199}};
inline constexpr Fe kSqrtM1{{34513072, 25610706, 9377949, 3500415, 12389472, 33281959, 41962654,
                             31548777, 326685, 11406482}};
inline constexpr Fe kBaseX{{52811034, 25909283, 16144682, 17082669, 27570973, 30858332, 40966398,
                            8378388, 20764389, 8758491}};
inline constexpr Fe kBaseY{{40265304, 26843545, 13421772, 20132659, 26843545, 6710886, 53687091,
                            13421772, 40265318, 26843545}};

// One carry pass over 64-bit accumulators, run as two interleaved chains
// (limbs 0 to 5 and 4 to 9 and on to 0) so that they overlap. The carry out
// of the top limb re-enters limb 0 multiplied by 19 (2^255 = 19 mod p).
// Afterwards every limb lies in [0, 2^bits), except limbs 1 and 5, which may
// be off by a small carry either way.
inline void carry_wide(int64_t h[10], Fe* out) {
  constexpr int64_t kMask26 = (int64_t{1} << 26) - 1;
  constexpr int64_t kMask25 = (int64_t{1} << 25) - 1;
  int64_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4];
  int64_t h5 = h[5], h6 = h[6], h7 = h[7], h8 = h[8], h9 = h[9];
  int64_t c;
  c = h0 >> 26;
  h1 += c;
  h0 &= kMask26;
  c = h4 >> 26;
  h5 += c;
  h4 &= kMask26;
  c = h1 >> 25;
  h2 += c;
  h1 &= kMask25;
  c = h5 >> 25;
  h6 += c;
  h5 &= kMask25;
  c = h2 >> 26;
  h3 += c;
  h2 &= kMask26;
  c = h6 >> 26;
  h7 += c;
  h6 &= kMask26;
  c = h3 >> 25;
  h4 += c;
  h3 &= kMask25;
  c = h7 >> 25;
  h8 += c;
  h7 &= kMask25;
  c = h4 >> 26;
  h5 += c;
  h4 &= kMask26;
  c = h8 >> 26;
  h9 += c;
  h8 &= kMask26;
  c = h9 >> 25;
  h0 += 19 * c;
  h9 &= kMask25;
  c = h0 >> 26;
  h1 += c;
  h0 &= kMask26;
  out->v[0] = static_cast<int32_t>(h0);
  out->v[1] = static_cast<int32_t>(h1);
  out->v[2] = static_cast<int32_t>(h2);
  out->v[3] = static_cast<int32_t>(h3);
  out->v[4] = static_cast<int32_t>(h4);
  out->v[5] = static_cast<int32_t>(h5);
  out->v[6] = static_cast<int32_t>(h6);
  out->v[7] = static_cast<int32_t>(h7);
  out->v[8] = static_cast<int32_t>(h8);
  out->v[9] = static_cast<int32_t>(h9);
}

inline Fe carry(const Fe& f) {
  int64_t h[10];
  for (unsigned i = 0; i < 10; ++i) h[i] = f.v[i];
  Fe out;
  carry_wide(h, &out);
  return out;
}

inline Fe add(const Fe& f, const Fe& g) {
  Fe h;
  for (unsigned i = 0; i < 10; ++i) h.v[i] = f.v[i] + g.v[i];
  return h;
}

inline Fe sub(const Fe& f, const Fe& g) {
  Fe h;
  for (unsigned i = 0; i < 10; ++i) h.v[i] = f.v[i] - g.v[i];
  return h;
}

inline Fe neg(const Fe& f) {
  Fe h;
  for (unsigned i = 0; i < 10; ++i) h.v[i] = -f.v[i];
  return h;
}

inline Fe mul(const Fe& f, const Fe& g) {
  const int64_t f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
  const int64_t f5 = f.v[5], f6 = f.v[6], f7 = f.v[7], f8 = f.v[8], f9 = f.v[9];
  const int64_t g0 = g.v[0], g1 = g.v[1], g2 = g.v[2], g3 = g.v[3], g4 = g.v[4];
  const int64_t g5 = g.v[5], g6 = g.v[6], g7 = g.v[7], g8 = g.v[8], g9 = g.v[9];
  // Odd limbs sit half a bit below their nominal weight, so the product of
  // two odd limbs counts twice.
  const int64_t f1_2 = 2 * f1, f3_2 = 2 * f3, f5_2 = 2 * f5, f7_2 = 2 * f7, f9_2 = 2 * f9;
  const int64_t g1_19 = 19 * g1, g2_19 = 19 * g2, g3_19 = 19 * g3, g4_19 = 19 * g4;
  const int64_t g5_19 = 19 * g5, g6_19 = 19 * g6, g7_19 = 19 * g7, g8_19 = 19 * g8;
  const int64_t g9_19 = 19 * g9;
  int64_t h[10];
  h[0] = f0 * g0 + f1_2 * g9_19 + f2 * g8_19 + f3_2 * g7_19 + f4 * g6_19 + f5_2 * g5_19 +
         f6 * g4_19 + f7_2 * g3_19 + f8 * g2_19 + f9_2 * g1_19;
  h[1] = f0 * g1 + f1 * g0 + f2 * g9_19 + f3 * g8_19 + f4 * g7_19 + f5 * g6_19 + f6 * g5_19 +
         f7 * g4_19 + f8 * g3_19 + f9 * g2_19;
  h[2] = f0 * g2 + f1_2 * g1 + f2 * g0 + f3_2 * g9_19 + f4 * g8_19 + f5_2 * g7_19 + f6 * g6_19 +
         f7_2 * g5_19 + f8 * g4_19 + f9_2 * g3_19;
  h[3] = f0 * g3 + f1 * g2 + f2 * g1 + f3 * g0 + f4 * g9_19 + f5 * g8_19 + f6 * g7_19 + f7 * g6_19 +
         f8 * g5_19 + f9 * g4_19;
  h[4] = f0 * g4 + f1_2 * g3 + f2 * g2 + f3_2 * g1 + f4 * g0 + f5_2 * g9_19 + f6 * g8_19 +
         f7_2 * g7_19 + f8 * g6_19 + f9_2 * g5_19;
  h[5] = f0 * g5 + f1 * g4 + f2 * g3 + f3 * g2 + f4 * g1 + f5 * g0 + f6 * g9_19 + f7 * g8_19 +
         f8 * g7_19 + f9 * g6_19;
  h[6] = f0 * g6 + f1_2 * g5 + f2 * g4 + f3_2 * g3 + f4 * g2 + f5_2 * g1 + f6 * g0 + f7_2 * g9_19 +
         f8 * g8_19 + f9_2 * g7_19;
  h[7] = f0 * g7 + f1 * g6 + f2 * g5 + f3 * g4 + f4 * g3 + f5 * g2 + f6 * g1 + f7 * g0 +
         f8 * g9_19 + f9 * g8_19;
  h[8] = f0 * g8 + f1_2 * g7 + f2 * g6 + f3_2 * g5 + f4 * g4 + f5_2 * g3 + f6 * g2 + f7_2 * g1 +
         f8 * g0 + f9_2 * g9_19;
  h[9] = f0 * g9 + f1 * g8 + f2 * g7 + f3 * g6 + f4 * g5 + f5 * g4 + f6 * g3 + f7 * g2 + f8 * g1 +
         f9 * g0;
  Fe out;
  carry_wide(h, &out);
  return out;
}

inline Fe sq(const Fe& f) {
  const int64_t f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
  const int64_t f5 = f.v[5], f6 = f.v[6], f7 = f.v[7], f8 = f.v[8], f9 = f.v[9];
  const int64_t f0_2 = 2 * f0, f1_2 = 2 * f1, f2_2 = 2 * f2, f3_2 = 2 * f3, f4_2 = 2 * f4;
  const int64_t f5_2 = 2 * f5, f6_2 = 2 * f6, f7_2 = 2 * f7, f8_2 = 2 * f8, f9_2 = 2 * f9;
  const int64_t f1_4 = 4 * f1, f3_4 = 4 * f3, f5_4 = 4 * f5, f7_4 = 4 * f7;
  const int64_t f5_19 = 19 * f5, f6_19 = 19 * f6, f7_19 = 19 * f7, f8_19 = 19 * f8;
  const int64_t f9_19 = 19 * f9;
  int64_t h[10];
  h[0] = f0 * f0 + f1_4 * f9_19 + f2_2 * f8_19 + f3_4 * f7_19 + f4_2 * f6_19 + f5_2 * f5_19;
  h[1] = f0_2 * f1 + f2_2 * f9_19 + f3_2 * f8_19 + f4_2 * f7_19 + f5_2 * f6_19;
  h[2] = f0_2 * f2 + f1_2 * f1 + f3_4 * f9_19 + f4_2 * f8_19 + f5_4 * f7_19 + f6 * f6_19;
  h[3] = f0_2 * f3 + f1_2 * f2 + f4_2 * f9_19 + f5_2 * f8_19 + f6_2 * f7_19;
  h[4] = f0_2 * f4 + f1_4 * f3 + f2 * f2 + f5_4 * f9_19 + f6_2 * f8_19 + f7_2 * f7_19;
  h[5] = f0_2 * f5 + f1_2 * f4 + f2_2 * f3 + f6_2 * f9_19 + f7_2 * f8_19;
  h[6] = f0_2 * f6 + f1_4 * f5 + f2_2 * f4 + f3_2 * f3 + f7_4 * f9_19 + f8 * f8_19;
  h[7] = f0_2 * f7 + f1_2 * f6 + f2_2 * f5 + f3_2 * f4 + f8_2 * f9_19;
  h[8] = f0_2 * f8 + f1_4 * f7 + f2_2 * f6 + f3_4 * f5 + f4 * f4 + f9_2 * f9_19;
  h[9] = f0_2 * f9 + f1_2 * f8 + f2_2 * f7 + f3_2 * f6 + f4_2 * f5;
  Fe out;
  carry_wide(h, &out);
  return out;
}

inline Fe sq_times(Fe f, unsigned n) {
  for (unsigned i = 0; i < n; ++i) f = sq(f);
  return f;
}

// f^(2^250 - 1) and f^11, the common trunk of inversion and square roots.
inline void pow_2_250_minus_1(const Fe& f, Fe* t250, Fe* f11) {
  const Fe f2 = sq(f);
  const Fe f9 = mul(sq_times(f2, 2), f);
  *f11 = mul(f9, f2);
  const Fe t5 = mul(sq(*f11), f9);             // 2^5 - 1
  const Fe t10 = mul(sq_times(t5, 5), t5);     // 2^10 - 1
  const Fe t20 = mul(sq_times(t10, 10), t10);  // 2^20 - 1
  const Fe t40 = mul(sq_times(t20, 20), t20);  // 2^40 - 1
  const Fe t50 = mul(sq_times(t40, 10), t10);  // 2^50 - 1
  const Fe t100 = mul(sq_times(t50, 50), t50);
  const Fe t200 = mul(sq_times(t100, 100), t100);
  *t250 = mul(sq_times(t200, 50), t50);
}

// f^(p - 2) = 1 / f (0 for 0).
inline Fe invert(const Fe& f) {
  Fe t250, f11;
  pow_2_250_minus_1(f, &t250, &f11);
  return mul(sq_times(t250, 5), f11);  // (2^250 - 1) * 32 + 11 = p - 2
}

// f^((p - 5) / 8) = f^(2^252 - 3), the core of the square root.
inline Fe pow_p58(const Fe& f) {
  Fe t250, f11;
  pow_2_250_minus_1(f, &t250, &f11);
  return mul(sq_times(t250, 2), f);
}

// Little-endian 255-bit value; bit 255 is ignored.
inline Fe frombytes(const uint8_t s[32]) {
  int64_t h[10];
  unsigned pos = 0;
  for (unsigned i = 0; i < 10; ++i) {
    uint64_t acc = 0;
    const unsigned first = pos / 8;
    for (unsigned b = 0; b < 5 && first + b < 32; ++b) acc |= uint64_t{s[first + b]} << (8 * b);
    acc >>= pos % 8;
    h[i] = static_cast<int64_t>(acc & ((uint64_t{1} << kBits[i]) - 1));
    pos += kBits[i];
  }
  Fe out;
  for (unsigned i = 0; i < 10; ++i) out.v[i] = static_cast<int32_t>(h[i]);
  return out;
}

// The canonical encoding, in [0, p).
inline void tobytes(uint8_t s[32], const Fe& f) {
  // First carry: limbs become non-negative except that limbs 1 and 5 may be
  // off by a little. Adding 2p (limb-wise) makes every limb positive, and a
  // second carry leaves a non-negative value well below 2p.
  Fe g = carry(f);
  constexpr int32_t kTwoP[10] = {2 * (67108864 - 19), 2 * 33554431, 2 * 67108863, 2 * 33554431,
                                 2 * 67108863,        2 * 33554431, 2 * 67108863, 2 * 33554431,
                                 2 * 67108863,        2 * 33554431};
  for (unsigned i = 0; i < 10; ++i) g.v[i] += kTwoP[i];
  g = carry(g);
  // q = 1 exactly when the value is at least p, i.e. when value + 19
  // reaches 2^255.
  int64_t q = (int64_t{g.v[0]} + 19) >> 26;
  for (unsigned i = 1; i < 10; ++i) q = (g.v[i] + q) >> kBits[i];
  int64_t h[10];
  for (unsigned i = 0; i < 10; ++i) h[i] = g.v[i];
  h[0] += 19 * q;
  for (unsigned i = 0; i < 9; ++i) {
    const int64_t c = h[i] >> kBits[i];
    h[i] -= c * (int64_t{1} << kBits[i]);
    h[i + 1] += c;
  }
  h[9] &= (int64_t{1} << 25) - 1;  // drops q * 2^255
  for (unsigned i = 0; i < 32; ++i) s[i] = 0;
  unsigned pos = 0;
  for (unsigned i = 0; i < 10; ++i) {
    uint64_t v = static_cast<uint64_t>(h[i]) << (pos % 8);
    for (unsigned b = pos / 8; b < 32 && b < pos / 8 + 5; ++b) {
      s[b] |= static_cast<uint8_t>(v);
      v >>= 8;
    }
    pos += kBits[i];
  }
}

inline bool is_zero(const Fe& f) {
  uint8_t s[32];
  tobytes(s, f);
  uint8_t acc = 0;
  for (unsigned i = 0; i < 32; ++i) acc |= s[i];
  return acc == 0;
}

// The low bit of the canonical value: the "sign" of x in point encodings.
inline unsigned is_negative(const Fe& f) {
  uint8_t s[32];
  tobytes(s, f);
  return s[0] & 1;
}

// f = g when flag is 1, unchanged when 0, without branching on flag.
inline void cmov(Fe* f, const Fe& g, unsigned flag) {
  const int32_t mask = -static_cast<int32_t>(flag);
  for (unsigned i = 0; i < 10; ++i) f->v[i] ^= (f->v[i] ^ g.v[i]) & mask;
}

}  // namespace korvalent::fe
