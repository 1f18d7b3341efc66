// identity.enc: "VXID", a format byte, the 32-byte public key, then the
// Argon2id salt, the secretbox nonce and the sealed seed. The format byte
// names the key-derivation cost, so a file always unlocks with the cost it
// was made with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "verify/signature.h"

namespace devnode {

enum class KdfCost : uint8_t {
  kStandard = 1,  // mainnet and testnet
  kFast = 2,      // regtest: unlock stays far inside the host's 500 ms check
};

inline constexpr size_t kIdentityFileSize = 4 + 1 + 32 + 16 + 24 + 48;

// Builds the file content for a new identity sealed under `password`.
std::string seal_identity(const KeyPair& key, std::string_view password, KdfCost cost);

struct UnlockError {
  enum class Kind {
    kUnreadable,     // missing, short, bad magic, unknown format, damaged
    kWrongPassword,  // the seal does not open with this password
  } kind;
  std::string message;
};

// Unlocks file content. Returns the key pair or the reason it failed.
struct UnlockResult {
  std::optional<KeyPair> key;
  std::optional<UnlockError> error;
};
UnlockResult unlock_identity(std::string_view content, std::string_view password);

// Checks the structure without the password (magic, format, size).
std::optional<UnlockError> check_identity_structure(std::string_view content);

}  // namespace devnode
