// Private spaces: the space, its members with their roles, every key box
// each member was handed (one per key version), and invitations. The node
// never holds a space key in the clear here: a box opens only with the
// member's X25519 secret.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "verify/address.h"

namespace devnode::ledger {

struct PrivateSpace {
  SpaceId id{};
  PublicKey creator{};
  std::optional<std::string> encrypted_name;         // hex: iv | ciphertext | tag under the key
  std::optional<std::string> encrypted_description;  // the same
  // Only in a store written before descriptions were sealed, until a node
  // that holds the key seals it (seal_clear_description).
  std::optional<std::string> clear_description;
  int64_t key_version = 0;
  int64_t created_at = 0;  // seconds
  int64_t member_count = 0;
};

struct Member {
  PublicKey member{};
  std::string role;       // "admin", "moderator" or "member"
  int64_t joined_at = 0;  // seconds
  PublicKey invited_by{};
};

// A key box of one version for one member, sealed by `sharer`.
struct KeyBox {
  int64_t key_version = 0;
  std::string box;  // hex
  PublicKey sharer{};
};

struct Invite {
  std::array<uint8_t, 32> hash{};
  SpaceId space_id{};
  PublicKey inviter{}, invitee{};
  std::string encrypted_space_key;  // hex key box
  int64_t key_version = 0;
  int64_t created_at = 0;  // seconds
  std::optional<int64_t> expires_at;
  std::optional<std::string> message;
  std::string status;  // "pending", "accepted" or "declined"
};

std::optional<PrivateSpace> find_private_space(Db& db, const SpaceId& id);
// The space with its creator as admin holding `creator_box` (version 0).
// False when the id exists already.
bool create_private_space(Db& db, const PrivateSpace& space, const std::string& creator_box);

std::optional<Member> find_member(Db& db, const SpaceId& space, const PublicKey& who);
// Adds a member with the box of the space's current version; false when
// `who` is a member already.
bool add_member(Db& db, const SpaceId& space, const Member& member, const KeyBox& box);
// Removes the member and its boxes (a kick or a leave).
void remove_member(Db& db, const SpaceId& space, const PublicKey& who);
std::vector<Member> list_members(Db& db, const SpaceId& space);

// Raises the space's key version and stores each remaining member's box.
void rotate_key(Db& db, const SpaceId& space, int64_t new_version,
                const std::vector<std::pair<PublicKey, std::string>>& boxes,
                const PublicKey& sharer);

// The member's boxes, newest version first.
std::vector<KeyBox> key_boxes(Db& db, const SpaceId& space, const PublicKey& who);

struct MySpace {
  PrivateSpace space;
  Member membership;
  std::optional<KeyBox> current_box;  // of the space's current version
};
// Spaces `who` belongs to, most recently joined first.
std::vector<MySpace> spaces_of(Db& db, const PublicKey& who);

// The spaces whose description a store written before descriptions were
// sealed still holds in the clear; sealing one stores the sealed form and
// drops the clear one.
std::vector<PrivateSpace> spaces_with_clear_description(Db& db);
void seal_clear_description(Db& db, const SpaceId& space, const std::string& sealed_hex);

// False when an invitation with this hash exists.
bool put_invite(Db& db, const Invite& invite);
std::optional<Invite> find_invite(Db& db, const std::array<uint8_t, 32>& hash);
// Pending, unexpired invitations addressed to `who`, newest first.
std::vector<Invite> pending_invites(Db& db, const PublicKey& who, int64_t now_seconds);
// Sets a pending invitation's status; false when it was not pending.
bool settle_invite(Db& db, const std::array<uint8_t, 32>& hash, std::string_view status);

}  // namespace devnode::ledger
