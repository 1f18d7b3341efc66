// Space ids that anyone can compute: a class byte followed by the first 15
// bytes of a SHA-256. Profile and direct-message spaces follow the shared
// rule; public and app spaces are named by the node from their full name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "verify/address.h"

namespace devnode {

enum class SpaceClass : uint8_t {
  kSocial = 1,
  kProfile = 2,
  kDm = 3,
  kPrivate = 4,
  kApp = 5,
};

// "social", "profile", "dm", "private", "app" or "unknown" for byte 0.
std::string_view space_class_name(const SpaceId& id);

// 0x02 || SHA-256("profile:v1:" + lower-case hex key)[0..15)
SpaceId profile_space_id(const PublicKey& key);

// 0x03 || SHA-256("dm:v1:" + min(hex a, hex b) + ":" + max(...))[0..15)
SpaceId dm_space_id(const PublicKey& a, const PublicKey& b);

// An app namespace name: "@" + tag + ":" + display name.
struct AppName {
  std::string tag;
  std::string display;
};
std::optional<AppName> parse_app_name(std::string_view name);

// The id the node gives a public space: class 1, or 5 for an app
// namespace, over SHA-256("space:v1:" + the full name).
SpaceId named_space_id(std::string_view full_name);

}  // namespace devnode
