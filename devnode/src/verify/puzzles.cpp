/*
 * Lays out the inputs of the SHA-256 puzzles and checks solutions. A caller builds the input with
 * one of the two layout functions and passes it, with the claimed hash, to verify_sha256_puzzle.
 * Integers are little-endian here, unlike in the market records.
 */
#include "verify/puzzles.h"

#include <algorithm>

#include "korvalent/leading_zeros.h"
#include "korvalent/sha256.h"

namespace devnode {
namespace {

// Lowest byte first: 0x0201 is written as 01 02 and then six zeros. Writing byte by byte also
// suits the unaligned offsets 65 and 73.
void put_le64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::array<uint8_t, 40> claim_puzzle_input(const std::array<uint8_t, 32>& nonce_space,
                                           uint64_t nonce) {
  std::array<uint8_t, 40> out{};
  std::copy(nonce_space.begin(), nonce_space.end(), out.begin());
  put_le64(out.data() + 32, nonce);
  return out;
}

std::array<uint8_t, 81> spam_puzzle_input(const std::array<uint8_t, 32>& content_hash,
                                          const PublicKey& attester, uint8_t reason,
                                          uint64_t timestamp, uint64_t nonce) {
  std::array<uint8_t, 81> out{};
  std::copy(content_hash.begin(), content_hash.end(), out.begin());
  std::copy(attester.begin(), attester.end(), out.begin() + 32);
  out[64] = reason;
  put_le64(out.data() + 65, timestamp);
  put_le64(out.data() + 73, nonce);
  return out;
}

webframe::Result<void> verify_sha256_puzzle(std::span<const uint8_t> input,
                                            const std::array<uint8_t, 32>& claimed,
                                            unsigned difficulty) {
  std::array<uint8_t, 32> digest{};
  korvalent::sha256(input.data(), input.size(), digest.data());
  // The hash is recomputed and compared first, so the zero bits below are counted on a digest that
  // really belongs to this input. A difficulty of 0 then accepts any matching hash.
  if (digest != claimed) {
    return webframe::make_error("invalid proof of work: hash does not match the puzzle input");
  }
  if (korvalent::leading_zero_bits(digest.data(), digest.size()) < difficulty) {
    return webframe::make_error("invalid proof of work: hash has too few leading zero bits");
  }
  return webframe::ok();
}

}  // namespace devnode
