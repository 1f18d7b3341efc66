// Communities and their notices, served from the store: the space tree,
// a space's lineage with the threads that moved into its communities, and
// a "community formed" notice per community, read per identity. A store
// that holds no community answers as a node without the feature (-32601),
// which the clients take for an absent feature rather than a failure.
#include "encoding.h"
#include "ledger/communities.h"
#include "ledger/spaces.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "rpc/records.h"
#include "rpc/space_access.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

using ledger::Community;

// Passed to list_spaces as the page size with offset 0, so that the tree is read in one call;
// spaces beyond this number would be left out.
constexpr int64_t kAllSpaces = 1'000'000;

// Asked before anything else, params included, so that the answer is the
// one a node without the method gives.
std::optional<RpcError> check_present(Db& db, std::string_view method) {
  if (ledger::any_community(db)) return std::nullopt;
  return RpcError{kMethodNotFound, "Method not found: " + std::string(method)};
}

// Opens a read of its own, for handlers that must answer before they look at the params. They
// repeat the check inside their main read or write, since the store may change between the two.
std::optional<RpcError> check_present(const CallContext& c, std::string_view method) {
  return c.node.store.read([&](Db& db) { return check_present(db, method); });
}

// Gives an empty string for a space that is unknown or has no name. A stored name that
// parse_app_name accepts is shown by its display part, another one as it stands.
std::string space_name(Db& db, const SpaceId& id) {
  const auto row = ledger::find_space(db, id);
  if (!row || !row->name) return "";
  const auto app = parse_app_name(*row->name);
  return app ? app->display : *row->name;
}

// Extends the common community summary with lineage details. thread_count is the length of the
// moved_threads list, so it counts the threads that moved in and not those started there since.
OrderedJson child_info(const Community& c, const std::string& parent_name) {
  OrderedJson r = community_summary(c, parent_name);
  r["parent_space_id"] = encode_space_id(c.parent);
  r["auto_name"] = ledger::community_auto_name(c.id);
  r["renamed"] = c.name.has_value();
  r["moved_threads"] = OrderedJson::array();
  for (const auto& t : c.moved_threads) r["moved_threads"].push_back(content_id_text(t));
  r["thread_count"] = c.moved_threads.size();
  return r;
}

// Roots pass a null c and communities their row. The three community members are then JSON null
// instead of missing, so both levels of the tree have the same keys.
OrderedJson tree_node(const SpaceId& id, const std::string& name, const Community* c) {
  OrderedJson r;
  r["space_id"] = encode_space_id(id);
  r["name"] = name;
  r["community_id"] = c ? OrderedJson(to_hex(c->id)) : OrderedJson();
  r["formed_at"] = c ? OrderedJson(c->formed_at) : OrderedJson();
  r["founding_member_count"] = c ? OrderedJson(c->founding_member_count) : OrderedJson();
  r["children"] = OrderedJson::array();
  return r;
}

// Builds two levels: the social spaces this caller's hide view lets through, and under each its
// communities. The params are ignored. The read callback returns a plain number, so a refusal
// leaves it through the captured absent.
Outcome get_space_tree(const CallContext& c, const Json&) {
  std::optional<RpcError> absent;
  OrderedJson roots = OrderedJson::array();
  c.node.store.read([&](Db& db) {
    if ((absent = check_present(db, "get_space_tree"))) return 0;
    for (const auto& s : ledger::list_spaces(db, hide_view(c), false, kAllSpaces, 0).spaces) {
      // The first byte of a space id is its class, so other kinds of space are skipped without a
      // further lookup.
      if (static_cast<SpaceClass>(s.id[0]) != SpaceClass::kSocial) continue;
      OrderedJson node = tree_node(s.id, space_name(db, s.id), nullptr);
      for (const auto& community : ledger::list_communities(db, s.id)) {
        node["children"].push_back(
            tree_node(community.space_id, community_name(community), &community));
      }
      roots.push_back(std::move(node));
    }
    return 0;
  });
  if (absent) return Outcome::fail(*absent);
  OrderedJson r;
  r["roots"] = std::move(roots);
  return Outcome::ok(std::move(r));
}

Outcome get_space_lineage(const CallContext& c, const Json& p) {
  SpaceId id{};
  if (auto e = check_present(c, "get_space_lineage")) return Outcome::fail(*e);
  if (auto e = read_space_id(p, "space_id", &id)) return Outcome::fail(*e);
  OrderedJson r;
  // r is filled inside the read, so the whole answer comes from one view of the store. If the
  // callback returns an error, the partly filled r is dropped.
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        if (auto s = check_present(db, "get_space_lineage")) return s;
        r["space_id"] = encode_space_id(id);
        r["children"] = OrderedJson::array();
        // A community answers with its parent and its own details, and children stays the empty
        // list set above. For other spaces it is the reverse: parent and community are null and
        // children is filled.
        if (const auto community = ledger::find_community_by_space(db, id)) {
          const std::string parent_name = space_name(db, community->parent);
          r["name"] = community_name(*community);
          r["parent"] = {{"space_id", encode_space_id(community->parent)}, {"name", parent_name}};
          r["community"] = child_info(*community, parent_name);
          return std::nullopt;
        }
        // Closed spaces hold no communities; they answer their members only.
        if (is_members_only(id)) {
          // Members-only spaces are settled by membership alone. Profile spaces pass even when the
          // store has no row for them, and then answer with an empty name; a space of another
          // class must be known.
          if (auto s = check_member_read(db, c, id)) return s;
        } else if (static_cast<SpaceClass>(id[0]) != SpaceClass::kProfile &&
                   !ledger::find_space(db, id)) {
          return RpcError{kContentNotFound, "Space not found"};
        }
        const std::string name = space_name(db, id);
        r["name"] = name;
        r["parent"] = nullptr;
        r["community"] = nullptr;
        for (const auto& community : ledger::list_communities(db, id)) {
          r["children"].push_back(child_info(community, name));
        }
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  return Outcome::ok(std::move(r));
}

// Writes out only on success, so callers must test the returned error before they use the key.
std::optional<RpcError> reader(const CallContext& c, PublicKey* out) {
  const auto who = c.caller_identity();
  if (!who) {
    return RpcError{kAuthRequired,
                    "Authentication required: notices are kept per identity; send the cookie "
                    "or a signed request"};
  }
  *out = *who;
  return std::nullopt;
}

Outcome list_notifications(const CallContext& c, const Json& p) {
  std::optional<uint64_t> limit;
  std::optional<bool> unread_only;
  if (auto e = check_present(c, "list_notifications")) return Outcome::fail(*e);
  if (auto e = read_optional_uint(p, "limit", 500, &limit)) return Outcome::fail(*e);
  if (auto e = read_optional_bool(p, "unread_only", &unread_only)) return Outcome::fail(*e);
  OrderedJson list = OrderedJson::array();
  int64_t unread = 0;
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        // Presence is checked again before the identity, so a store without communities answers
        // -32601 even to a caller who sent no credential.
        if (auto s = check_present(db, "list_notifications")) return s;
        PublicKey me{};
        if (auto s = reader(c, &me)) return s;
        auto all = ledger::list_communities(db, std::nullopt);
        // Newest first.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
          // The notice id is derived from the community id, so notices need no list of their own;
          // what the store is asked for is whether this identity has read one.
          const auto notice = ledger::community_notice_id(it->id);
          const bool read = ledger::notice_read(db, notice, me);
          if (!read) ++unread;
          // Skips with continue and not break, because unread must count past the end of the page.
          // With 60 unread notices and the default limit of 50, the list holds 50 and unread_count
          // is 60.
          if ((read && unread_only.value_or(false)) || list.size() >= limit.value_or(50)) {
            continue;
          }
          const std::string parent_name = space_name(db, it->parent);
          OrderedJson context;
          context["parent_space_id"] = encode_space_id(it->parent);
          context["parent_space_id_hex"] = to_hex(it->parent);
          context["community_id"] = to_hex(it->id);
          context["community_space_id"] = encode_space_id(it->space_id);
          context["auto_name"] = ledger::community_auto_name(it->id);
          context["founding_member_count"] = it->founding_member_count;
          OrderedJson n;
          n["id"] = to_hex(notice);
          n["notification_type"] = "community_formed";
          n["message"] = "A community formed in " + parent_name + ": " + community_name(*it);
          // formed_at is in seconds: 1700000000 becomes 1700000000000 here.
          n["created_at_ms"] = it->formed_at * 1000;
          n["read"] = read;
          n["context"] = std::move(context);
          list.push_back(std::move(n));
        }
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["notifications"] = std::move(list);
  r["unread_count"] = unread;
  return Outcome::ok(std::move(r));
}

Outcome mark_notification_read(const CallContext& c, const Json& p) {
  ledger::NoticeId notice{};
  if (auto e = check_present(c, "mark_notification_read")) return Outcome::fail(*e);
  if (auto e = read_hex(p, "notification_id", &notice)) return Outcome::fail(*e);
  const int64_t now = c.node.clock.now_seconds();
  std::optional<RpcError> refusal;
  // Refusals leave through the captured variable, because the callback's own result tells whether
  // something was marked. That result is handed to the second callback, which passes it on
  // unchanged.
  c.node.store.write(
      [&](Db& db) {
        if ((refusal = check_present(db, "mark_notification_read"))) return false;
        PublicKey me{};
        if ((refusal = reader(c, &me))) return false;
        // A notice id cannot be turned back into its community, so the id is recomputed for one
        // community after another until it matches. An id that matches none is refused and nothing
        // is marked.
        for (const auto& community : ledger::list_communities(db, std::nullopt)) {
          if (ledger::community_notice_id(community.id) == notice) {
            ledger::mark_notice_read(db, notice, me, now);
            return true;
          }
        }
        refusal = RpcError{kContentNotFound, "Notification not found"};
        return false;
      },
      [](bool changed) { return changed; });
  if (refusal) return Outcome::fail(*refusal);
  OrderedJson r;
  r["success"] = true;
  r["notification_id"] = to_hex(notice);
  r["read"] = true;
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_community_methods(MethodTable& table) {
  // Public rows: a store without communities answers -32601 before any
  // credential is asked for; the notices then need the caller's identity.
  add_method(table, "get_space_tree", {.run = get_space_tree});
  add_method(table, "get_space_lineage", {.run = get_space_lineage});
  add_method(table, "list_notifications", {.run = list_notifications});
  // The one method here that writes, and the one registered to refuse a repeated signed request.
  add_method(table, "mark_notification_read",
             {.run = mark_notification_read, .refuse_replay = true});
}

}  // namespace devnode::rpc
