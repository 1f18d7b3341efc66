/*
 * Runs the Bech32 code against the published BIP 173 and BIP 350 examples and against a byte
 * payload of its own. The valid strings check that the variant is recognised from the checksum
 * alone, and the invalid ones tie each string to the exact status it must produce. The remaining
 * tests cover encoding, the way back to bytes and the refusal of bad padding.
 */
#include "korvalent/bech32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvalent::Bech32Status;
using korvalent::Bech32Variant;

// The variant means something just when the status is kOk.
struct Decoded {
  Bech32Status status;
  Bech32Variant variant;
};

Decoded decode(const std::string& s) {
  char hrp[100];
  uint8_t values[100];
  // Zeroed because a failed decode does not set the variant, which is still copied into the
  // result. The 100-element buffers exceed the longest accepted text, so kBufferTooSmall cannot
  // hide the status under test.
  korvalent::Bech32Decoded5 info{};
  const auto st =
      korvalent::bech32_decode5(s.data(), s.size(), hrp, sizeof hrp, values, sizeof values, &info);
  return {st, info.variant};
}

// Covers an upper-case and a lower-case spelling of one text, prefixes that contain '1'
// themselves, and texts such as "?1ezyfcl" whose data part is nothing but the checksum.
TEST(KvCoreBech32, Bip173ValidStringsDecodeAsBech32) {
  for (const char* s : {
           "A12UEL5L",
           "a12uel5l",
           "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1"
           "tt5tgs",
           "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw",
           "11qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"
           "c8247j",
           "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w",
           "?1ezyfcl",
       }) {
    const auto d = decode(s);
    EXPECT_EQ(d.status, Bech32Status::kOk) << s;
    EXPECT_EQ(d.variant, Bech32Variant::kBech32) << s;
  }
}

// The shapes match those of the BIP 173 list, but the checksums end on the other constant, so the
// decoder must report the other variant.
TEST(KvCoreBech32, Bip350ValidStringsDecodeAsBech32m) {
  for (const char* s : {
           "A1LQFN3A",
           "a1lqfn3a",
           "an83characterlonghumanreadablepartthatcontainsthetheexcludedcharactersbioandnumber1"
           "1sg7hg6",
           "abcdef1l7aum6echk45nj3s0wdvt2fg8x9yrzpqzd3ryx",
           "11llllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll"
           "ludsr8",
           "split1checkupstagehandshakeupstreamerranterredcaperredlc445v",
           "?1v759aa",
       }) {
    const auto d = decode(s);
    EXPECT_EQ(d.status, Bech32Status::kOk) << s;
    EXPECT_EQ(d.variant, Bech32Variant::kBech32m) << s;
  }
}

TEST(KvCoreBech32, Bip350InvalidStringsAreRefused) {
  // The first three texts are joined from two strings because a hex escape swallows the hex digits
  // that follow: "\x201" would be read as a single character.
  const std::pair<std::string, Bech32Status> cases[] = {
      {std::string("\x20") + "1xj0phk", Bech32Status::kBadCharacter},
      {std::string("\x7f") + "1g6xzxy", Bech32Status::kBadCharacter},
      {std::string("\x80") + "1vctc34", Bech32Status::kBadCharacter},
      {"an84characterslonghumanreadablepartthatcontainsthetheexcludedcharactersbioandnumber11"
       "d6pts4",
       Bech32Status::kTooLong},
      {"qyrz8wqd2c9m", Bech32Status::kNoSeparator},
      {"1qyrz8wqd2c9m", Bech32Status::kEmptyHrp},
      {"y1b0jsk6g", Bech32Status::kBadDataCharacter},
      {"lt1igcx5c0", Bech32Status::kBadDataCharacter},
      {"in1muywd", Bech32Status::kShortChecksum},
      {"mm1crxm3i", Bech32Status::kBadDataCharacter},
      {"au1s5cgom", Bech32Status::kBadDataCharacter},
      {"M1VUXWEZ", Bech32Status::kBadChecksum},
      {"16plkw9", Bech32Status::kEmptyHrp},
      {"1p2gdwpf", Bech32Status::kEmptyHrp},
      {"A1LQfN3A", Bech32Status::kMixedCase},
  };
  // The status depends on the order of checks. "in1muywd" has five characters after the separator,
  // one short of a checksum, and fails before any lookup; "mm1crxm3i" has enough and fails on the
  // 'i' inside its checksum.
  for (const auto& [text, status] : cases) EXPECT_EQ(decode(text).status, status) << text;
}

// BIP 350's witness-v1 vector exercises the 5-bit encoder and the regrouping.
TEST(KvCoreBech32, EncodesBip350SegwitV1Vector) {
  const uint8_t program[32] = {0x79, 0xbe, 0x66, 0x7e, 0xf9, 0xdc, 0xbb, 0xac, 0x55, 0xa0, 0x62,
                               0x95, 0xce, 0x87, 0x0b, 0x07, 0x02, 0x9b, 0xfc, 0xdb, 0x2d, 0xce,
                               0x28, 0xd9, 0x59, 0xf2, 0x81, 0x5b, 0x16, 0xf8, 0x17, 0x98};
  uint8_t values[80];
  // The witness version is a 5-bit value of its own and is not regrouped with the program, so the
  // byte-level encoder cannot build this text.
  values[0] = 1;
  size_t n = 0;
  // The 256 program bits become 52 values, the last with four padding bits. They land behind the
  // version, which makes n + 1 = 53 values to encode.
  ASSERT_EQ(korvalent::convert_bits(program, 32, 8, 5, true, values + 1, sizeof values - 1, &n),
            Bech32Status::kOk);
  char out[100];
  size_t out_len = 0;
  ASSERT_EQ(korvalent::bech32_encode5("bc", 2, values, n + 1, Bech32Variant::kBech32m, out,
                                      sizeof out, &out_len),
            Bech32Status::kOk);
  EXPECT_EQ(std::string(out, out_len),
            "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0");
}

TEST(KvCoreBech32, BytePayloadRoundTripAndPaddingChecks) {
  // The account address form: a zero byte and 32 key bytes give 62 characters.
  uint8_t payload[33] = {};
  char out[100];
  size_t out_len = 0;
  ASSERT_EQ(korvalent::bech32_encode_bytes("vx", 2, payload, 33, Bech32Variant::kBech32m, out,
                                           sizeof out, &out_len),
            Bech32Status::kOk);
  const std::string addr(out, out_len);
  ASSERT_EQ(addr.size(), 62u);
  EXPECT_EQ(addr.substr(0, 56), "vx1" + std::string(53, 'q'));

  char hrp[10];
  uint8_t data[40];
  korvalent::Bech32DecodedBytes info{};
  // Decoding must return the 33 bytes from 53 values: 265 bits, of which the last one is padding
  // and has to be zero.
  ASSERT_EQ(korvalent::bech32_decode_bytes(addr.data(), addr.size(), hrp, sizeof hrp, data,
                                           sizeof data, &info),
            Bech32Status::kOk);
  EXPECT_EQ(info.data_len, 33u);
  EXPECT_EQ(std::string(hrp, info.hrp_len), "vx");
  EXPECT_EQ(info.variant, Bech32Variant::kBech32m);

  // Non-zero leftover bits are refused when regrouping back to bytes.
  const uint8_t five[] = {0, 1};  // 10 bits: one byte plus 2 bits that are not zero
  uint8_t bytes[4];
  size_t nb = 0;
  EXPECT_EQ(korvalent::convert_bits(five, 2, 5, 8, false, bytes, sizeof bytes, &nb),
            Bech32Status::kBadPadding);
}

}  // namespace
