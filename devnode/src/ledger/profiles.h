// Public profiles decoded from profile posts ("[PROFILE_INFO]" and
// "[PROFILE_AVATAR]" segments, one or both per post), and the display
// names the node knows for keys. The newest post wins per segment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db.h"
#include "verify/address.h"

namespace devnode::ledger {

struct Profile {
  std::optional<std::string> display_name, bio, website;
  std::optional<int64_t> info_at;  // ms, the post's time
  std::optional<std::string> avatar_content_id, avatar_format;
  std::optional<int64_t> avatar_at;
};

// Applies the segments of a profile post's body; text that is no profile
// segment is ignored.
void apply_profile_post(Db& db, const PublicKey& author, std::string_view body,
                        int64_t created_at_ms);

std::optional<Profile> find_profile(Db& db, const PublicKey& key);

// The profile's display name, else the name a node in this store gave its
// own identity.
std::optional<std::string> display_name(Db& db, const PublicKey& key);

}  // namespace devnode::ledger
