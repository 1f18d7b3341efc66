/*
 * Checks the SHA-512 code against fixed digests, then against OpenSSL and libsodium on
 * pseudo-random data. The fixed vectors go through the one-call function; the comparison drives
 * init, update and final with pieces of varying size.
 */
#include "korvalent/sha512.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "test_hex.h"

namespace {

using korvalent::testing::hex;

std::string digest_hex(const std::string& in) {
  uint8_t out[64];
  korvalent::sha512(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
  return hex(out, 64);
}

TEST(KvCoreSha512, FipsVectors) {
  EXPECT_EQ(digest_hex(""),
            "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
            "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
  EXPECT_EQ(digest_hex("abc"),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  // At 112 characters this is the shortest message that needs a second block for its padding.
  EXPECT_EQ(digest_hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                       "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
            "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
            "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909");
  // 7812 whole blocks with 64 bytes left over, so both direct hashing and buffering are used.
  EXPECT_EQ(digest_hex(std::string(1000000, 'a')),
            "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
            "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
}

// Lengths across the 112-byte padding boundary and the 128-byte block, fed
// in uneven pieces, agree with OpenSSL and libsodium.
TEST(KvCoreSha512, AgreesWithOpenSslAndSodiumAcrossLengthsAndSplits) {
  // sodium_init returns 1 when the library is already initialised, so just negative results are
  // failures.
  ASSERT_GE(sodium_init(), 0);
  // A constant seed repeats the same data and splits on each run.
  std::mt19937 rng(11);
  for (size_t len = 0; len < 400; ++len) {
    std::vector<uint8_t> data(len);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    korvalent::Sha512 ctx;
    korvalent::sha512_init(&ctx);
    size_t pos = 0;
    while (pos < len) {
      // Pieces of 1 to 150 bytes can be smaller or larger than the 128-byte block.
      const size_t step = std::min<size_t>(len - pos, 1 + rng() % 150);
      korvalent::sha512_update(&ctx, data.data() + pos, step);
      pos += step;
    }
    uint8_t ours[64], ssl[64], na[64];
    korvalent::sha512_final(&ctx, ours);
    SHA512(data.data(), len, ssl);
    crypto_hash_sha512(na, data.data(), len);
    ASSERT_EQ(hex(ours, 64), hex(ssl, 64)) << "length " << len;
    ASSERT_EQ(hex(ours, 64), hex(na, 64)) << "length " << len;
  }
}

}  // namespace
