// Follows of spaces and users, and saved posts, each tied to the caller:
// the `user` member must be the authenticated identity.
#include "ledger/content.h"
#include "ledger/follows.h"
#include "ledger/spaces.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "rpc/records.h"
#include "rpc/space_access.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

// A space may be followed when the node knows it and, for a members-only
// space, when the follower belongs to it.
std::optional<RpcError> check_followable(Db& db, const SpaceId& space, const PublicKey& user) {
  // The class is the first byte of the space id and decides which lookup is needed.
  switch (static_cast<SpaceClass>(space[0])) {
    case SpaceClass::kProfile:
      // A profile space is accepted without a lookup, so it can be followed even if the node has
      // no record of it.
      return std::nullopt;
    case SpaceClass::kPrivate:
    case SpaceClass::kDm:
      // An outsider gets the same answer as for an unknown space in the default case, so the reply
      // does not tell that a private or direct-message space exists.
      if (!is_space_member(db, space, user)) return RpcError{kContentNotFound, "Space not found"};
      return std::nullopt;
    default:
      if (!ledger::find_space(db, space)) return RpcError{kContentNotFound, "Space not found"};
      return std::nullopt;
  }
}

OrderedJson done() {
  OrderedJson r;
  r["success"] = true;
  return r;
}

// Handles both directions; the flag is fixed at registration, not taken from the request.
Outcome follow_space(const CallContext& c, const Json& p, bool follow) {
  PublicKey user{};
  SpaceId space{};
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  if (auto e = read_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  const int64_t now = c.node.clock.now_seconds();
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        // Leaving skips check_followable. A user who has lost membership of a private space could
        // otherwise not remove the follow.
        if (!follow) {
          ledger::unfollow_space(db, user, space);
          return std::nullopt;
        }
        // Runs in the same write as the insert, so membership cannot change between the check and
        // the follow.
        if (auto s = check_followable(db, space, user)) return s;
        ledger::follow_space(db, user, space, now);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  return Outcome::ok(done());
}

Outcome follow_user(const CallContext& c, const Json& p, bool follow) {
  PublicKey user{}, target{};
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  if (auto e = read_user(p, "target", &target)) return Outcome::fail(*e);
  // Only following oneself is refused; an unfollow with equal keys goes through to the ledger.
  if (follow && user == target) return Outcome::fail(invalid_params("a user cannot follow itself"));
  const int64_t now = c.node.clock.now_seconds();
  // Nothing in this write depends on stored state or can refuse, so a plain write with constant
  // true results takes the place of write_checked.
  c.node.store.write(
      [&](Db& db) {
        if (follow) {
          ledger::follow_user(db, user, target, now);
        } else {
          ledger::unfollow_user(db, user, target);
        }
        return true;
      },
      [](bool) { return true; });
  return Outcome::ok(done());
}

Outcome save_post(const CallContext& c, const Json& p, bool save) {
  PublicKey user{};
  Hash32 id{};
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  if (auto e = read_content_id(p, "content_id", false, &id)) return Outcome::fail(*e);
  const int64_t now = c.node.clock.now_seconds();
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        // Removing needs no lookup, so a saved post can be dropped even when the node no longer
        // has the content or the user has left its space.
        if (!save) {
          ledger::unsave_post(db, user, id);
          return std::nullopt;
        }
        // The row is needed for its space id as well as for existence: the membership check below
        // depends on it. Both refusals carry the same code and message, and changing one alone
        // would undo that.
        const auto row = ledger::find_content(db, id);
        if (!row) return RpcError{kContentNotFound, "Content not found"};
        // Saving must not reveal that an item of a closed space exists.
        if (is_members_only(row->space_id) && !is_space_member(db, row->space_id, user)) {
          return RpcError{kContentNotFound, "Content not found"};
        }
        ledger::save_post(db, user, id, now);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  return Outcome::ok(done());
}

Outcome list_followed_spaces(const CallContext& c, const Json& p) {
  PublicKey user{};
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  // The rows are fetched within the read and turned into JSON after it, so the store is not held
  // during formatting. The other two lists work the same way.
  const auto rows = c.node.store.read([&](Db& db) { return ledger::followed_spaces(db, user); });
  OrderedJson r;
  r["spaces"] = OrderedJson::array();
  for (const auto& f : rows) {
    OrderedJson e;
    put_space_ids(e, f.id);
    e["followed_at"] = f.at;
    r["spaces"].push_back(std::move(e));
  }
  return Outcome::ok(std::move(r));
}

Outcome list_followed_users(const CallContext& c, const Json& p) {
  PublicKey user{};
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  const auto rows = c.node.store.read([&](Db& db) { return ledger::followed_users(db, user); });
  OrderedJson r;
  r["users"] = OrderedJson::array();
  for (const auto& f : rows) {
    OrderedJson e;
    // The same key in two spellings, hex and address, so a client needs no conversion of its own.
    e["user"] = to_hex(f.id);
    e["address"] = encode_address(f.id);
    e["followed_at"] = f.at;
    r["users"].push_back(std::move(e));
  }
  return Outcome::ok(std::move(r));
}

Outcome list_saved_posts(const CallContext& c, const Json& p) {
  PublicKey user{};
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  const auto rows = c.node.store.read([&](Db& db) { return ledger::saved_posts(db, user); });
  OrderedJson r;
  r["posts"] = OrderedJson::array();
  for (const auto& f : rows) {
    OrderedJson e;
    // Each entry holds just the id and the time of saving; the content itself is not looked up
    // here.
    e["content_id"] = content_id_text(f.id);
    e["saved_at"] = f.at;
    r["posts"].push_back(std::move(e));
  }
  return Outcome::ok(std::move(r));
}

// user_param names the member that must be the authenticated caller, so each handler wrapped here
// has to read its identity from "user".
MethodSpec user_private(std::function<Outcome(const CallContext&, const Json&)> run) {
  return {.access = Access::kUserPrivate, .run = std::move(run), .user_param = "user"};
}

// A captured follow or unfollow must not undo the user's later change.
MethodSpec user_change(std::function<Outcome(const CallContext&, const Json&)> run) {
  // Builds on user_private, so a change is tied to the caller in the same way as a listing and
  // only adds the replay refusal.
  MethodSpec spec = user_private(std::move(run));
  spec.refuse_replay = true;
  return spec;
}

}  // namespace

void register_follow_methods(MethodTable& table) {
  using namespace std::placeholders;
  // The placeholders stand for the call context and the parameters, and the bound flag picks the
  // direction. Swapping true and false would turn a follow into an unfollow without a compile
  // error.
  add_method(table, "follow_space", user_change(std::bind(follow_space, _1, _2, true)));
  add_method(table, "unfollow_space", user_change(std::bind(follow_space, _1, _2, false)));
  add_method(table, "follow_user", user_change(std::bind(follow_user, _1, _2, true)));
  add_method(table, "unfollow_user", user_change(std::bind(follow_user, _1, _2, false)));
  add_method(table, "save_post", user_change(std::bind(save_post, _1, _2, true)));
  add_method(table, "unsave_post", user_change(std::bind(save_post, _1, _2, false)));
  // The listings change nothing and may be repeated freely, so they use user_private without the
  // replay refusal.
  add_method(table, "list_followed_spaces", user_private(list_followed_spaces));
  add_method(table, "list_followed_users", user_private(list_followed_users));
  add_method(table, "list_saved_posts", user_private(list_saved_posts));
}

}  // namespace devnode::rpc
