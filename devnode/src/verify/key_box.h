// The key box that hands a space key from one account to another: X25519
// between the two accounts' Ed25519 keys (converted), and XSalsa20-Poly1305
// keyed directly with the shared secret, laid out nonce 24 | tag 16 |
// ciphertext. Not a NaCl box: there is no HSalsa20 step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "verify/address.h"
#include "verify/signature.h"

namespace devnode {

inline constexpr size_t kKeyBoxOverhead = 40;
inline constexpr size_t kSpaceKeyBytes = 32;
// A sealed 32-byte space key.
inline constexpr size_t kKeyBoxBytes = kKeyBoxOverhead + kSpaceKeyBytes;

using X25519Key = std::array<uint8_t, 32>;

// The X25519 secret of an Ed25519 seed (SHA-512, clamped). Wipe after use.
X25519Key x25519_secret(const Seed& seed);
// The birational map of an Ed25519 public key; nothing for a key that
// libsodium refuses (not on the curve, small order).
std::optional<X25519Key> x25519_public(const PublicKey& ed25519);

// Nothing when the shared secret is all zeros (a low-order key).
std::optional<std::vector<uint8_t>> seal_key_box(std::span<const uint8_t> message,
                                                 const X25519Key& recipient_public,
                                                 const X25519Key& sender_secret);
// Nothing for a box that is short, altered or sealed for another key.
std::optional<std::vector<uint8_t>> open_key_box(std::span<const uint8_t> box,
                                                 const X25519Key& sender_public,
                                                 const X25519Key& recipient_secret);

// Between two Ed25519 identities: `own_seed` seals for or opens from `other`.
std::optional<std::vector<uint8_t>> seal_for(std::span<const uint8_t> message, const Seed& own_seed,
                                             const PublicKey& other);
std::optional<std::vector<uint8_t>> open_from(std::span<const uint8_t> box, const Seed& own_seed,
                                              const PublicKey& other);

}  // namespace devnode
