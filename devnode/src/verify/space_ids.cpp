/*
 * Derives space ids from text: a class-specific string is hashed, and with_class puts the class
 * byte before the digest's first 15 bytes. The id can thus be recomputed by anyone who knows the
 * inputs, and space_class_name reads the class back from byte 0. The "v1" strings are part of the
 * id, so editing one changes all ids made from it.
 */
#include "verify/space_ids.h"

#include <algorithm>

#include "encoding.h"
#include "korvalent/sha256.h"

namespace devnode {
namespace {

SpaceId with_class(SpaceClass cls, std::string_view text) {
  uint8_t digest[32];
  korvalent::sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest);
  SpaceId id;
  id[0] = static_cast<uint8_t>(cls);
  std::copy(digest, digest + 15, id.begin() + 1);
  return id;
}

bool is_tag_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string_view space_class_name(const SpaceId& id) {
  switch (id[0]) {
    case static_cast<uint8_t>(SpaceClass::kSocial):
      return "social";
    case static_cast<uint8_t>(SpaceClass::kProfile):
      return "profile";
    case static_cast<uint8_t>(SpaceClass::kDm):
      return "dm";
    case static_cast<uint8_t>(SpaceClass::kPrivate):
      return "private";
    case static_cast<uint8_t>(SpaceClass::kApp):
      return "app";
    default:
      return "unknown";
  }
}

SpaceId profile_space_id(const PublicKey& key) {
  return with_class(SpaceClass::kProfile, "profile:v1:" + to_hex(key));
}

SpaceId dm_space_id(const PublicKey& a, const PublicKey& b) {
  const std::string ha = to_hex(a);
  const std::string hb = to_hex(b);
  // Sorting the hex keys gives both participants the same id whichever is passed first: keys
  // starting 0a and f1 hash as 0a... then f1... in either call.
  return with_class(SpaceClass::kDm, "dm:v1:" + std::min(ha, hb) + ":" + std::max(ha, hb));
}

std::optional<AppName> parse_app_name(std::string_view name) {
  // The shortest valid name is "@a:b", four characters.
  if (name.size() < 4 || name.front() != '@') return std::nullopt;
  const auto colon = name.find(':');
  // The first colon ends the tag, and positions 2 to 33 mean a tag of 1 to 32 characters. Later
  // colons belong to the display name: "@a:b:c" gives the tag "a" and the display "b:c".
  if (colon == std::string_view::npos || colon < 2 || colon > 33) return std::nullopt;
  const std::string_view tag = name.substr(1, colon - 1);
  if (!std::all_of(tag.begin(), tag.end(), is_tag_char)) return std::nullopt;
  const std::string_view display = name.substr(colon + 1);
  if (display.empty()) return std::nullopt;
  return AppName{std::string(tag), std::string(display)};
}

SpaceId named_space_id(std::string_view full_name) {
  // A name that fails the app rules is not refused; it simply gets the social class.
  const SpaceClass cls = parse_app_name(full_name) ? SpaceClass::kApp : SpaceClass::kSocial;
  return with_class(cls, "space:v1:" + std::string(full_name));
}

}  // namespace devnode
