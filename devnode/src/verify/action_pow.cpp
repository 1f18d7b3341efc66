/*
 * Lays out a proof-of-work challenge as fixed bytes, hashes it with Argon2id and checks a claimed
 * hash against the result. The 82-byte challenge gets the nonce appended to make the 90-byte hash
 * input. Verification takes its minimum difficulty from the caller and leaves the costly hash for
 * last. The byte layout and the Argon2 parameters both determine the hash, so changing either
 * invalidates existing proofs.
 */
#include "verify/action_pow.h"

#include <argon2.h>
#include <sodium.h>

#include <algorithm>

#include "korvalent/leading_zeros.h"

namespace devnode {
namespace {

// 8192 KiB is 8 MiB of memory for each hash, on the verifying side as well.
constexpr uint32_t kMemoryKib = 8192;
constexpr uint32_t kPasses = 1;
constexpr uint32_t kLanes = 2;

void put_u64_be(uint8_t* out, uint64_t v) {
  // The highest byte goes first whatever the host's byte order: the value 1 becomes seven zero
  // bytes and then 01.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

}  // namespace

uint8_t testnet_difficulty(ActionType type) {
  switch (type) {
    case ActionType::kSpaceCreation:
      return 12;
    case ActionType::kPost:
      return 10;
    case ActionType::kReply:
      return 8;
    case ActionType::kEngage:
      return 6;
    case ActionType::kIdentityUpdate:
      return 10;
    case ActionType::kEdit:
      return 8;
    case ActionType::kInvite:
      return 8;
    case ActionType::kSpamAttestation:
      return 8;
  }
  // Reached only by a value outside the listed actions. As a floor, 255 leading zero bits is out
  // of practical reach.
  return 255;
}

std::array<uint8_t, 82> serialize_challenge(const ActionPow& pow) {
  std::array<uint8_t, 82> out{};
  // Offsets: action 0, content hash 1, author 33, timestamp 65, difficulty 73, nonce space 74.
  out[0] = static_cast<uint8_t>(pow.action);
  std::copy(pow.content_hash.begin(), pow.content_hash.end(), out.begin() + 1);
  std::copy(pow.author.begin(), pow.author.end(), out.begin() + 33);
  put_u64_be(out.data() + 65, pow.timestamp);
  out[73] = pow.difficulty;
  std::copy(pow.nonce_space.begin(), pow.nonce_space.end(), out.begin() + 74);
  return out;
}

std::array<uint8_t, 90> action_hash_input(const ActionPow& pow) {
  std::array<uint8_t, 90> out{};
  const auto challenge = serialize_challenge(pow);
  std::copy(challenge.begin(), challenge.end(), out.begin());
  put_u64_be(out.data() + 82, pow.nonce);
  return out;
}

webframe::Result<std::array<uint8_t, 32>> compute_action_hash(const ActionPow& pow) {
  const auto input = action_hash_input(pow);
  std::array<uint8_t, 32> out{};
  // The nonce space serves as the salt although it is already part of the input; Argon2 refuses
  // salts shorter than 8 bytes.
  const int rc =
      argon2id_hash_raw(kPasses, kMemoryKib, kLanes, input.data(), input.size(),
                        pow.nonce_space.data(), pow.nonce_space.size(), out.data(), out.size());
  if (rc != ARGON2_OK) {
    return webframe::make_error(std::string("proof of work could not be computed: ") +
                                argon2_error_message(rc));
  }
  return out;
}

webframe::Result<void> verify_action_pow(const ActionPow& pow,
                                         const std::array<uint8_t, 32>& claimed_hash,
                                         uint8_t floor) {
  if (pow.difficulty < floor) {
    return webframe::make_error("invalid proof of work: difficulty " +
                                std::to_string(pow.difficulty) + " is below the minimum " +
                                std::to_string(floor));
  }
  // Looks only at the claimed hash, so a hopeless proof is turned away without running Argon2.
  // Invented zeros pass here but fail the comparison below.
  if (korvalent::leading_zero_bits(claimed_hash.data(), claimed_hash.size()) < pow.difficulty) {
    return webframe::make_error("invalid proof of work: hash has too few leading zero bits");
  }
  auto computed = compute_action_hash(pow);
  if (!computed) return std::move(computed).take_error();
  // Returns 0 when equal, in a time that does not depend on where the bytes differ.
  if (sodium_memcmp(computed->data(), claimed_hash.data(), claimed_hash.size()) != 0) {
    return webframe::make_error("invalid proof of work: hash does not match the challenge");
  }
  return webframe::ok();
}

}  // namespace devnode
