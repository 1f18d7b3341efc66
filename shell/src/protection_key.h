// The per-user key that protects the secrets clients keep in browser
// storage. It never lives in a website-data folder: it comes from the Secret
// Service where a keyring runs, else from a file only the user can read.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "webframe/result.h"

namespace framelet {

inline constexpr size_t kProtectionKeyBytes = 32;

// The key as standard base64 of 32 random bytes, from `file` (mode 0600),
// created when missing. Two processes creating it at once end with one key.
// A file holding anything but a key is moved aside to a free
// "<name>.damaged-<n>" name and a new key is made.
webframe::Result<std::string> key_from_file(const std::filesystem::path& file);

// Where a keyring keeps the key: given the key this user already has (if
// any) as the one to store when it holds none, it answers its key, or an
// error when it cannot be reached.
using Keyring = std::function<webframe::Result<std::string>(const std::optional<std::string>&)>;

// The key from `keyring` when there is one and it answers, else from
// `fallback_file`. A key the keyring answers is also written to the file
// when that holds none, so the user keeps one key with or without it.
webframe::Result<std::string> load_protection_key_with(const std::filesystem::path& fallback_file,
                                                       const std::filesystem::path& lock_file,
                                                       const Keyring* keyring);

// The key from the Secret Service when a session bus is there and the
// service answers; otherwise from `fallback_file`. `lock_file` serialises
// the look-up-or-create between processes.
webframe::Result<std::string> load_protection_key(const std::filesystem::path& fallback_file,
                                                  const std::filesystem::path& lock_file);

}  // namespace framelet
