#include "korvalent/ed25519.h"

#include "fe25519.h"
#include "korvalent/sha512.h"
#include "sc25519.h"

// Points on -x^2 + y^2 = 1 + d x^2 y^2 in extended coordinates
// (x = X/Z, y = Y/Z, x y = T/Z) with the formulas of Hisil, Wong, Carter and
// Dawson ("Twisted Edwards curves revisited", 2008) for a = -1.

namespace korvalent {
namespace {

using fe::Fe;

struct Point {
  Fe X, Y, Z, T;
};

// A point prepared for addition: Y + X, Y - X, 2Z and 2dT.
struct Cached {
  Fe YpX, YmX, Z2, T2d;
};

constexpr Point kIdentity{fe::kZero, fe::kOne, fe::kOne, fe::kZero};

Cached to_cached(const Point& p) {
  return {fe::add(p.Y, p.X), fe::sub(p.Y, p.X), fe::add(p.Z, p.Z), fe::mul(p.T, fe::kD2)};
}

Point finish(const Fe& E, const Fe& F, const Fe& G, const Fe& H) {
  return {fe::mul(E, F), fe::mul(G, H), fe::mul(F, G), fe::mul(E, H)};
}

Point add(const Point& p, const Cached& q) {
  const Fe A = fe::mul(fe::sub(p.Y, p.X), q.YmX);
  const Fe B = fe::mul(fe::add(p.Y, p.X), q.YpX);
  const Fe C = fe::mul(p.T, q.T2d);
  const Fe D = fe::mul(p.Z, q.Z2);
  return finish(fe::sub(B, A), fe::sub(D, C), fe::add(D, C), fe::add(B, A));
}

Point sub(const Point& p, const Cached& q) {
  const Fe A = fe::mul(fe::sub(p.Y, p.X), q.YpX);
  const Fe B = fe::mul(fe::add(p.Y, p.X), q.YmX);
  const Fe C = fe::mul(p.T, q.T2d);
  const Fe D = fe::mul(p.Z, q.Z2);
  return finish(fe::sub(B, A), fe::add(D, C), fe::sub(D, C), fe::add(B, A));
}

// 2p. T of the result is only computed when the caller adds next; doubling
// itself never reads T.
Point dbl(const Point& p, bool with_t = true) {
  const Fe A = fe::sq(p.X);
  const Fe B = fe::sq(p.Y);
  const Fe Z2 = fe::sq(p.Z);
  const Fe C = fe::carry(fe::add(Z2, Z2));
  const Fe AB = fe::carry(fe::add(A, B));
  const Fe E = fe::sub(fe::sq(fe::add(p.X, p.Y)), AB);
  const Fe G = fe::carry(fe::sub(B, A));
  const Fe F = fe::sub(G, C);
  const Fe H = fe::neg(AB);
  Point r;
  r.X = fe::mul(E, F);
  r.Y = fe::mul(G, H);
  r.Z = fe::mul(F, G);
  r.T = with_t ? fe::mul(E, H) : fe::kZero;
  return r;
}

void encode(const Point& p, uint8_t out[32]) {
  const Fe zi = fe::invert(p.Z);
  const Fe x = fe::mul(p.X, zi);
  const Fe y = fe::mul(p.Y, zi);
  fe::tobytes(out, y);
  out[31] ^= static_cast<uint8_t>(fe::is_negative(x) << 7);
}

bool equal_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
  uint8_t acc = 0;
  for (size_t i = 0; i < n; ++i) acc |= a[i] ^ b[i];
  return acc == 0;
}

// RFC 8032 section 5.1.3.
bool decode(const uint8_t s[32], Point* out) {
  const Fe y = fe::frombytes(s);
  uint8_t canonical[32];
  fe::tobytes(canonical, y);
  uint8_t masked[32];
  for (unsigned i = 0; i < 32; ++i) masked[i] = s[i];
  masked[31] &= 0x7f;
  if (!equal_bytes(canonical, masked, 32)) return false;  // y >= p
  const unsigned x_sign = s[31] >> 7;

  const Fe y2 = fe::sq(y);
  const Fe u = fe::sub(y2, fe::kOne);
  const Fe v = fe::add(fe::mul(y2, fe::kD), fe::kOne);
  const Fe v3 = fe::mul(fe::sq(v), v);
  const Fe v7 = fe::mul(fe::sq(v3), v);
  Fe x = fe::mul(fe::mul(u, v3), fe::pow_p58(fe::mul(u, v7)));
  const Fe vx2 = fe::mul(v, fe::sq(x));
  if (!fe::is_zero(fe::sub(vx2, u))) {
    if (!fe::is_zero(fe::add(vx2, u))) return false;  // no square root
    x = fe::mul(x, fe::kSqrtM1);
  }
  if (fe::is_zero(x) && x_sign == 1) return false;
  if (fe::is_negative(x) != x_sign) x = fe::neg(x);
  out->X = x;
  out->Y = y;
  out->Z = fe::kOne;
  out->T = fe::mul(x, y);
  return true;
}

// --- fixed-base multiplication -----------------------------------------

// rows[i][j] = (j + 1) * 256^i * B, for signed radix-16 digits.
struct BaseTable {
  Cached rows[32][8];
  Cached odd[32];  // (2j + 1) * B, for verification
};

const BaseTable& base_table() {
  static const BaseTable table = [] {
    BaseTable t;
    const Point b{fe::kBaseX, fe::kBaseY, fe::kOne, fe::mul(fe::kBaseX, fe::kBaseY)};
    Point row_base = b;
    for (unsigned i = 0; i < 32; ++i) {
      const Cached step = to_cached(row_base);
      Point m = row_base;
      t.rows[i][0] = step;
      for (unsigned j = 1; j < 8; ++j) {
        m = add(m, step);
        t.rows[i][j] = to_cached(m);
      }
      for (unsigned k = 0; k < 8; ++k) row_base = dbl(row_base);
    }
    const Cached b2 = to_cached(dbl(b));
    Point m = b;
    t.odd[0] = to_cached(m);
    for (unsigned j = 1; j < 32; ++j) {
      m = add(m, b2);
      t.odd[j] = to_cached(m);
    }
    return t;
  }();
  return table;
}

unsigned equal_mask_bit(unsigned a, unsigned b) {
  const uint32_t x = a ^ b;
  return static_cast<unsigned>((x - 1) >> 31) & 1;  // 1 when x == 0 (x is small)
}

void cmov_cached(Cached* c, const Cached& d, unsigned flag) {
  fe::cmov(&c->YpX, d.YpX, flag);
  fe::cmov(&c->YmX, d.YmX, flag);
  fe::cmov(&c->Z2, d.Z2, flag);
  fe::cmov(&c->T2d, d.T2d, flag);
}

// digit * row[0] for a digit in [-8, 8], reading every entry.
Cached select(const Cached row[8], int8_t digit) {
  const unsigned negative = static_cast<uint8_t>(digit) >> 7;
  const unsigned magnitude = static_cast<unsigned>(digit) ^ (0u - negative);
  const unsigned abs_digit = (magnitude + negative) & 0xff;
  Cached r{fe::kOne, fe::kOne, fe::add(fe::kOne, fe::kOne), fe::kZero};
  for (unsigned j = 0; j < 8; ++j) cmov_cached(&r, row[j], equal_mask_bit(abs_digit, j + 1));
  const Cached minus{r.YmX, r.YpX, r.Z2, fe::neg(r.T2d)};
  cmov_cached(&r, minus, negative);
  return r;
}

// scalar * B for a scalar below 2^255.
Point mul_base(const uint8_t scalar[32]) {
  int8_t e[64];
  for (unsigned i = 0; i < 32; ++i) {
    e[2 * i] = static_cast<int8_t>(scalar[i] & 15);
    e[2 * i + 1] = static_cast<int8_t>(scalar[i] >> 4);
  }
  // Recode to digits in [-8, 8): scalar = sum e[i] 16^i.
  int8_t carry = 0;
  for (unsigned i = 0; i < 63; ++i) {
    e[i] = static_cast<int8_t>(e[i] + carry);
    carry = static_cast<int8_t>((e[i] + 8) >> 4);
    e[i] = static_cast<int8_t>(e[i] - carry * 16);
  }
  e[63] = static_cast<int8_t>(e[63] + carry);

  const BaseTable& t = base_table();
  // sum over odd digits, times 16, plus the even digits.
  Point q = kIdentity;
  for (unsigned i = 1; i < 64; i += 2) q = add(q, select(t.rows[i / 2], e[i]));
  q = dbl(q, false);
  q = dbl(q, false);
  q = dbl(q, false);
  q = dbl(q);
  for (unsigned i = 0; i < 64; i += 2) q = add(q, select(t.rows[i / 2], e[i]));
  return q;
}

// --- double-scalar multiplication for verification (variable time) ------

// Width-w non-adjacent form: odd digits below 2^(w-1) in magnitude, at least
// w - 1 zeros between two of them. naf has room for 256 + w digits.
void wnaf(const uint8_t s[32], unsigned w, int8_t* naf, unsigned naf_len) {
  auto bit = [&](unsigned pos) -> unsigned {
    return pos < 256 ? (s[pos / 8] >> (pos % 8)) & 1 : 0;
  };
  for (unsigned i = 0; i < naf_len; ++i) naf[i] = 0;
  unsigned carry = 0;
  unsigned pos = 0;
  while (pos < naf_len) {
    if (bit(pos) == carry) {  // the digit here is 0; a carry moves on unchanged
      ++pos;
      continue;
    }
    unsigned window = carry;
    for (unsigned k = 0; k < w; ++k) window += bit(pos + k) << k;
    int digit = static_cast<int>(window);
    carry = 0;
    if (window & (1u << (w - 1))) {
      digit -= 1 << w;
      carry = 1;
    }
    naf[pos] = static_cast<int8_t>(digit);
    pos += w;
  }
}

// s * B + k * P, for s and k below 2^253.
Point double_mul(const uint8_t s[32], const uint8_t k[32], const Point& p) {
  constexpr unsigned kLen = 256 + 8;
  int8_t naf_s[kLen];
  int8_t naf_k[kLen];
  wnaf(s, 7, naf_s, kLen);
  wnaf(k, 5, naf_k, kLen);

  Cached p_odd[8];  // (2j + 1) * P
  p_odd[0] = to_cached(p);
  const Cached p2 = to_cached(dbl(p));
  Point m = p;
  for (unsigned j = 1; j < 8; ++j) {
    m = add(m, p2);
    p_odd[j] = to_cached(m);
  }
  const BaseTable& t = base_table();

  int top = kLen - 1;
  while (top >= 0 && naf_s[top] == 0 && naf_k[top] == 0) --top;
  Point q = kIdentity;
  for (int i = top; i >= 0; --i) {
    const bool adds = naf_s[i] != 0 || naf_k[i] != 0;
    if (i != top) q = dbl(q, adds);
    if (naf_s[i] > 0) q = add(q, t.odd[naf_s[i] / 2]);
    if (naf_s[i] < 0) q = sub(q, t.odd[-naf_s[i] / 2]);
    if (naf_k[i] > 0) q = add(q, p_odd[naf_k[i] / 2]);
    if (naf_k[i] < 0) q = sub(q, p_odd[-naf_k[i] / 2]);
  }
  return q;
}

Point negate(const Point& p) {
  return {fe::neg(p.X), p.Y, p.Z, fe::neg(p.T)};
}

void challenge(const uint8_t r[32], const uint8_t a[32], const uint8_t* m, size_t m_len,
               uint8_t out[32]) {
  Sha512 h;
  sha512_init(&h);
  sha512_update(&h, r, 32);
  sha512_update(&h, a, 32);
  sha512_update(&h, m, m_len);
  uint8_t digest[64];
  sha512_final(&h, digest);
  sc::reduce64(digest, out);
}

void wipe(void* p, size_t n) {
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace

void ed25519_key_from_seed(const uint8_t seed[kEd25519SeedSize], Ed25519Key* key) {
  uint8_t h[64];
  sha512(seed, kEd25519SeedSize, h);
  for (unsigned i = 0; i < 32; ++i) {
    key->seed[i] = seed[i];
    key->scalar[i] = h[i];
    key->prefix[i] = h[32 + i];
  }
  key->scalar[0] &= 248;
  key->scalar[31] &= 127;
  key->scalar[31] |= 64;
  encode(mul_base(key->scalar), key->public_key);
  wipe(h, sizeof h);
}

void ed25519_sign(const Ed25519Key& key, const uint8_t* message, size_t message_len,
                  uint8_t signature[kEd25519SignatureSize]) {
  Sha512 h;
  sha512_init(&h);
  sha512_update(&h, key.prefix, 32);
  sha512_update(&h, message, message_len);
  uint8_t digest[64];
  sha512_final(&h, digest);
  uint8_t r[32];
  sc::reduce64(digest, r);
  encode(mul_base(r), signature);
  uint8_t k[32];
  challenge(signature, key.public_key, message, message_len, k);
  sc::mul_add(k, key.scalar, r, signature + 32);
  wipe(digest, sizeof digest);
  wipe(r, sizeof r);
  wipe(&h, sizeof h);
}

bool ed25519_verify(const uint8_t public_key[kEd25519PublicKeySize], const uint8_t* message,
                    size_t message_len, const uint8_t signature[kEd25519SignatureSize]) {
  const uint8_t* s = signature + 32;
  if (!sc::is_canonical(s)) return false;
  Point a;
  if (!decode(public_key, &a)) return false;
  uint8_t k[32];
  challenge(signature, public_key, message, message_len, k);
  // R' = [S]B - [k]A must encode to the R of the signature. Comparing
  // encodings also refuses an R that is not canonically encoded.
  uint8_t r_check[32];
  encode(double_mul(s, k, negate(a)), r_check);
  return equal_bytes(r_check, signature, 32);
}

void ed25519_wipe(Ed25519Key* key) {
  wipe(key, sizeof *key);
}

}  // namespace korvalent
