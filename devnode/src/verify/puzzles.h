// The SHA-256 puzzles: the sponsorship claim (and the desktop DM request)
// and the spam attestation. Verified exactly; they are cheap.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "verify/address.h"
#include "webframe/result.h"

namespace devnode {

// nonce space (32 bytes) || nonce u64 little-endian.
std::array<uint8_t, 40> claim_puzzle_input(const std::array<uint8_t, 32>& nonce_space,
                                           uint64_t nonce);

// content hash 32 || attester 32 || reason u8 || timestamp u64 LE || nonce u64 LE.
std::array<uint8_t, 81> spam_puzzle_input(const std::array<uint8_t, 32>& content_hash,
                                          const PublicKey& attester, uint8_t reason,
                                          uint64_t timestamp, uint64_t nonce);

// SHA-256(input) must equal `claimed` and have at least `difficulty`
// leading zero bits. Errors begin "invalid proof of work".
webframe::Result<void> verify_sha256_puzzle(std::span<const uint8_t> input,
                                            const std::array<uint8_t, 32>& claimed,
                                            unsigned difficulty);

}  // namespace devnode
