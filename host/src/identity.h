// The identity file that `qn` writes: whether it is there, the account
// address of the public key it holds, its creation through `qn`, and its
// archiving when the user starts afresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/json.h"
#include "webframe/result.h"

namespace lanternhub {

inline constexpr std::string_view kIdentityFileName = "identity.enc";
inline constexpr std::string_view kIdentityArchivePrefix = "identity.enc.bak-";
inline constexpr size_t kIdentityMinSize = 37;  // magic, one byte, 32-byte key

struct IdentityStatus {
  bool exists = false;
  std::optional<std::string> address;  // set exactly when exists

  // {"exists", "address"} in that order.
  webframe::OrderedJson to_json() const;
  bool operator==(const IdentityStatus&) const = default;
};

// "vx1q..." (62 characters): Bech32m with prefix "vx" over a zero byte and
// the 32 key bytes.
webframe::Result<std::string> account_address(std::span<const uint8_t, 32> public_key);

// Reads data_dir/identity.enc: absent gives exists false; a file that is too
// short or has the wrong magic gives the matching error text.
webframe::Result<IdentityStatus> read_identity_file(const std::filesystem::path& data_dir);

// Renames identity.enc to "identity.enc.bak-" + seconds within its folder,
// never replacing an earlier archive: when that name is taken the next free
// of "-2", "-3", ... is appended. No file: nothing happens.
webframe::Result<void> archive_identity(const std::filesystem::path& data_dir, uint64_t seconds);

// Whole seconds since 1970 from the system clock, 0 before 1970.
uint64_t unix_seconds_now();

// The network flag when there is one, then identity create --data-dir base.
std::vector<std::string> identity_create_args(std::string_view network,
                                              const std::filesystem::path& base_dir);

// Runs `qn identity create`, the password only in KORVALENT_PASSWORD, reading
// both output pipes to their end while it runs. Blocks: call it from a thread
// of its own. A `qn` that has not ended after `limit` is killed.
webframe::Result<void> run_identity_create(const std::filesystem::path& exe,
                                           const std::vector<std::string>& args,
                                           const std::string& password,
                                           std::chrono::milliseconds limit);

// The longest password the host hands to `qn`. It travels in the child's
// environment, where one entry may not pass 128 KiB; a longer one would fail
// with the system's "Argument list too long" instead of a word for the user.
inline constexpr size_t kMaxPasswordChars = 1024;
inline constexpr std::string_view kPasswordTooLong =
    "Password is too long: use at most 1024 characters.";
// Characters (code points) beyond kMaxPasswordChars.
bool password_too_long(std::string_view password);

inline constexpr std::chrono::milliseconds kIdentityCreateLimit = std::chrono::minutes(2);

}  // namespace lanternhub
