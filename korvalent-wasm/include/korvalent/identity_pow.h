// The identity proof of work: SHA-256 over public key (32 bytes) || timestamp
// || nonce (both unsigned 64-bit little-endian) must start with `difficulty`
// zero bits. A browser identity mines it once.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "korvalent/text_buffer.h"

namespace korvalent {

inline constexpr size_t kIdentityPowMessageSize = 48;
inline constexpr unsigned kIdentityDifficultyMin = 1;
inline constexpr unsigned kIdentityDifficultyMax = 64;
inline constexpr unsigned kDefaultIdentityDifficulty = 20;
inline constexpr double kDefaultHashRate = 500000.0;  // hashes per second

struct IdentityPowSolution {
  uint64_t nonce;
  uint64_t attempts;  // nonces tried: nonce + 1 - the start nonce
  uint64_t timestamp;
  uint8_t hash[32];
};

void identity_pow_message(const uint8_t public_key[32], uint64_t timestamp, uint64_t nonce,
                          uint8_t out[kIdentityPowMessageSize]);

// Tries at most `max_attempts` nonces from `start_nonce` upward at the given
// timestamp, so that a search in batches can go on where the last one
// stopped. Fails with the difficulty text for a difficulty outside 1 to 64,
// or with the mining-limit text when none of those nonces qualifies. The
// search never wraps past the largest nonce.
bool mine_identity_pow(const uint8_t public_key[32], unsigned difficulty, uint64_t timestamp,
                       uint64_t max_attempts, uint64_t start_nonce, IdentityPowSolution* out,
                       TextBuffer* error);

// Whether the proof reaches `difficulty` (any value; 0 always passes).
// `hash_out`, when given, receives the message hash.
bool verify_identity_pow(const uint8_t public_key[32], uint64_t timestamp, uint64_t nonce,
                         unsigned difficulty, uint8_t hash_out[32]);

// Seconds that 2^difficulty attempts take at `hashes_per_second`
// (infinity for 0).
double estimate_mining_time(unsigned difficulty, double hashes_per_second);

}  // namespace korvalent
