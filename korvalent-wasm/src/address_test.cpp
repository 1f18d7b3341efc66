/*
 * Checks the address text form in both directions. Keys go through the real encoder, while
 * malformed addresses are built with the Bech32 encoders directly, so that each carries a correct
 * checksum and fails at a later, chosen step. The failing cases compare the complete error text,
 * which pins down both the wording and the order of the checks.
 */
#include "korvalent/address.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "korvalent/bech32.h"

namespace {

using korvalent::Bech32Variant;

// The key must hold 32 bytes, since the encoder reads that many from the vector's storage; the
// result is read up to its closing NUL.
std::string encode(const std::vector<uint8_t>& key) {
  char out[korvalent::kAddressLength + 1];
  korvalent::encode_address(key.data(), out);
  return out;
}

// Bech32 text over arbitrary bytes, to build addresses that break one rule.
std::string bech32_bytes(const std::string& hrp, const std::vector<uint8_t>& payload,
                         Bech32Variant variant = Bech32Variant::kBech32m) {
  char out[100];
  size_t len = 0;
  EXPECT_EQ(korvalent::bech32_encode_bytes(hrp.data(), hrp.size(), payload.data(), payload.size(),
                                           variant, out, sizeof out, &len),
            korvalent::Bech32Status::kOk);
  return std::string(out, len);
}

// Takes 5-bit values instead of bytes, so a test can build data that does not regroup into whole
// bytes, such as {0, 1}, or no data at all.
std::string bech32_values(const std::string& hrp, const std::vector<uint8_t>& values) {
  char out[100];
  size_t len = 0;
  EXPECT_EQ(korvalent::bech32_encode5(hrp.data(), hrp.size(), values.data(), values.size(),
                                      Bech32Variant::kBech32m, out, sizeof out, &len),
            korvalent::Bech32Status::kOk);
  return std::string(out, len);
}

// Expects the decode to fail and returns its error text; an unexpected success is reported with
// the address.
std::string decode_error(const std::string& text) {
  uint8_t key[32];
  korvalent::TextBuffer error;
  EXPECT_FALSE(korvalent::decode_address(text.data(), text.size(), key, &error)) << text;
  return error.data;
}

TEST(KvCoreAddress, ZeroKeyEncodesAsVx1FollowedByQs) {
  const std::string addr = encode(std::vector<uint8_t>(32, 0));
  ASSERT_EQ(addr.size(), 62u);
  // The 56 characters are the prefix, the separator and 53 zero values; the six checksum
  // characters after them are left out of the comparison.
  EXPECT_EQ(addr.substr(0, 56), "vx1" + std::string(53, 'q'));
}

// The zero version byte fills the first 5-bit value and three bits of the second, whose low two
// bits are the key's top bits. A first key byte of 0xc0 gives 0xc0 >> 6 = 3, hence 'r'. The fixed
// seed makes a failure repeatable.
TEST(KvCoreAddress, RandomKeysRoundTripAndStartWithTheirTopBits) {
  std::mt19937 rng(5);
  const char fifth[] = {'q', 'p', 'z', 'r'};
  for (int i = 0; i < 500; ++i) {
    std::vector<uint8_t> key(32);
    for (auto& b : key) b = static_cast<uint8_t>(rng());
    const std::string addr = encode(key);
    ASSERT_EQ(addr.size(), 62u);
    EXPECT_EQ(addr.substr(0, 4), "vx1q");
    EXPECT_EQ(addr[4], fifth[key[0] >> 6]);
    uint8_t back[32];
    korvalent::TextBuffer error;
    ASSERT_TRUE(korvalent::decode_address(addr.data(), addr.size(), back, &error)) << error.data;
    EXPECT_EQ(std::vector<uint8_t>(back, back + 32), key);
  }
}

TEST(KvCoreAddress, DecodeChecksInOrder) {
  std::vector<uint8_t> payload(33, 7);
  payload[0] = 0;
  const std::string good = encode(std::vector<uint8_t>(payload.begin() + 1, payload.end()));
  std::string bad_checksum = good;
  // The replacement is a different character of the same alphabet, so the text fails on its
  // checksum and not on an invalid character.
  bad_checksum.back() = bad_checksum.back() == 'q' ? 'p' : 'q';
  std::vector<uint8_t> version1 = payload;
  version1[0] = 1;
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "Invalid address: Bech32 error: missing separator '1'"},
      {bad_checksum, "Invalid address: Bech32 error: invalid checksum"},
      {"vx1" + std::string(100, 'q'),
       "Invalid address: Bech32 error: text longer than 90 characters"},
      {"Vx1qqqqqq", "Invalid address: Bech32 error: mixed case"},
      {bech32_bytes("sp", payload), "Invalid address: Invalid prefix: expected 'vx', got 'sp'"},
      // the prefix is checked before the version
      {bech32_bytes("vxx", version1), "Invalid address: Invalid prefix: expected 'vx', got 'vxx'"},
      {bech32_values("vx", {0, 1}), "Invalid address: Bech32 error: invalid padding"},
      {bech32_values("vx", {}), "Invalid address: Empty address data"},
      {bech32_bytes("vx", version1), "Invalid address: Unsupported version: 1"},
      {bech32_bytes("vx", {0, 1, 2, 3}),
       "Invalid address: Invalid length: expected 33 bytes, got 4"},
      {bech32_bytes("vx", std::vector<uint8_t>(34, 0)),
       "Invalid address: Invalid length: expected 33 bytes, got 34"},
  };
  // The 34-byte payload of zeros passes the version check and fails on length, whereas the version
  // 1 payload has the right length and stops at the version.
  for (const auto& c : cases) EXPECT_EQ(decode_error(c.text), c.error) << c.text;
}

// Either checksum variant is accepted, and so is an all upper-case text.
TEST(KvCoreAddress, AcceptsBech32ChecksumAndUpperCase) {
  std::vector<uint8_t> payload(33, 0x5a);
  payload[0] = 0;
  uint8_t key[32];
  korvalent::TextBuffer error;
  const std::string classic = bech32_bytes("vx", payload, Bech32Variant::kBech32);
  EXPECT_TRUE(korvalent::decode_address(classic.data(), classic.size(), key, &error));
  std::string upper = bech32_bytes("vx", payload);
  // Prefix and data are raised together, because a text with letters of both cases is refused.
  for (auto& ch : upper) ch = static_cast<char>(toupper(ch));
  EXPECT_TRUE(korvalent::decode_address(upper.data(), upper.size(), key, &error));
  EXPECT_EQ(key[0], 0x5a);
}

}  // namespace
