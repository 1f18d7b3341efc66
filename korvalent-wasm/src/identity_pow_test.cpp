/*
 * Tests the identity proof of work against its message layout, against OpenSSL's SHA256 and
 * against its own verifier. The verifier acts as the reference for the miner: tests scan nonces
 * one by one with it to learn where the hits lie, then expect the miner to stop on the same ones.
 * Keys are fixed byte ramps and timestamps are constants, so the hits are the same on each run.
 */
#include "korvalent/identity_pow.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cmath>
#include <string>
#include <vector>

#include "korvalent/leading_zeros.h"
#include "test_hex.h"

namespace {

using korvalent::testing::hex;

struct Key {
  uint8_t bytes[32];
};

// Byte i is start + i, so different starts give different keys without random data.
Key key_from(uint8_t start) {
  Key k;
  for (unsigned i = 0; i < 32; ++i) k.bytes[i] = static_cast<uint8_t>(start + i);
  return k;
}

TEST(KvCoreIdentityPow, MessageIsKeyThenLittleEndianTimestampAndNonce) {
  const Key k = key_from(0);
  // Key, timestamp and nonce take 32 + 8 + 8 bytes. Both integers have eight distinct bytes, so a
  // swapped field or a wrong byte order shows up in the hex.
  uint8_t msg[48];
  korvalent::identity_pow_message(k.bytes, 0x0102030405060708ULL, 0x1112131415161718ULL, msg);
  EXPECT_EQ(hex(msg, 48),
            "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
            "0807060504030201"
            "1817161514131211");
}

// The miner returns the first qualifying nonce, and its hash is SHA-256 of
// the 48-byte message.
TEST(KvCoreIdentityPow, MinesTheFirstQualifyingNonce) {
  // These cover part of a byte, exactly one byte, and one byte plus half of the next.
  for (unsigned difficulty : {1u, 8u, 12u}) {
    const Key k = key_from(static_cast<uint8_t>(difficulty));
    const uint64_t ts = 1700000000;
    korvalent::IdentityPowSolution sol{};
    korvalent::TextBuffer error;
    ASSERT_TRUE(korvalent::mine_identity_pow(k.bytes, difficulty, ts, UINT64_MAX, 0, &sol, &error))
        << error.data;
    // The search starts at nonce 0, so the number of tries is one more than the winning index.
    EXPECT_EQ(sol.attempts, sol.nonce + 1);
    EXPECT_EQ(sol.timestamp, ts);
    uint8_t msg[48], expect[32];
    korvalent::identity_pow_message(k.bytes, ts, sol.nonce, msg);
    SHA256(msg, 48, expect);
    EXPECT_EQ(hex(sol.hash, 32), hex(expect, 32));
    EXPECT_GE(korvalent::leading_zero_bits(sol.hash, 32), difficulty);
    // Proves that the hit is the first: each smaller nonce must fail verification.
    for (uint64_t n = 0; n < sol.nonce; ++n) {
      ASSERT_FALSE(korvalent::verify_identity_pow(k.bytes, ts, n, difficulty, nullptr)) << n;
    }
    uint8_t hash[32];
    EXPECT_TRUE(korvalent::verify_identity_pow(k.bytes, ts, sol.nonce, difficulty, hash));
    EXPECT_EQ(hex(hash, 32), hex(expect, 32));
    // Another timestamp gives another message.
    EXPECT_NE(hex(sol.hash, 32), [&] {
      // Difficulty 0 passes whatever the hash, so this call serves just to fetch the digest for
      // the changed timestamp. It overwrites hash, which is no longer needed by then.
      korvalent::verify_identity_pow(k.bytes, ts + 1, sol.nonce, 0, hash);
      return hex(hash, 32);
    }());
  }
}

TEST(KvCoreIdentityPow, DifficultyRangeAndLimitTexts) {
  const Key k = key_from(40);
  korvalent::IdentityPowSolution sol{};
  korvalent::TextBuffer error;
  // The range is checked before any hashing, so the unlimited attempt count does not matter here.
  EXPECT_FALSE(korvalent::mine_identity_pow(k.bytes, 0, 1, UINT64_MAX, 0, &sol, &error));
  EXPECT_STREQ(error.data, "Difficulty 0 out of range [1, 64]");
  EXPECT_FALSE(korvalent::mine_identity_pow(k.bytes, 65, 1, UINT64_MAX, 0, &sol, &error));
  EXPECT_STREQ(error.data, "Difficulty 65 out of range [1, 64]");
  // 64 is in range: the search runs and stops at the limit.
  EXPECT_FALSE(korvalent::mine_identity_pow(k.bytes, 64, 1, 100, 0, &sol, &error));
  EXPECT_STREQ(error.data, "PoW failed after 100 attempts at difficulty 64");
  // A limit of 0 is no special case: the loop body does not run and the ordinary limit error
  // reports 0 attempts.
  EXPECT_FALSE(korvalent::mine_identity_pow(k.bytes, 5, 1, 0, 0, &sol, &error));
  EXPECT_STREQ(error.data, "PoW failed after 0 attempts at difficulty 5");
}

// A search that starts at nonce N finds the first qualifying nonce >= N,
// counts only the nonces it tried, and its limit counts from N: batches that
// carry the next nonce forward cover the same nonces as one long search.
TEST(KvCoreIdentityPow, StartNonceContinuesTheSearch) {
  const Key k = key_from(77);
  const uint64_t ts = 1700000000;
  const unsigned difficulty = 8;
  std::vector<uint64_t> hits;
  // Collects the first two hits by brute force; the cases below are built around the gap between
  // them.
  for (uint64_t n = 0; hits.size() < 2; ++n) {
    if (korvalent::verify_identity_pow(k.bytes, ts, n, difficulty, nullptr)) hits.push_back(n);
  }
  const uint64_t first = hits[0], second = hits[1];
  // With adjacent hits the last case would have a limit of 0 and try nothing, so the gap must be
  // at least 2.
  ASSERT_GT(second - first, 1u);

  struct Case {
    uint64_t start, limit;
    bool found;
    uint64_t nonce, attempts;
  };
  // Starting on a hit takes one try. From first + 1, reaching second takes second - first tries,
  // so that limit just suffices and one less just misses. If the hits were 10 and 14, limit 4
  // would try 11 to 14 and limit 3 would end at 13.
  const Case cases[] = {
      {first, UINT64_MAX, true, first, 1},
      {first + 1, UINT64_MAX, true, second, second - first},
      {first + 1, second - first, true, second, second - first},
      {first + 1, second - first - 1, false, 0, second - first - 1},
  };
  for (const Case& c : cases) {
    korvalent::IdentityPowSolution sol{};
    korvalent::TextBuffer error;
    const bool ok =
        korvalent::mine_identity_pow(k.bytes, difficulty, ts, c.limit, c.start, &sol, &error);
    ASSERT_EQ(ok, c.found) << "start " << c.start << " limit " << c.limit << ": " << error.data;
    if (ok) {
      EXPECT_EQ(sol.nonce, c.nonce);
      EXPECT_EQ(sol.attempts, c.attempts);
      EXPECT_TRUE(korvalent::verify_identity_pow(k.bytes, ts, sol.nonce, difficulty, nullptr));
    } else {
      EXPECT_EQ(std::string(error.data),
                "PoW failed after " + std::to_string(c.attempts) + " attempts at difficulty 8");
    }
  }

  // Batches of a fixed size end on the same nonce as one search from 0.
  uint64_t start = 0, total = 0;
  korvalent::IdentityPowSolution sol{};
  korvalent::TextBuffer error;
  const uint64_t batch = 3;
  // Each failed batch moves start past the nonces it tried, leaving no gap or overlap. With a
  // first hit at 7, the batches 0-2 and 3-5 fail and the third finds it on its second try: 6 + 2 =
  // 7 + 1.
  while (!korvalent::mine_identity_pow(k.bytes, difficulty, ts, batch, start, &sol, &error)) {
    ASSERT_EQ(std::string(error.data), "PoW failed after 3 attempts at difficulty 8");
    start += batch;
    total += batch;
  }
  EXPECT_EQ(sol.nonce, first);
  EXPECT_EQ(total + sol.attempts, first + 1);

  // Near the top of the nonce space the search stops instead of wrapping.
  EXPECT_FALSE(korvalent::mine_identity_pow(k.bytes, 64, ts, 100, UINT64_MAX - 3, &sol, &error));
  EXPECT_STREQ(error.data, "PoW failed after 3 attempts at difficulty 64");
}

TEST(KvCoreIdentityPow, VerifyAcceptsDifficultyZeroAndRefusesTooHigh) {
  const Key k = key_from(9);
  EXPECT_TRUE(korvalent::verify_identity_pow(k.bytes, 123, 456, 0, nullptr));
  // A digest has 256 bits, so not even an all-zero hash could reach 257.
  EXPECT_FALSE(korvalent::verify_identity_pow(k.bytes, 123, 456, 257, nullptr));
}

TEST(KvCoreIdentityPow, EstimateMiningTime) {
  // 2^20 = 1048576 tries in 2.097152 seconds pins the default rate at 500000 hashes per second.
  EXPECT_DOUBLE_EQ(korvalent::estimate_mining_time(20, korvalent::kDefaultHashRate), 2.097152);
  EXPECT_DOUBLE_EQ(korvalent::estimate_mining_time(0, 4.0), 0.25);
  // Floating-point division by zero gives infinity here, not a trap.
  EXPECT_TRUE(std::isinf(korvalent::estimate_mining_time(8, 0.0)));
}

}  // namespace
