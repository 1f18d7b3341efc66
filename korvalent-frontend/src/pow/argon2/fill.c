// Argon2 (v1.3) memory filling over 1 KiB blocks for Argon2id. Either the
// caller writes the first two blocks of each lane and finishes with H'
// ("fill"), or the module does the whole hash from H0's input ("hash"), so
// that an attempt allocates nothing and runs no BLAKE2b in JavaScript.
#include <stdint.h>
#include <string.h>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

// 128 words of 8 bytes make the 1024 bytes of a block, so sizeof(block) is the unit of the memory
// size throughout.
#define QWORDS 128
typedef struct { uint64_t v[QWORDS]; } block;

// Set once by buffer(), so buffer() has to succeed before fill() is called. hash() does this
// itself.
static block *mem;
// Static so that the pointer fill() returns stays valid after it returns. The next fill()
// overwrites it.
static block final_block;

static inline uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

#ifdef __wasm_simd128__
// Computes x + y + 2 * lo32(x) * lo32(y) in both 64-bit lanes, modulo 2^64. The shuffle packs the
// two low halves side by side because extmul_low reads the first two 32-bit lanes.
static inline v128_t fbla(v128_t x, v128_t y) {
  v128_t p = wasm_u64x2_extmul_low_u32x4(wasm_i32x4_shuffle(x, x, 0, 2, 0, 2), wasm_i32x4_shuffle(y, y, 0, 2, 0, 2));
  return wasm_i64x2_add(wasm_i64x2_add(x, y), wasm_i64x2_add(p, p));
}
// Right rotations by a multiple of 8 bits are mere byte moves, so R32, R24 and R16 are shuffles. A
// rotation by 63 equals one to the left: x + x shifts up, and x >> 63 brings the top bit back to
// bit 0.
#define R32(x) wasm_i32x4_shuffle(x, x, 1, 0, 3, 2)
#define R24(x) wasm_i8x16_shuffle(x, x, 3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10)
#define R16(x) wasm_i8x16_shuffle(x, x, 2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9)
#define R63(x) wasm_v128_xor(wasm_u64x2_shr(x, 63), wasm_i64x2_add(x, x))
// Half of G on four columns at once, two per vector. Running it with rotations 32/24 and then
// 16/63 gives the whole G.
#define HALF(A0, A1, B0, B1, C0, C1, D0, D1, RA, RB) \
  A0 = fbla(A0, B0); A1 = fbla(A1, B1); D0 = RA(wasm_v128_xor(D0, A0)); D1 = RA(wasm_v128_xor(D1, A1)); \
  C0 = fbla(C0, D0); C1 = fbla(C1, D1); B0 = RB(wasm_v128_xor(B0, C0)); B1 = RB(wasm_v128_xor(B1, C1));
// One BLAKE2 round without message words on 16 words held in eight vectors. The indices let
// permute() use it for rows and columns alike.
static inline void round8(v128_t *s, int a0, int a1, int b0, int b1, int c0, int c1, int d0, int d1) {
  v128_t A0 = s[a0], A1 = s[a1], B0 = s[b0], B1 = s[b1], C0 = s[c0], C1 = s[c1], D0 = s[d0], D1 = s[d1], t;
  HALF(A0, A1, B0, B1, C0, C1, D0, D1, R32, R24)
  HALF(A0, A1, B0, B1, C0, C1, D0, D1, R16, R63)
  t = wasm_i64x2_shuffle(B0, B1, 1, 2); B1 = wasm_i64x2_shuffle(B1, B0, 1, 2); B0 = t;
  // Lines up the diagonals as columns: the b words turn by one place, c by two, d by three. B0, B1
  // go from (4,5)(6,7) to (5,6)(7,4), so that word 0 now meets words 5, 10 and 15.
  t = C0; C0 = C1; C1 = t;
  t = wasm_i64x2_shuffle(D1, D0, 1, 2); D1 = wasm_i64x2_shuffle(D0, D1, 1, 2); D0 = t;
  HALF(A0, A1, B0, B1, C0, C1, D0, D1, R32, R24)
  HALF(A0, A1, B0, B1, C0, C1, D0, D1, R16, R63)
  t = wasm_i64x2_shuffle(B1, B0, 1, 2); B1 = wasm_i64x2_shuffle(B0, B1, 1, 2); B0 = t;
  // Turns the words back to their own places, since the stores below expect column order.
  t = C0; C0 = C1; C1 = t;
  t = wasm_i64x2_shuffle(D0, D1, 1, 2); D1 = wasm_i64x2_shuffle(D1, D0, 1, 2); D0 = t;
  s[a0] = A0; s[a1] = A1; s[b0] = B0; s[b1] = B1; s[c0] = C0; s[c1] = C1; s[d0] = D0; s[d1] = D1;
}
static void permute(block *b) {
  v128_t *s = (v128_t *)b->v;
  // A vector holds two words, so eight neighbouring vectors are one row of 16 words.
  for (int i = 0; i < 8; i++) round8(s, 8 * i, 8 * i + 1, 8 * i + 2, 8 * i + 3, 8 * i + 4, 8 * i + 5, 8 * i + 6, 8 * i + 7);
  // Columns are two words wide: vector i and every eighth one after it, the same words as the
  // second loop of the scalar version.
  for (int i = 0; i < 8; i++) round8(s, i, i + 8, i + 16, i + 24, i + 32, i + 40, i + 48, i + 56);
}
#else
static inline uint64_t fbla(uint64_t x, uint64_t y) { return x + y + 2 * (uint64_t)(uint32_t)x * (uint32_t)y; }
#define G(a, b, c, d) \
  a = fbla(a, b); d = rotr(d ^ a, 32); c = fbla(c, d); b = rotr(b ^ c, 24); \
  a = fbla(a, b); d = rotr(d ^ a, 16); c = fbla(c, d); b = rotr(b ^ c, 63);
#define ROUND(v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15) \
  G(v0, v4, v8, v12) G(v1, v5, v9, v13) G(v2, v6, v10, v14) G(v3, v7, v11, v15) \
  G(v0, v5, v10, v15) G(v1, v6, v11, v12) G(v2, v7, v8, v13) G(v3, v4, v9, v14)
static void permute(block *b) {
  uint64_t *v = b->v;
  for (int i = 0; i < 8; i++) {
    ROUND(v[16 * i], v[16 * i + 1], v[16 * i + 2], v[16 * i + 3], v[16 * i + 4], v[16 * i + 5], v[16 * i + 6], v[16 * i + 7],
          v[16 * i + 8], v[16 * i + 9], v[16 * i + 10], v[16 * i + 11], v[16 * i + 12], v[16 * i + 13], v[16 * i + 14], v[16 * i + 15])
  }
  // For i = 1 this takes words 2, 3, 18, 19, 34, 35 and so on up to 114, 115.
  for (int i = 0; i < 8; i++) {
    ROUND(v[2 * i], v[2 * i + 1], v[2 * i + 16], v[2 * i + 17], v[2 * i + 32], v[2 * i + 33], v[2 * i + 48], v[2 * i + 49],
          v[2 * i + 64], v[2 * i + 65], v[2 * i + 80], v[2 * i + 81], v[2 * i + 96], v[2 * i + 97], v[2 * i + 112], v[2 * i + 113])
  }
}
#endif

// Compresses prev and ref into next. The XOR of the inputs is kept in tmp and added again after
// the permutation. next is written last, so it may be the same block as ref, which
// next_addresses() relies on; with_xor also needs its old content until then.
static void fill_block(const block *prev, const block *ref, block *next, int with_xor) {
  block r, tmp;
  for (int i = 0; i < QWORDS; i++) r.v[i] = ref->v[i] ^ prev->v[i];
  tmp = r;
  if (with_xor) for (int i = 0; i < QWORDS; i++) tmp.v[i] ^= next->v[i];
  permute(&r);
  for (int i = 0; i < QWORDS; i++) next->v[i] = tmp.v[i] ^ r.v[i];
}

// Makes the next 128 address words. The counter in v[6] rises first, so the first address block of
// a segment uses 1, not 0.
static void next_addresses(block *address, block *input, const block *zero) {
  input->v[6]++;
  fill_block(zero, input, address, 0);
  fill_block(zero, address, address, 0);
}

__attribute__((export_name("buffer"))) block *buffer(uint32_t blocks) {
  static uint32_t have = 0;
  extern unsigned char __heap_base;
  if (!mem) mem = (block *)(((uintptr_t)&__heap_base + 63) & ~(uintptr_t)63);
  // Bytes needed from address 0, not from mem, because memory size is counted from 0 too.
  uint32_t need_bytes = (uint32_t)((uintptr_t)mem + (uintptr_t)blocks * sizeof(block));
  uint32_t pages = __builtin_wasm_memory_size(0);
  if (need_bytes > pages * 65536u) {
    // Rounds the shortfall up to whole 64 KiB pages: 65537 missing bytes ask for 2 pages. Growing
    // detaches the ArrayBuffer JavaScript holds, so views must be taken after this call.
    if (__builtin_wasm_memory_grow(0, (need_bytes - pages * 65536u + 65535u) / 65536u) == (size_t)-1) return 0;
  }
  (void)have;
  return mem;
}

// memory_blocks: m' (a multiple of 4 * lanes). Returns the XOR of the lanes' last blocks.
__attribute__((export_name("fill"))) block *fill(uint32_t memory_blocks, uint32_t lanes, uint32_t passes) {
  // With 8192 blocks and 2 lanes, a lane has 4096 blocks and each of its 4 segments 1024.
  uint32_t lane_length = memory_blocks / lanes, segment_length = lane_length / 4;
  block zero, input, address;
  for (uint32_t pass = 0; pass < passes; pass++)
    for (uint32_t slice = 0; slice < 4; slice++)
      for (uint32_t lane = 0; lane < lanes; lane++) {
        // Argon2id picks references independently of the data in the first half of the first pass,
        // and from the previous block's content afterwards.
        int indep = pass == 0 && slice < 2;
        if (indep) {
          memset(&zero, 0, sizeof zero);
          memset(&input, 0, sizeof input);
          // 2 is the type number of Argon2id. v[6] stays 0 here as the counter for
          // next_addresses().
          input.v[0] = pass; input.v[1] = lane; input.v[2] = slice; input.v[3] = memory_blocks; input.v[4] = passes; input.v[5] = 2;
        }
        uint32_t start = 0;
        // Blocks 0 and 1 of each lane are already written. Starting at i = 2 skips the refill at i
        // % 128 == 0, so the first addresses are made here.
        if (pass == 0 && slice == 0) {
          start = 2;
          if (indep) next_addresses(&address, &input, &zero);
        }
        uint32_t curr = lane * lane_length + slice * segment_length + start;
        // In later passes the block before a lane's first one is the lane's last.
        uint32_t prev = (curr % lane_length == 0) ? curr + lane_length - 1 : curr - 1;
        for (uint32_t i = start; i < segment_length; i++, curr++, prev++) {
          // Ends that wrap: after curr 0 with prev 4095, the increments give 1 and 4096, and prev
          // has to return to 0.
          if (curr % lane_length == 1) prev = curr - 1;
          uint64_t pr;
          if (indep) {
            if (i % 128 == 0) next_addresses(&address, &input, &zero);
            pr = address.v[i % 128];
          } else pr = mem[prev].v[0];
          uint32_t ref_lane = (uint32_t)((pr >> 32) % lanes);
          // No other lane has a finished segment to offer yet.
          if (pass == 0 && slice == 0) ref_lane = lane;
          int same = ref_lane == lane;
          uint32_t area;
          if (pass == 0) {
            // Blocks before this one, less the previous block, which is an input already. i is at
            // least 2 here, so area is at least 1.
            if (slice == 0) area = i - 1;
            else if (same) area = slice * segment_length + i - 1;
            else area = slice * segment_length + (i == 0 ? (uint32_t)-1 : 0);
          } else {
            if (same) area = lane_length - segment_length + i - 1;
            else area = lane_length - segment_length + (i == 0 ? (uint32_t)-1 : 0);
          }
          // Squaring favours recent blocks. With area 100, a low half of 0 gives 99, the newest
          // block; 2^31 squares to 2^30 after the shift and gives 99 - 25 = 74; the largest value
          // gives 0.
          uint64_t rel = pr & 0xffffffffu;
          rel = (rel * rel) >> 32;
          rel = area - 1 - (((uint64_t)area * rel) >> 32);
          uint32_t startpos = 0;
          // In later passes the window opens at the segment after the current one, the oldest data
          // left, and wraps at the lane's end.
          if (pass != 0) startpos = slice == 3 ? 0 : (slice + 1) * segment_length;
          uint32_t ref_index = (uint32_t)((startpos + rel) % lane_length);
          // The first pass ignores what next held, so memory left from an earlier hash has no
          // effect.
          fill_block(&mem[prev], &mem[lane_length * ref_lane + ref_index], &mem[curr], pass != 0);
        }
      }
  final_block = mem[lane_length - 1];
  for (uint32_t l = 1; l < lanes; l++)
    for (int i = 0; i < QWORDS; i++) final_block.v[i] ^= mem[l * lane_length + lane_length - 1].v[i];
  return &final_block;
}

// BLAKE2b (RFC 7693), unkeyed, for H0 and H'.
static const uint64_t B2_IV[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
                                  0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
// Rows 10 and 11 repeat rows 0 and 1, so the round number indexes the table directly.
static const uint8_t B2_SIGMA[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3}};

typedef struct {
  uint64_t h[8];
  uint64_t t;
  uint8_t buf[128];
  uint32_t len;
  uint32_t outlen;
} b2_state;

#define B2G(a, b, c, d, x, y) \
  a = a + b + x; d = rotr(d ^ a, 32); c = c + d; b = rotr(b ^ c, 24); \
  a = a + b + y; d = rotr(d ^ a, 16); c = c + d; b = rotr(b ^ c, 63);

static void b2_compress(b2_state *s, int last) {
  uint64_t m[16], v[16];
  memcpy(m, s->buf, 128);  // WebAssembly is little-endian
  for (int i = 0; i < 8; i++) { v[i] = s->h[i]; v[i + 8] = B2_IV[i]; }
  // The upper half of the 128-bit byte counter would go into v[13]; t has 64 bits, so that half is
  // zero.
  v[12] ^= s->t;
  if (last) v[14] = ~v[14];
  for (int r = 0; r < 12; r++) {
    const uint8_t *g = B2_SIGMA[r];
    B2G(v[0], v[4], v[8], v[12], m[g[0]], m[g[1]])
    B2G(v[1], v[5], v[9], v[13], m[g[2]], m[g[3]])
    B2G(v[2], v[6], v[10], v[14], m[g[4]], m[g[5]])
    B2G(v[3], v[7], v[11], v[15], m[g[6]], m[g[7]])
    B2G(v[0], v[5], v[10], v[15], m[g[8]], m[g[9]])
    B2G(v[1], v[6], v[11], v[12], m[g[10]], m[g[11]])
    B2G(v[2], v[7], v[8], v[13], m[g[12]], m[g[13]])
    B2G(v[3], v[4], v[9], v[14], m[g[14]], m[g[15]])
  }
  for (int i = 0; i < 8; i++) s->h[i] ^= v[i] ^ v[i + 8];
}

static void b2_init(b2_state *s, uint32_t outlen) {
  for (int i = 0; i < 8; i++) s->h[i] = B2_IV[i];
  // Parameter block: digest length in the low byte, no key, fanout 1 and depth 1.
  s->h[0] ^= 0x01010000ULL ^ outlen;
  s->t = 0;
  s->len = 0;
  s->outlen = outlen;
}

static void b2_update(b2_state *s, const uint8_t *in, uint32_t n) {
  while (n > 0) {
    // A full buffer waits until more input comes. After exactly 128 bytes nothing is compressed
    // yet, because the last block needs the flag that b2_final() sets.
    if (s->len == 128) {
      s->t += 128;
      b2_compress(s, 0);
      s->len = 0;
    }
    uint32_t take = 128 - s->len < n ? 128 - s->len : n;
    memcpy(s->buf + s->len, in, take);
    s->len += take;
    in += take;
    n -= take;
  }
}

static void b2_final(b2_state *s, uint8_t *out) {
  // Counts the pending bytes but not the zero padding.
  s->t += s->len;
  memset(s->buf + s->len, 0, 128 - s->len);
  b2_compress(s, 1);
  memcpy(out, s->h, s->outlen);
}

static void store32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

// H' (RFC 9106, section 3.3).
static void h_prime(uint8_t *out, uint32_t outlen, const uint8_t *in, uint32_t inlen) {
  uint8_t len4[4], v[64];
  b2_state s;
  store32(len4, outlen);
  b2_init(&s, outlen <= 64 ? outlen : 64);
  b2_update(&s, len4, 4);
  b2_update(&s, in, inlen);
  if (outlen <= 64) {
    b2_final(&s, out);
    return;
  }
  b2_final(&s, v);
  memcpy(out, v, 32);
  // For 1024 bytes r is 30: 30 pieces of 32 bytes make 960, and the final digest supplies the last
  // 64. For 65 bytes r is 1 and the final digest has 33.
  uint32_t r = (outlen + 31) / 32 - 2;
  for (uint32_t i = 1; i < r; i++) {
    b2_init(&s, 64);
    b2_update(&s, v, 64);
    // v can be input and output, since b2_update() has already copied it into the state.
    b2_final(&s, v);
    memcpy(out + 32 * i, v, 32);
  }
  b2_init(&s, outlen - 32 * r);
  b2_update(&s, v, 64);
  b2_final(&s, out + 32 * r);
}

#define IO_BYTES 4096
static uint8_t io[IO_BYTES];

// Where the caller puts H0's input and finds the tag (IO_BYTES each at most).
__attribute__((export_name("io"))) uint8_t *io_area(void) { return io; }

// The whole Argon2id from H0's input (io[0, in_len)); the tag of out_len
// bytes lands at io. Returns 0 when the memory cannot grow.
__attribute__((export_name("hash"))) uint8_t *hash(uint32_t in_len, uint32_t memory_blocks, uint32_t lanes, uint32_t passes,
                                                   uint32_t out_len) {
  if (in_len > IO_BYTES || out_len > IO_BYTES || !buffer(memory_blocks)) return 0;
  // The 64-byte digest, then room for the block index and the lane number, 4 bytes each.
  uint8_t h0[72];
  b2_state s;
  b2_init(&s, 64);
  b2_update(&s, io, in_len);
  b2_final(&s, h0);
  uint32_t lane_length = memory_blocks / lanes;
  for (uint32_t lane = 0; lane < lanes; lane++)
    for (uint32_t i = 0; i < 2; i++) {
      store32(h0 + 64, i);
      store32(h0 + 68, lane);
      h_prime((uint8_t *)&mem[lane * lane_length + i], sizeof(block), h0, 72);
    }
  block *last = fill(memory_blocks, lanes, passes);
  // The tag overwrites the input in io, which was last needed for H0.
  h_prime(io, out_len, (const uint8_t *)last, sizeof(block));
  return io;
}
