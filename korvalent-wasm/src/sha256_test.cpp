/*
 * Checks the SHA-256 code against fixed digests and against OpenSSL and libsodium on pseudo-random
 * data. Digests are compared as hex so that a failure prints readable text. The generators have
 * constant seeds, which makes a failing length repeatable.
 */
#include "korvalent/sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::string hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

std::string digest_hex(const std::string& in) {
  uint8_t out[32];
  korvalent::sha256(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
  return hex(out, 32);
}

TEST(KvCoreSha256, FipsVectors) {
  EXPECT_EQ(digest_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 characters are the shortest message whose padding spills into a second block.
  EXPECT_EQ(digest_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes are exactly 15625 blocks, so the padding gets a block of its own.
  EXPECT_EQ(digest_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Every length around the block and padding boundaries, fed in uneven
// pieces, must agree with OpenSSL and libsodium.
TEST(KvCoreSha256, AgreesWithOpenSslAndSodiumAcrossLengthsAndSplits) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937 rng(7);
  for (size_t len = 0; len < 300; ++len) {
    std::vector<uint8_t> data(len);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    uint8_t ours[32], ssl[32], na[32];
    korvalent::Sha256 ctx;
    korvalent::sha256_init(&ctx);
    size_t pos = 0;
    while (pos < len) {
      // Pieces run from 1 to 70 bytes, so some calls only top up the buffer and others can hand
      // over a whole block directly.
      const size_t step = std::min<size_t>(len - pos, 1 + rng() % 70);
      korvalent::sha256_update(&ctx, data.data() + pos, step);
      pos += step;
    }
    korvalent::sha256_final(&ctx, ours);
    SHA256(data.data(), len, ssl);
    crypto_hash_sha256(na, data.data(), len);
    ASSERT_EQ(hex(ours, 32), hex(ssl, 32)) << "length " << len;
    ASSERT_EQ(hex(ours, 32), hex(na, 32)) << "length " << len;
  }
}

}  // namespace

namespace {

TEST(KvCoreSha256, DoubleHashAndPaddedBlockAgreeWithOpenSsl) {
  std::mt19937 rng(3);
  // Steps of 7 give lengths on both sides of the one-block limit tested below.
  for (size_t len = 0; len < 200; len += 7) {
    std::vector<uint8_t> data(len);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    uint8_t once[32], twice[32], ours[32];
    SHA256(data.data(), len, once);
    SHA256(once, 32, twice);
    korvalent::double_sha256(data.data(), len, ours);
    ASSERT_EQ(hex(ours, 32), hex(twice, 32)) << "length " << len;

    // 55 bytes, the marker and the 8-byte length make exactly 64.
    if (len <= 55) {
      uint8_t block[64] = {};
      std::copy(data.begin(), data.end(), block);
      block[len] = 0x80;
      // For len 49 this is 392 = 0x188 bits, stored as 0x01 and 0x88; the higher length bytes stay
      // zero.
      const uint64_t bits = uint64_t{len} * 8;
      block[62] = static_cast<uint8_t>(bits >> 8);
      block[63] = static_cast<uint8_t>(bits);
      korvalent::sha256_padded_block(block, ours);
      ASSERT_EQ(hex(ours, 32), hex(once, 32)) << "length " << len;
    }
  }
}

}  // namespace
