// Spaces the node knows: public and app spaces created by name, and the
// profile and direct-message spaces that come into being with their first
// post. A space may be known by id before its name (`pending_name` is what
// a name lookup will reveal).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "verify/address.h"

namespace devnode::ledger {

struct SpaceRow {
  SpaceId id{};
  std::optional<std::string> name;  // the full name, e.g. "@wiki:Home"
  std::optional<std::string> pending_name;
  std::optional<PublicKey> creator;
  int64_t created_at = 0;  // seconds
  std::optional<int64_t> last_activity;
  int64_t post_count = 0;
  int64_t item_count = 0;  // posts and replies
};

std::optional<SpaceRow> find_space(Db& db, const SpaceId& id);
// False when a space with this id exists already.
bool insert_space(Db& db, const SpaceRow& row);
// Counts a new item (a post when `post`) and its activity; creates the row
// of an implicit space on its first item.
void touch_space(Db& db, const SpaceId& id, int64_t now_seconds, bool post);

// Whose hides a listing keeps to: the node identity's, which hold for
// every client of that node, and the caller's own, which hold for that
// caller alone. Nobody else's hide changes what a listing shows.
struct HideView {
  PublicKey node{};
  std::optional<PublicKey> viewer;
};
// " AND NOT EXISTS (...)" over the spaces table aliased `s`, with the two
// parameters ?first and ?first+1; bind them with bind_hide_view.
std::string not_hidden_sql(int first_param);
void bind_hide_view(Query& q, int first_param, const HideView& view);

struct SpacePage {
  std::vector<SpaceRow> spaces;
  int64_t total = 0;
};
// Public and app spaces before implicit (profile) ones, most recently
// active first; never a private or direct-message space; the spaces hidden
// in `view` left out unless `include_hidden`.
SpacePage list_spaces(Db& db, const HideView& view, bool include_hidden, int64_t limit,
                      int64_t offset);

// Hiding is per user (see HideView for whose hides a listing keeps to).
void hide_space(Db& db, const SpaceId& id, const PublicKey& user, int64_t now_seconds);
void unhide_space(Db& db, const SpaceId& id, const PublicKey& user);
struct HiddenSpace {
  SpaceId id{};
  int64_t hidden_at = 0;
};
std::vector<HiddenSpace> hidden_spaces(Db& db, const PublicKey& user);
bool is_hidden_by(Db& db, const SpaceId& id, const PublicKey& user);

// Makes a pending name the space's name; false when there was none.
bool reveal_pending_name(Db& db, const SpaceId& id);

}  // namespace devnode::ledger
