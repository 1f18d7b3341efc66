/*
 * Counts the zero bits ahead of the first set bit, taking each byte from its top bit; all-zero
 * input gives 8 * len.
 */
#include "korvalent/leading_zeros.h"

namespace korvalent {

unsigned leading_zero_bits(const uint8_t* data, size_t len) {
  unsigned bits = 0;
  for (size_t i = 0; i < len; ++i) {
    const uint8_t byte = data[i];
    if (byte == 0) {
      bits += 8;
      continue;
    }
    for (uint8_t mask = 0x80; (byte & mask) == 0; mask >>= 1) ++bits;
    return bits;
  }
  return bits;
}

}  // namespace korvalent
