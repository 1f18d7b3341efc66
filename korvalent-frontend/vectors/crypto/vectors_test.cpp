// vectors.json must be exactly what OpenSSL and libargon2 compute from the
// fixed inputs, so that the runtime's tests compare against an independent
// reference. After a deliberate change run frontend_vectors_write.
#include "vectors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korvalent::vectors {
namespace {

using json = nlohmann::ordered_json;

// A file that can't be opened only records a non-fatal failure here. Parsing then throws on the
// empty text, so the calling test ends there instead of comparing against nothing.
json load_file() {
  std::ifstream in(KORVALENT_VECTORS_JSON);
  EXPECT_TRUE(in.good()) << KORVALENT_VECTORS_JSON;
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

TEST(FrontendVectors, FileMatchesIndependentComputation) {
  const json file = load_file();
  const json computed = compute_all();
  // Equal counts, together with the lookup of each computed section below, also rule out extra
  // sections in the file.
  ASSERT_EQ(file.size(), computed.size());
  for (const auto& [section, value] : computed.items()) {
    // This has to stop the test: `file` is const, and operator[] on a const json object must not
    // be given an absent key.
    ASSERT_TRUE(file.contains(section)) << section;
    if (value.is_array()) {
      ASSERT_EQ(file[section].size(), value.size()) << section;
      for (std::size_t i = 0; i < value.size(); ++i) {
        // Comparing the dumped text is stricter than comparing values, since 1 and 1.0 are equal
        // as json numbers but print differently. Going element by element lets a failure name its
        // index.
        EXPECT_EQ(file[section][i].dump(1), value[i].dump(1)) << section << "[" << i << "]";
      }
    } else {
      EXPECT_EQ(file[section].dump(1), value.dump(1)) << section;
    }
  }
}

// The hand-written Bech32m encoder against BIP-350's valid test strings.
TEST(FrontendVectors, Bech32mMatchesBip350) {
  EXPECT_EQ(bech32m_encode_5bit("a", {}), "a1lqfn3a");
  std::vector<uint8_t> descending;
  // The counter is signed so that the loop can end at -1 after pushing 0.
  for (int v = 31; v >= 0; --v) descending.push_back(static_cast<uint8_t>(v));
  EXPECT_EQ(bech32m_encode_5bit("abcdef", descending),
            "abcdef1l7aum6echk45nj3s0wdvt2fg8x9yrzpqzd3ryx");
  EXPECT_EQ(bech32m_encode_5bit("?", {}), "?1v759aa");
}

TEST(FrontendVectors, LayoutsHaveTheirSizes) {
  const json v = compute_all();
  for (const auto& c : v["action_challenges"]) {
    // Sizes are in hex digits, two per byte: an 82-byte challenge is 164 characters, and its hash
    // input is 8 bytes longer.
    EXPECT_EQ(c["challenge"].get<std::string>().size(), 82u * 2);
    EXPECT_EQ(c["hash_input"].get<std::string>().size(), 90u * 2);
  }
  EXPECT_EQ(v["records"]["claim"]["bytes"].get<std::string>().size(), 88u * 2);
  EXPECT_EQ(v["records"]["offers"][0]["bytes"].get<std::string>().size(), 72u * 2);
  EXPECT_EQ(v["records"]["cancel"]["bytes"].get<std::string>().size(), 24u * 2);
  EXPECT_EQ(v["records"]["decision"]["bytes"].get<std::string>().size(), 40u * 2);
  EXPECT_EQ(v["records"]["list"]["bytes"].get<std::string>().size(), 62u * 2);
  for (const auto& s : v["space_ids"]) {
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with "sp1".
    EXPECT_EQ(s["sp1"].get<std::string>().rfind("sp1", 0), 0u);
  }
}

TEST(FrontendVectors, LeadingZeroBits) {
  EXPECT_EQ(leading_zero_bits(Bytes(32, 0)), 256u);
  // 0x01 is 00000001 in binary, so counting stops after 7 zeros and 0xff adds nothing. In the next
  // case the zero byte gives 8 and 0x80 starts with a one, so the total stays 8.
  EXPECT_EQ(leading_zero_bits(Bytes{0x01, 0xff}), 7u);
  EXPECT_EQ(leading_zero_bits(Bytes{0x00, 0x80}), 8u);
}

}  // namespace
}  // namespace korvalent::vectors
