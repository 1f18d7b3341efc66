// The Argon2id action proof of work that every submitted action carries:
// an 82-byte challenge plus a big-endian nonce, hashed with 8 MiB, 1 pass,
// 2 lanes and the 8-byte nonce space as salt. The node recomputes one hash.
#pragma once

#include <array>
#include <cstdint>

#include "verify/address.h"
#include "webframe/result.h"

namespace devnode {

enum class ActionType : uint8_t {
  kSpaceCreation = 1,
  kPost = 2,
  kReply = 3,
  kEngage = 4,
  kIdentityUpdate = 5,
  kEdit = 6,
  kInvite = 7,
  kSpamAttestation = 8,
};

// Difficulties the clients mine at on every network.
uint8_t testnet_difficulty(ActionType type);

struct ActionPow {
  ActionType action = ActionType::kPost;
  std::array<uint8_t, 32> content_hash{};
  PublicKey author{};
  uint64_t timestamp = 0;
  uint8_t difficulty = 0;
  std::array<uint8_t, 8> nonce_space{};
  uint64_t nonce = 0;
};

std::array<uint8_t, 82> serialize_challenge(const ActionPow& pow);
std::array<uint8_t, 90> action_hash_input(const ActionPow& pow);
webframe::Result<std::array<uint8_t, 32>> compute_action_hash(const ActionPow& pow);

// Checks that `claimed_hash` is the recomputed hash, that it has at least
// `pow.difficulty` leading zero bits and that the difficulty reaches `floor`.
// Errors begin "invalid proof of work".
webframe::Result<void> verify_action_pow(const ActionPow& pow,
                                         const std::array<uint8_t, 32>& claimed_hash,
                                         uint8_t floor);

}  // namespace devnode
