/*
 * Searches for a nonce that binds a public key and timestamp to a SHA-256 hash with enough leading
 * zero bits, checks such a nonce, and estimates the cost. Miner and verifier share the layout
 * written by identity_pow_message. The miner patches the nonce into a ready-padded block while the
 * verifier runs the general sha256, so both routes must yield the same digest.
 */
#include "korvalent/identity_pow.h"

#include "korvalent/leading_zeros.h"
#include "korvalent/messages.h"
#include "korvalent/sha256.h"

namespace korvalent {
namespace {

void store_le64(uint8_t* out, uint64_t v) {
  for (unsigned i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void identity_pow_message(const uint8_t public_key[32], uint64_t timestamp, uint64_t nonce,
                          uint8_t out[kIdentityPowMessageSize]) {
  for (unsigned i = 0; i < 32; ++i) out[i] = public_key[i];
  store_le64(out + 32, timestamp);
  store_le64(out + 40, nonce);
}

bool mine_identity_pow(const uint8_t public_key[32], unsigned difficulty, uint64_t timestamp,
                       uint64_t max_attempts, uint64_t start_nonce, IdentityPowSolution* out,
                       TextBuffer* error) {
  if (difficulty < kIdentityDifficultyMin || difficulty > kIdentityDifficultyMax) {
    difficulty_range_error(error, difficulty, kIdentityDifficultyMin, kIdentityDifficultyMax);
    return false;
  }
  // The 48-byte message padded into its single SHA-256 block; each attempt
  // rewrites the nonce field and hashes the block again.
  uint8_t block[64] = {};
  identity_pow_message(public_key, timestamp, 0, block);
  // SHA-256 padding done once: the marker byte follows the message, and 48 * 8 = 384 = 0x180 bits
  // puts 0x01 and 0x80 in the last two bytes. The zeroed bytes between already serve as the rest
  // of the length field.
  block[kIdentityPowMessageSize] = 0x80;
  block[62] = (kIdentityPowMessageSize * 8) >> 8;
  block[63] = (kIdentityPowMessageSize * 8) & 0xff;
  // Nonces from the start up to, not including, 2^64 - 1: a late start
  // shortens the search rather than wrapping round to nonces already tried.
  const uint64_t room = UINT64_MAX - start_nonce;
  const uint64_t limit = max_attempts < room ? max_attempts : room;
  uint8_t hash[32];
  for (uint64_t tried = 0; tried < limit; ++tried) {
    const uint64_t nonce = start_nonce + tried;
    // Offset 40 must match where identity_pow_message puts the nonce.
    store_le64(block + 40, nonce);
    sha256_padded_block(block, hash);
    if (leading_zero_bits(hash, sizeof hash) >= difficulty) {
      out->nonce = nonce;
      out->attempts = tried + 1;
      out->timestamp = timestamp;
      for (unsigned i = 0; i < 32; ++i) out->hash[i] = hash[i];
      return true;
    }
  }
  mining_limit_error(error, limit, difficulty);
  return false;
}

// No range check here: difficulty 0 accepts any hash and one above 256 accepts none. A non-null
// hash_out is filled even when the answer is false.
bool verify_identity_pow(const uint8_t public_key[32], uint64_t timestamp, uint64_t nonce,
                         unsigned difficulty, uint8_t hash_out[32]) {
  uint8_t message[kIdentityPowMessageSize];
  identity_pow_message(public_key, timestamp, nonce, message);
  uint8_t hash[32];
  sha256(message, sizeof message, hash);
  if (hash_out != nullptr) {
    for (unsigned i = 0; i < 32; ++i) hash_out[i] = hash[i];
  }
  return leading_zero_bits(hash, sizeof hash) >= difficulty;
}

// A hash meets the difficulty with chance 1 in 2^difficulty, so that power is the mean number of
// tries.
double estimate_mining_time(unsigned difficulty, double hashes_per_second) {
  double attempts = 1.0;
  for (unsigned i = 0; i < difficulty; ++i) attempts *= 2.0;
  return attempts / hashes_per_second;
}

}  // namespace korvalent
