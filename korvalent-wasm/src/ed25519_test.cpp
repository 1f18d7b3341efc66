/*
 * Checks key derivation, signing and verification against fixed vectors and against libsodium,
 * then checks the scalar arithmetic beneath them directly. The signature tests first expand a seed
 * into a key, because signing reads the scalar, prefix and public key which that step fills in,
 * and then pass the signature on to verification. Refusal cases start from a good signature or key
 * encoding and change one property at a time. Byte strings are compared as hex text, so a mismatch
 * prints both values.
 */
#include "korvalent/ed25519.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sc25519.h"
#include "test_hex.h"

namespace {

using korvalent::testing::hex;
using korvalent::testing::unhex;

// All four fields are hex text; an empty message string stands for a zero-length message.
struct Rfc8032Vector {
  const char* seed;
  const char* public_key;
  const char* message;
  const char* signature;
};

// RFC 8032 section 7.1, tests 1, 2, 3 and SHA(abc).
const Rfc8032Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
     "b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
     "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984d"
     "c6594a7c15e9716ed28dc027beceea1ec40a"},
    {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
     "ebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431"
     "e0303dca179c138ac17ad9bef1177331a704"},
};

TEST(KvCoreEd25519, Rfc8032Vectors) {
  for (const auto& v : kVectors) {
    const auto seed = unhex(v.seed);
    const auto message = unhex(v.message);
    korvalent::Ed25519Key key;
    korvalent::ed25519_key_from_seed(seed.data(), &key);
    EXPECT_EQ(hex(key.public_key, 32), v.public_key);
    uint8_t sig[64];
    korvalent::ed25519_sign(key, message.data(), message.size(), sig);
    EXPECT_EQ(hex(sig, 64), v.signature);
    EXPECT_TRUE(korvalent::ed25519_verify(key.public_key, message.data(), message.size(), sig));
  }
}

// Thousands of random seeds and messages: keys and signatures are
// byte-identical to libsodium's, each side accepts the other's signatures,
// and both refuse a signature or message with one bit flipped.
TEST(KvCoreEd25519, AgreesWithSodiumOnRandomSeedsAndMessages) {
  // sodium_init returns 1 when the library is already initialised, so a second test in the same
  // process must accept more than 0.
  ASSERT_GE(sodium_init(), 0);
  // The fixed generator seed makes a reported round number reproduce the same seed and message on
  // the next run.
  std::mt19937_64 rng(2024);
  for (int round = 0; round < 3000; ++round) {
    uint8_t seed[32];
    for (auto& b : seed) b = static_cast<uint8_t>(rng());
    // Lengths run from 0 to 299, which covers the empty message and inputs spanning several
    // 128-byte SHA-512 blocks.
    std::vector<uint8_t> message(rng() % 300);
    for (auto& b : message) b = static_cast<uint8_t>(rng());

    korvalent::Ed25519Key key;
    korvalent::ed25519_key_from_seed(seed, &key);
    // The libsodium secret key is 64 bytes because it holds the seed followed by the public key.
    uint8_t na_pk[32], na_sk[64];
    crypto_sign_seed_keypair(na_pk, na_sk, seed);
    ASSERT_EQ(hex(key.public_key, 32), hex(na_pk, 32)) << "round " << round;

    uint8_t ours[64], theirs[64];
    korvalent::ed25519_sign(key, message.data(), message.size(), ours);
    crypto_sign_detached(theirs, nullptr, message.data(), message.size(), na_sk);
    ASSERT_EQ(hex(ours, 64), hex(theirs, 64)) << "round " << round;
    ASSERT_TRUE(korvalent::ed25519_verify(na_pk, message.data(), message.size(), theirs));
    ASSERT_EQ(crypto_sign_verify_detached(ours, message.data(), message.size(), key.public_key), 0);

    uint8_t bad_sig[64];
    // The flip is made on a copy, since the intact signature is needed again for the changed
    // message and the changed key.
    std::copy(ours, ours + 64, bad_sig);
    bad_sig[rng() % 64] ^= static_cast<uint8_t>(1u << (rng() % 8));
    EXPECT_FALSE(korvalent::ed25519_verify(na_pk, message.data(), message.size(), bad_sig));
    EXPECT_NE(crypto_sign_verify_detached(bad_sig, message.data(), message.size(), na_pk), 0);
    // An empty message has no bit to flip, and the modulo below would divide by zero.
    if (!message.empty()) {
      auto bad_message = message;
      bad_message[rng() % bad_message.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      EXPECT_FALSE(korvalent::ed25519_verify(na_pk, bad_message.data(), bad_message.size(), ours));
    }
    // Another key never verifies the signature.
    uint8_t other[32];
    std::copy(na_pk, na_pk + 32, other);
    // The index stops at 30, leaving byte 31 with the sign of x alone. The changed y may fail to
    // decode or may give a different point; verification returns false either way.
    other[rng() % 31] ^= 1;
    EXPECT_FALSE(korvalent::ed25519_verify(other, message.data(), message.size(), ours));
  }
}

TEST(KvCoreEd25519, RefusesMalformedKeysAndSignatures) {
  const auto seed = unhex(kVectors[1].seed);
  const auto message = unhex(kVectors[1].message);
  korvalent::Ed25519Key key;
  korvalent::ed25519_key_from_seed(seed.data(), &key);
  uint8_t sig[64];
  korvalent::ed25519_sign(key, message.data(), message.size(), sig);

  // S + L is the same scalar, but S must be below the group order.
  const uint8_t l[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                         0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                         0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  uint8_t big_s[64];
  std::copy(sig, sig + 64, big_s);
  unsigned carry = 0;
  // Little-endian addition with carry. Here byte 0 is 0x08 + 0xed = 0xf5 with no carry, and byte 1
  // is 0x5a + 0xd3 = 0x12d, which stores 0x2d and carries 1. Both terms are below 2^253, so
  // nothing carries out of the last byte.
  for (unsigned i = 0; i < 32; ++i) {
    const unsigned t = big_s[32 + i] + l[i] + carry;
    big_s[32 + i] = static_cast<uint8_t>(t);
    carry = t >> 8;
  }
  // R and the challenge are unchanged and L * B is the identity, so the point equation still
  // holds; the refusal has to come from the range check on S.
  EXPECT_FALSE(korvalent::ed25519_verify(key.public_key, message.data(), message.size(), big_s));

  // y >= p, and y = 1 (x = 0) with the sign bit set: no valid encodings.
  uint8_t bad_key[32];
  // These bytes encode 2^255 - 1 = p + 18, which decoding reduces to 18, so re-encoding no longer
  // matches the input.
  std::fill(bad_key, bad_key + 32, 0xff);
  bad_key[31] = 0x7f;
  EXPECT_FALSE(korvalent::ed25519_verify(bad_key, message.data(), message.size(), sig));
  std::fill(bad_key, bad_key + 32, 0);
  bad_key[0] = 1;
  bad_key[31] = 0x80;
  EXPECT_FALSE(korvalent::ed25519_verify(bad_key, message.data(), message.size(), sig));
  // y = 2 has no x on the curve.
  std::fill(bad_key, bad_key + 32, 0);
  bad_key[0] = 2;
  EXPECT_FALSE(korvalent::ed25519_verify(bad_key, message.data(), message.size(), sig));
}

TEST(KvCoreEd25519, WipeClearsTheKey) {
  const auto seed = unhex(kVectors[0].seed);
  korvalent::Ed25519Key key;
  korvalent::ed25519_key_from_seed(seed.data(), &key);
  korvalent::ed25519_wipe(&key);
  // Counts over the whole object, so a field added to the key later is covered too.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
  EXPECT_EQ(std::count(bytes, bytes + sizeof key, 0), static_cast<long>(sizeof key));
}

// The scalar arithmetic behind signing, against libsodium's.
TEST(KvCoreScalar25519, ReductionAndMulAddAgreeWithSodium) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 rng(99);
  for (int round = 0; round < 5000; ++round) {
    uint8_t wide[64];
    for (auto& b : wide) b = static_cast<uint8_t>(rng());
    if (round == 0) std::fill(wide, wide + 64, 0xff);  // the largest input
    uint8_t ours[32], theirs[32];
    korvalent::sc::reduce64(wide, ours);
    crypto_core_ed25519_scalar_reduce(theirs, wide);
    ASSERT_EQ(hex(ours, 32), hex(theirs, 32)) << "round " << round;

    uint8_t a[32], b[32], c[32];
    // a and c come from libsodium's own generator, not from rng, so they differ between runs.
    crypto_core_ed25519_scalar_random(a);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    b[31] &= 0x7f;  // a clamped secret scalar is below 2^255
    crypto_core_ed25519_scalar_random(c);
    korvalent::sc::mul_add(a, b, c, ours);
    // The libsodium reduction takes 64 bytes, so b is zero-extended first. Our mul_add receives b
    // unreduced and must still give the same result modulo L.
    uint8_t b_reduced[64] = {}, b_mod[32], ab[32];
    std::copy(b, b + 32, b_reduced);
    crypto_core_ed25519_scalar_reduce(b_mod, b_reduced);
    crypto_core_ed25519_scalar_mul(ab, a, b_mod);
    crypto_core_ed25519_scalar_add(theirs, ab, c);
    ASSERT_EQ(hex(ours, 32), hex(theirs, 32)) << "round " << round;
  }
}

}  // namespace
