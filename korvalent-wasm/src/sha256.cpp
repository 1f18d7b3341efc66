/*
 * Computes SHA-256 as a stream or in one call, with compress folding each 64-byte block into eight
 * state words. A stream runs sha256_init, then sha256_update as often as needed, then
 * sha256_final, which pads and writes the digest. The context buffers just the bytes that do not
 * yet fill a block. sha256_final leaves the state used up, so a context needs sha256_init again
 * before another message. sha256_padded_block goes around the context for callers that have padded
 * a single block themselves.
 */
#include "korvalent/sha256.h"

namespace korvalent {
namespace {

// Indexed by round number. The values are part of the algorithm, so the table must stay exact to
// agree with other implementations.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
inline uint32_t rotr(uint32_t x, unsigned n) {
  return (x >> n) | (x << (32 - n));
}

inline uint32_t big_sigma0(uint32_t x) {
  return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22);
}
inline uint32_t big_sigma1(uint32_t x) {
  return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25);
}
inline uint32_t small_sigma0(uint32_t x) {
  return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3);
}
inline uint32_t small_sigma1(uint32_t x) {
  return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10);
}

// The 64 rounds are spelled out with the working variables renamed from
// round to round and the message schedule in a rolling 16-word window; with
// every index a constant, the compiler keeps all of it in registers (or
// WebAssembly locals) instead of memory.
#define KV_SHA256_ROUND(a, b, c, d, e, f, g, h, i)                                          \
  do {                                                                                      \
    if ((i) >= 16) {                                                                        \
      w[(i)&15] +=                                                                          \
          small_sigma1(w[((i)-2) & 15]) + w[((i)-7) & 15] + small_sigma0(w[((i)-15) & 15]); \
    }                                                                                       \
    const uint32_t t1 = h + big_sigma1(e) + ((e & f) ^ (~e & g)) + kRound[i] + w[(i)&15];   \
    const uint32_t t2 = big_sigma0(a) + ((a & b) ^ (a & c) ^ (b & c));                      \
    d += t1;                                                                                \
    h = t1 + t2;                                                                            \
  } while (0)

// Instead of moving eight variables after each round, each line shifts the argument names by one
// place: the h written by the first line is passed as a to the second. After eight lines the names
// are back where they began, so calls can follow one another unchanged.
#define KV_SHA256_EIGHT_ROUNDS(i)                   \
  KV_SHA256_ROUND(a, b, c, d, e, f, g, h, (i));     \
  KV_SHA256_ROUND(h, a, b, c, d, e, f, g, (i) + 1); \
  KV_SHA256_ROUND(g, h, a, b, c, d, e, f, (i) + 2); \
  KV_SHA256_ROUND(f, g, h, a, b, c, d, e, (i) + 3); \
  KV_SHA256_ROUND(e, f, g, h, a, b, c, d, (i) + 4); \
  KV_SHA256_ROUND(d, e, f, g, h, a, b, c, (i) + 5); \
  KV_SHA256_ROUND(c, d, e, f, g, h, a, b, (i) + 6); \
  KV_SHA256_ROUND(b, c, d, e, f, g, h, a, (i) + 7)

void compress(uint32_t state[8], const uint8_t block[64]) {
  // Holds the last 16 schedule words. Round 16 overwrites w[0], whose old value is the word from
  // 16 rounds back, so the += in the round macro supplies that term of the sum.
  uint32_t w[16];
  for (unsigned i = 0; i < 16; ++i) {
    // Words are big-endian whatever the host order: bytes 61 62 63 80 load as 0x61626380.
    w[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) |
           (uint32_t{block[4 * i + 2]} << 8) | uint32_t{block[4 * i + 3]};
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  KV_SHA256_EIGHT_ROUNDS(0);
  KV_SHA256_EIGHT_ROUNDS(8);
  KV_SHA256_EIGHT_ROUNDS(16);
  KV_SHA256_EIGHT_ROUNDS(24);
  KV_SHA256_EIGHT_ROUNDS(32);
  KV_SHA256_EIGHT_ROUNDS(40);
  KV_SHA256_EIGHT_ROUNDS(48);
  KV_SHA256_EIGHT_ROUNDS(56);
  // Adding the old state back chains the blocks together and keeps the rounds from simply being
  // run backwards.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#undef KV_SHA256_EIGHT_ROUNDS
#undef KV_SHA256_ROUND

constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void store_state(const uint32_t state[8], uint8_t out[kSha256Size]) {
  for (unsigned i = 0; i < 8; ++i) {
    out[4 * i] = static_cast<uint8_t>(state[i] >> 24);
    out[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
    out[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
    out[4 * i + 3] = static_cast<uint8_t>(state[i]);
  }
}

}  // namespace

void sha256_init(Sha256* ctx) {
  for (unsigned i = 0; i < 8; ++i) ctx->state[i] = kInit[i];
  ctx->total_len = 0;
  ctx->block_len = 0;
}

void sha256_update(Sha256* ctx, const uint8_t* data, size_t len) {
  // Counted before the loop uses up len; sha256_final needs the length of the whole message.
  ctx->total_len += len;
  while (len > 0) {
    // Whole blocks skip the copy, but just when nothing is buffered, since earlier bytes have to
    // be hashed first.
    if (ctx->block_len == 0 && len >= 64) {
      compress(ctx->state, data);
      data += 64;
      len -= 64;
      continue;
    }
    // With 60 bytes buffered and 10 arriving, 4 complete the block and the next pass buffers the
    // other 6.
    size_t take = 64 - ctx->block_len;
    if (take > len) take = len;
    for (size_t i = 0; i < take; ++i) ctx->block[ctx->block_len + i] = data[i];
    ctx->block_len += take;
    data += take;
    len -= take;
    // Flushing at once keeps block_len below 64 between calls, which guarantees sha256_final a
    // free byte for its marker.
    if (ctx->block_len == 64) {
      compress(ctx->state, ctx->block);
      ctx->block_len = 0;
    }
  }
}

void sha256_final(Sha256* ctx, uint8_t out[kSha256Size]) {
  const uint64_t bit_len = ctx->total_len * 8;
  ctx->block[ctx->block_len++] = 0x80;
  // The length needs the last 8 bytes. A 55-byte message fills up to 56 with the marker and fits
  // one block; a 56-byte one reaches 57 and takes a second block.
  if (ctx->block_len > 56) {
    while (ctx->block_len < 64) ctx->block[ctx->block_len++] = 0;
    compress(ctx->state, ctx->block);
    ctx->block_len = 0;
  }
  while (ctx->block_len < 56) ctx->block[ctx->block_len++] = 0;
  for (unsigned i = 0; i < 8; ++i) {
    // The bit count is stored big-endian, top byte first.
    ctx->block[56 + i] = static_cast<uint8_t>(bit_len >> (56 - 8 * i));
  }
  compress(ctx->state, ctx->block);
  store_state(ctx->state, out);
}

void sha256(const uint8_t* data, size_t len, uint8_t out[kSha256Size]) {
  Sha256 ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, data, len);
  sha256_final(&ctx, out);
}

// The second pass hashes the 32 raw digest bytes, not their hex text.
void double_sha256(const uint8_t* data, size_t len, uint8_t out[kSha256Size]) {
  uint8_t first[kSha256Size];
  sha256(data, len, first);
  sha256(first, kSha256Size, out);
}

// The block must already hold the message, the 0x80 marker, zeros and the big-endian bit length;
// nothing is checked. It starts from the initial state, so it suits messages of at most 55 bytes.
void sha256_padded_block(const uint8_t block[64], uint8_t out[kSha256Size]) {
  uint32_t state[8];
  for (unsigned i = 0; i < 8; ++i) state[i] = kInit[i];
  compress(state, block);
  store_state(state, out);
}

}  // namespace korvalent
