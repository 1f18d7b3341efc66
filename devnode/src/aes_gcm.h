// AES-256-GCM (OpenSSL) over a random 12-byte IV, laid out as
// iv | ciphertext | 16-byte tag: the form of the "[PRIVATE:v1:" envelope
// and of the space keys the store keeps sealed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace devnode {

inline constexpr size_t kAesKeyBytes = 32;
inline constexpr size_t kGcmIvBytes = 12;
inline constexpr size_t kGcmTagBytes = 16;

// 32 bytes that are wiped when they go out of scope.
struct SecretKey {
  std::array<uint8_t, kAesKeyBytes> bytes{};
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey();
};

// iv | ciphertext | tag, or nothing when the platform refuses.
std::optional<std::vector<uint8_t>> gcm_seal(const SecretKey& key, std::span<const uint8_t> plain,
                                             std::span<const uint8_t> aad = {});
// The plaintext of iv | ciphertext | tag, or nothing when the tag fails.
std::optional<std::vector<uint8_t>> gcm_open(const SecretKey& key, std::span<const uint8_t> sealed,
                                             std::span<const uint8_t> aad = {});

}  // namespace devnode
