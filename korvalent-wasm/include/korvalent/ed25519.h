// Ed25519 signatures (RFC 8032): key pairs from a 32-byte seed, signing and
// verification. Signing takes constant time in the secret values.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace korvalent {

inline constexpr size_t kEd25519SeedSize = 32;
inline constexpr size_t kEd25519PublicKeySize = 32;
inline constexpr size_t kEd25519SignatureSize = 64;

// A signing key expanded from its seed, and its public key.
struct Ed25519Key {
  uint8_t seed[kEd25519SeedSize];
  uint8_t public_key[kEd25519PublicKeySize];
  uint8_t scalar[32];  // the clamped secret scalar
  uint8_t prefix[32];  // the second half of SHA-512(seed), for the nonce
};

void ed25519_key_from_seed(const uint8_t seed[kEd25519SeedSize], Ed25519Key* key);

void ed25519_sign(const Ed25519Key& key, const uint8_t* message, size_t message_len,
                  uint8_t signature[kEd25519SignatureSize]);

// False for a key that is no valid point encoding, a signature whose S is not
// below the group order, or any mismatch.
bool ed25519_verify(const uint8_t public_key[kEd25519PublicKeySize], const uint8_t* message,
                    size_t message_len, const uint8_t signature[kEd25519SignatureSize]);

// Overwrites the key's secret parts in a way the compiler keeps.
void ed25519_wipe(Ed25519Key* key);

}  // namespace korvalent
