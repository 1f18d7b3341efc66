/*
 * Checks leading_zero_bits on a table with empty input, a set top bit, bits split across bytes,
 * and 32 zero bytes, which count as 256.
 */
#include "korvalent/leading_zeros.h"

#include <gtest/gtest.h>

#include <vector>

TEST(KvCoreLeadingZeroBits, Cases) {
  struct Case {
    std::vector<uint8_t> bytes;
    unsigned bits;
  };
  const Case cases[] = {
      {{}, 0},
      {{0x00, 0x0f}, 12},
      {{0x01}, 7},
      {{0x00, 0x80}, 8},
      {{0x80, 0x00}, 0},
      {std::vector<uint8_t>(32, 0), 256},
      {{0x00, 0x00, 0x00, 0x01, 0xff}, 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(korvalent::leading_zero_bits(c.bytes.data(), c.bytes.size()), c.bits);
  }
}
