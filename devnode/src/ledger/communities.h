// Communities formed out of public spaces: each has a space id of its own,
// but its threads stay in the parent space, listed here as having moved
// into it. The stand-in forms none itself; they come from the regtest
// fixture. Also which identity has read each community's notice.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "verify/address.h"

namespace devnode::ledger {

using CommunityId = std::array<uint8_t, 32>;
using NoticeId = std::array<uint8_t, 16>;

struct Community {
  CommunityId id{};
  SpaceId space_id{};  // the community's own
  SpaceId parent{};
  std::optional<std::string> name;  // none: it goes by its automatic name
  int64_t formed_at = 0;            // seconds
  int64_t formation_height = 0;
  int64_t founding_member_count = 0;
  std::vector<CommunityId> moved_threads;  // thread roots, in the order given
};

// The community's own space id: class 1 (public) over
// SHA-256("community:v1:" + hex id), cut to 15 bytes.
SpaceId community_space_id(const CommunityId& id);
// Its "community formed" notice: SHA-256("community_formed:" + hex id), cut to 16 bytes.
NoticeId community_notice_id(const CommunityId& id);
// The name it goes by until named: "community-" and the id's first 8 hex digits.
std::string community_auto_name(const CommunityId& id);

bool any_community(Db& db);
// Adding a community or a thread twice changes nothing.
void put_community(Db& db, const Community& community);
// Oldest first; of one parent, or of all.
std::vector<Community> list_communities(Db& db, const std::optional<SpaceId>& parent);
std::optional<Community> find_community_by_space(Db& db, const SpaceId& space);

void mark_notice_read(Db& db, const NoticeId& notice, const PublicKey& reader, int64_t now_seconds);
bool notice_read(Db& db, const NoticeId& notice, const PublicKey& reader);

}  // namespace devnode::ledger
