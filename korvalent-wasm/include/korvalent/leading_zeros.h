// Leading zero bits of a byte string, the measure of every proof of work.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace korvalent {

// 8 per leading zero byte plus the leading zero bits of the first non-zero
// byte; the whole length in bits when all bytes are zero; 0 when empty.
unsigned leading_zero_bits(const uint8_t* data, size_t len);

}  // namespace korvalent
