// Ed25519 key pairs and verification (libsodium), and the signed 41-byte
// content record that posts and replies carry.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "encoding.h"
#include "verify/address.h"

namespace devnode {

using Seed = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;

// Holds an Ed25519 signing key and wipes it from memory on destruction.
class KeyPair {
 public:
  static KeyPair from_seed(const Seed& seed);
  static KeyPair generate();
  KeyPair(const KeyPair&) = delete;
  KeyPair& operator=(const KeyPair&) = delete;
  KeyPair(KeyPair&& other) noexcept;
  KeyPair& operator=(KeyPair&& other) noexcept;
  ~KeyPair();

  const PublicKey& public_key() const { return public_key_; }
  Seed seed() const;
  Signature sign(std::span<const uint8_t> message) const;

 private:
  KeyPair() = default;
  PublicKey public_key_{};
  std::array<uint8_t, 64> secret_{};
};

bool verify_signature(const PublicKey& key, std::span<const uint8_t> message,
                      const Signature& signature);

// SHA-256(content) || timestamp u64 little-endian || private flag.
std::array<uint8_t, 41> content_record(std::string_view content, uint64_t timestamp,
                                       bool is_private);

// "SPAM_ATTESTATION" || content hash || reason u8 || timestamp u64 little-endian.
std::array<uint8_t, 57> spam_attestation_record(const std::array<uint8_t, 32>& content_hash,
                                                uint8_t reason, uint64_t timestamp);

}  // namespace devnode
