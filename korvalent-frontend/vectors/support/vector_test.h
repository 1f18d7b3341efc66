// What every libsodium-backed vector test shares: lower-case hex both ways,
// the check of a checked-in vectors.json against what the references
// compute now (or its rewrite under --regenerate), and the test main.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korvalent::vectors {

using Bytes = std::vector<uint8_t>;
using Json = nlohmann::ordered_json;

inline std::string hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

/** The bytes of an even-length hex text; anything else fails the test and gives nothing. */
inline Bytes unhex(const std::string& text) {
  Bytes out(text.size() / 2);
  size_t len = 0;
  if (text.size() % 2 != 0 ||
      sodium_hex2bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr) !=
          0 ||
      len != out.size()) {
    ADD_FAILURE() << "not hex: " << text;
    return {};
  }
  return out;
}

inline bool& regenerate_requested() {
  static bool requested = false;
  return requested;
}

/**
 * Compares the file at `path` with `expected`; under --regenerate writes
 * `expected` there instead and skips. `program` names the test binary in
 * the hints.
 */
inline void check_vector_file(const char* path, const Json& expected, const char* program) {
  if (regenerate_requested()) {
    std::ofstream file(path, std::ios::trunc);
    file << expected.dump(2) << "\n";
    ASSERT_TRUE(file.good()) << "cannot write " << path;
    GTEST_SKIP() << "rewrote " << path;
  }
  std::ifstream file(path);
  ASSERT_TRUE(file.is_open()) << "missing " << path << " (run " << program << " --regenerate)";
  EXPECT_EQ(Json::parse(file), expected) << path << " differs from the references; run " << program
                                         << " --regenerate if the inputs were changed on purpose";
}

/** The test main: gtest's flags, --regenerate, and libsodium ready. */
inline int run_vector_tests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--regenerate") == 0) regenerate_requested() = true;
  }
  if (sodium_init() < 0) return 1;
  return RUN_ALL_TESTS();
}

}  // namespace korvalent::vectors
