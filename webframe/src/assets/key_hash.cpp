#include "webframe/assets.h"

namespace webframe {

uint64_t asset_key_hash(std::string_view key, uint32_t seed) {
  constexpr uint64_t kOffset = 0xcbf29ce484222325ULL;
  constexpr uint64_t kPrime = 0x100000001b3ULL;
  uint64_t h = kOffset;
  for (int i = 0; i < 4; ++i) {
    h ^= (seed >> (8 * i)) & 0xffU;
    h *= kPrime;
  }
  for (unsigned char c : key) {
    h ^= c;
    h *= kPrime;
  }
  // FNV-1a's low bits depend only on the low bits of each input byte, so keys
  // that differ in letter case would share every `% n` slot for small powers
  // of two. A final avalanche spreads every input bit over the whole word.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace webframe
