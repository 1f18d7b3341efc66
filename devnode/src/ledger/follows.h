// Each user's follows of spaces and of other users, and saved posts: the
// durable copy of preferences that several clients merge.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "db.h"
#include "verify/address.h"

namespace devnode::ledger {

using ContentHash = std::array<uint8_t, 32>;

// Following again keeps the first time; unfollowing what is not followed
// changes nothing.
void follow_space(Db& db, const PublicKey& user, const SpaceId& space, int64_t now_seconds);
void unfollow_space(Db& db, const PublicKey& user, const SpaceId& space);
void follow_user(Db& db, const PublicKey& user, const PublicKey& target, int64_t now_seconds);
void unfollow_user(Db& db, const PublicKey& user, const PublicKey& target);
void save_post(Db& db, const PublicKey& user, const ContentHash& content, int64_t now_seconds);
void unsave_post(Db& db, const PublicKey& user, const ContentHash& content);

template <class Id>
struct Followed {
  Id id{};
  int64_t at = 0;  // seconds
};
// In order of following (saving), oldest first.
std::vector<Followed<SpaceId>> followed_spaces(Db& db, const PublicKey& user);
std::vector<Followed<PublicKey>> followed_users(Db& db, const PublicKey& user);
std::vector<Followed<ContentHash>> saved_posts(Db& db, const PublicKey& user);

}  // namespace devnode::ledger
