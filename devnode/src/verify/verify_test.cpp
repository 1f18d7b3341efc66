/*
 * Tests addresses, space ids, signatures, signed records and both kinds of proof of work. Round
 * trips check the encoders against the decoders, while layouts and hashes are compared with bytes
 * built by hand and with digests computed by the Argon2 library and OpenSSL, so a mistake shared
 * by writer and checker would still show. The mining loops use low difficulties to stay quick.
 */
#include <argon2.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>

#include "encoding.h"
#include "verify/action_pow.h"
#include "verify/address.h"
#include "verify/puzzles.h"
#include "verify/signature.h"

namespace devnode {
namespace {

TEST(DevnodeAddress, EncodesTheZeroKeyAndRoundTrips) {
  const PublicKey zero{};
  const std::string addr = encode_address(zero);
  // 33 bytes are 264 bits, which take 53 characters of 5 bits. With "vx1" and a 6-character
  // checksum that makes 62.
  ASSERT_EQ(addr.size(), 62u);
  // 'q' encodes five zero bits, so an all-zero payload is 53 of them. The checksum is left out of
  // the comparison.
  EXPECT_EQ(addr.substr(0, 56), "vx1" + std::string(53, 'q'));
  const KeyPair kp = KeyPair::generate();
  const std::string a = encode_address(kp.public_key());
  // The zero version byte fills the first 5-bit group, so an address starts this way whatever the
  // key.
  EXPECT_EQ(a.substr(0, 4), "vx1q");
  auto back = decode_address(a);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, kp.public_key());
}

TEST(DevnodeAddress, DecodeErrorsNameTheFault) {
  SpaceId sid{};
  const std::string sp = encode_space_id(sid);
  EXPECT_EQ(decode_address(sp).error(), "Invalid address: Invalid prefix: expected 'vx', got 'sp'");
  std::string broken = encode_address(PublicKey{});
  // Swaps the last character for a different one from the Bech32 alphabet, so the checksum is what
  // fails and not the character check.
  broken.back() = broken.back() == 'q' ? 'p' : 'q';
  EXPECT_EQ(decode_address(broken).error(), "Invalid address: Bech32 error: invalid checksum");
  EXPECT_FALSE(decode_address(""));
}

TEST(DevnodeSpaceId, AcceptsHexAndSp1Forms) {
  SpaceId id{};
  // Gives 0x01, 0x12, 0x23 and so on, with the last value, 256, wrapping to 0. Distinct bytes
  // would expose a shifted or reversed copy.
  for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(i * 17 + 1);
  const std::string sp = encode_space_id(id);
  EXPECT_EQ(sp.substr(0, 3), "sp1");
  auto from_sp = parse_space_id(sp);
  ASSERT_TRUE(from_sp);
  EXPECT_EQ(*from_sp, id);
  auto from_hex_form = parse_space_id(to_hex(id));
  ASSERT_TRUE(from_hex_form);
  EXPECT_EQ(*from_hex_form, id);
  // Well-formed Bech32m, but with the wrong prefix and 33 bytes of payload.
  EXPECT_FALSE(parse_space_id(encode_address(PublicKey{})));
  // Leaves 30 digits, too short for the hex form and not Bech32 either.
  EXPECT_FALSE(parse_space_id(to_hex(id).substr(2)));
}

TEST(DevnodeSignature, VerifiesAndRefusesTampering) {
  const KeyPair kp = KeyPair::generate();
  const std::string msg = "korvalent";
  const Signature sig = kp.sign(as_bytes(msg));
  EXPECT_TRUE(verify_signature(kp.public_key(), as_bytes(msg), sig));
  Signature bad = sig;
  bad[3] ^= 1;
  EXPECT_FALSE(verify_signature(kp.public_key(), as_bytes(msg), bad));
  EXPECT_FALSE(verify_signature(kp.public_key(), as_bytes(std::string("korvalenT")), sig));
}

TEST(DevnodeContentRecord, LayoutIsHashThenLittleEndianTimeThenFlag) {
  // Each byte of the time differs, so its order shows: the lowest, 08, must land at 32 and the
  // highest, 01, at 39.
  const auto rec = content_record("T\n\nB", 0x0102030405060708ull, true);
  uint8_t digest[32];
  SHA256(reinterpret_cast<const uint8_t*>("T\n\nB"), 4, digest);
  EXPECT_EQ(std::memcmp(rec.data(), digest, 32), 0);
  EXPECT_EQ(rec[32], 0x08);
  EXPECT_EQ(rec[39], 0x01);
  EXPECT_EQ(rec[40], 1);
}

// Each array field gets its own range of values, so swapped or misplaced fields change the
// expected bytes.
ActionPow sample_pow() {
  ActionPow pow;
  pow.action = ActionType::kPost;
  for (size_t i = 0; i < 32; ++i) pow.content_hash[i] = static_cast<uint8_t>(i);
  for (size_t i = 0; i < 32; ++i) pow.author[i] = static_cast<uint8_t>(0xa0 + i);
  pow.timestamp = 0x0000000065000000ull;
  pow.difficulty = 0;
  for (size_t i = 0; i < 8; ++i) pow.nonce_space[i] = static_cast<uint8_t>(0xf0 + i);
  pow.nonce = 0x0102;
  return pow;
}

TEST(DevnodeActionPow, HashInputMatchesTheFixedLayout) {
  const ActionPow pow = sample_pow();
  // Built by hand, independently of serialize_challenge.
  uint8_t expected[90] = {};
  expected[0] = 2;
  for (int i = 0; i < 32; ++i) expected[1 + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 32; ++i) expected[33 + i] = static_cast<uint8_t>(0xa0 + i);
  // The time takes bytes 65 to 72. Its upper four bytes are zero, so 0x65 is the fifth.
  expected[65 + 4] = 0x65;  // big-endian timestamp
  expected[73] = 0;
  for (int i = 0; i < 8; ++i) expected[74 + i] = static_cast<uint8_t>(0xf0 + i);
  // The nonce fills bytes 82 to 89, so 0x0102 ends up in the last two.
  expected[88] = 0x01;  // big-endian nonce
  expected[89] = 0x02;
  const auto input = action_hash_input(pow);
  ASSERT_EQ(std::memcmp(input.data(), expected, 90), 0);

  uint8_t reference[32];
  // The arguments are 1 pass, 8192 KiB and 2 lanes, with the nonce space as salt; the hash must
  // agree with what compute_action_hash returns.
  ASSERT_EQ(argon2id_hash_raw(1, 8192, 2, expected, 90, pow.nonce_space.data(), 8, reference, 32),
            ARGON2_OK);
  auto ours = compute_action_hash(pow);
  ASSERT_TRUE(ours);
  EXPECT_EQ(std::memcmp(ours->data(), reference, 32), 0);
}

TEST(DevnodeActionPow, VerifiesAMinedSolutionAndRefusesEachKindOfFault) {
  ActionPow pow = sample_pow();
  // Set before mining because the difficulty is itself part of the hashed challenge.
  pow.difficulty = 3;
  std::array<uint8_t, 32> hash{};
  for (pow.nonce = 0;; ++pow.nonce) {
    auto h = compute_action_hash(pow);
    ASSERT_TRUE(h);
    // A first byte below 0x20 has its top three bits clear, which is difficulty 3. About 8 tries
    // are needed on average.
    if ((*h)[0] < 0x20) {
      hash = *h;
      break;
    }
  }
  EXPECT_TRUE(verify_action_pow(pow, hash, 0));
  EXPECT_TRUE(verify_action_pow(pow, hash, 3));
  // The solution is good for its stated difficulty of 3, but the floor of 4 is higher.
  EXPECT_NE(verify_action_pow(pow, hash, 4).error().find("below the minimum"), std::string::npos);

  ActionPow other_nonce = pow;
  other_nonce.nonce += 1;
  EXPECT_NE(verify_action_pow(other_nonce, hash, 0).error().find("does not match"),
            std::string::npos);
  ActionPow other_author = pow;
  other_author.author[0] ^= 1;
  EXPECT_FALSE(verify_action_pow(other_author, hash, 0));

  ActionPow claims_more = pow;
  // The stated difficulty is hashed as well, so this hash no longer matches either. Expecting the
  // zero-bit message pins the order: the bit count is refused before a mismatch is reported.
  claims_more.difficulty = 200;
  EXPECT_NE(verify_action_pow(claims_more, hash, 0).error().find("leading zero"),
            std::string::npos);
}

TEST(DevnodeSha256Puzzles, ClaimAndSpamInputsAndVerification) {
  std::array<uint8_t, 32> space{};
  space[0] = 0xaa;
  const auto claim = claim_puzzle_input(space, 0x0201);
  EXPECT_EQ(claim[0], 0xaa);
  EXPECT_EQ(claim[32], 0x01);  // little-endian nonce
  EXPECT_EQ(claim[33], 0x02);

  PublicKey attester{};
  attester[0] = 0xbb;
  // `space` serves as the content hash here. The small values fit in one byte, so each shows at
  // the first byte of its little-endian field.
  const auto spam = spam_puzzle_input(space, attester, 3, 0x10, 0x20);
  EXPECT_EQ(spam[32], 0xbb);
  EXPECT_EQ(spam[64], 3);
  EXPECT_EQ(spam[65], 0x10);
  EXPECT_EQ(spam[73], 0x20);

  // Find a nonce with 4 leading zero bits and check both outcomes.
  for (uint64_t nonce = 0;; ++nonce) {
    const auto input = claim_puzzle_input(space, nonce);
    std::array<uint8_t, 32> digest{};
    SHA256(input.data(), input.size(), digest.data());
    // A first byte under 0x10 means at least four leading zero bits, found after about 16 tries on
    // average. Counting from 0 makes each run end on the same nonce.
    if (digest[0] >= 0x10) continue;
    EXPECT_TRUE(verify_sha256_puzzle(input, digest, 4));
    EXPECT_FALSE(verify_sha256_puzzle(input, digest, 40));
    auto wrong = digest;
    // Changing the last byte leaves the leading zeros alone, and difficulty 0 asks for none, so
    // only the hash comparison can refuse this.
    wrong[31] ^= 1;
    EXPECT_FALSE(verify_sha256_puzzle(input, wrong, 0));
    break;
  }
}

}  // namespace
}  // namespace devnode
