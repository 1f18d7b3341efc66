// Spaces: listing, name lookups, creation by signed action, hiding.
#include <algorithm>

#include "encoding.h"
#include "ledger/communities.h"
#include "ledger/spaces.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "rpc/records.h"
#include "rpc/space_access.h"
#include "text_util.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

// The limit counts UTF-16 units, so a character outside the Basic Multilingual Plane takes two: 64
// of them just fit, and a 65th brings the name to 130 units and is refused.
constexpr size_t kMaxSpaceNameUnits = 128;

Outcome list_spaces(const CallContext& c, const Json& p) {
  int64_t limit = 0, offset = 0;
  if (auto e = read_paging(p, 100, 1000, &limit, &offset)) return Outcome::fail(*e);
  std::optional<bool> include_hidden;
  if (auto e = read_optional_bool(p, "include_hidden", &include_hidden)) return Outcome::fail(*e);
  OrderedJson r;
  r["spaces"] = OrderedJson::array();
  c.node.store.read([&](Db& db) {
    // An absent include_hidden counts as false.
    const auto page =
        ledger::list_spaces(db, hide_view(c), include_hidden.value_or(false), limit, offset);
    for (const auto& s : page.spaces) {
      OrderedJson entry = space_summary(s);
      // The communities formed out of it, where there are any.
      for (const auto& community : ledger::list_communities(db, s.id)) {
        // The "children" key comes into being with the first push_back, so a space without
        // communities has no such key rather than an empty list. A space without a name passes an
        // empty parent name.
        entry["children"].push_back(community_summary(community, s.name.value_or("")));
      }
      r["spaces"].push_back(std::move(entry));
    }
    r["total"] = page.total;
    // The answer is built in r, captured by reference; the returned value is only a placeholder.
    return 0;
  });
  return Outcome::ok(std::move(r));
}

Outcome resolve_space_name(const CallContext& c, const Json& p) {
  SpaceId id;
  if (auto e = read_space_id(p, "space_id", &id)) return Outcome::fail(*e);
  // A name the node holds answers at once; a name known to the network
  // (a fixture's pending name) arrives in the space list right after.
  bool revealed = false;
  // A lookup can change the ledger, because it may reveal a pending name, so it goes through write
  // and not read. The row is fetched after the reveal, and `revealed` records which of the two
  // cases applies.
  auto space = c.node.store.write(
      [&](Db& db) {
        revealed = ledger::reveal_pending_name(db, id);
        return ledger::find_space(db, id);
      },
      [](const auto&) { return true; });
  OrderedJson r;
  r["space_id"] = encode_space_id(id);
  // A name revealed by this very call is still answered as "queried" with a null name, even though
  // the row may already hold it. The client learns it from the space list, and a later call with
  // nothing left to reveal answers "local".
  if (space && space->name && !revealed) {
    const auto app = parse_app_name(*space->name);
    // A name that parses as an app name goes out as its display part; other names go out as
    // stored.
    r["name"] = app ? app->display : *space->name;
    r["status"] = "local";
    return Outcome::ok(std::move(r));
  }
  // An id the node does not know is no error: it gets this same answer, with peers_asked at 0.
  r["name"] = nullptr;
  r["status"] = "queried";
  r["peers_asked"] = revealed ? 1 : 0;
  r["message"] = revealed ? "The name was found on the network; list the spaces again"
                          : "No peers are connected to ask";
  if (revealed) {
    OrderedJson ev;
    put_space_ids(ev, id);
    c.node.events.publish("space_updated", ev);
  }
  return Outcome::ok(std::move(r));
}

// Trimming serves only the test for emptiness. The name itself keeps its outer spaces, and they
// count towards the length and enter the signed text and the id.
std::optional<RpcError> check_space_name(const std::string& name) {
  if (trim(name).empty()) return invalid_params("name must not be empty");
  if (utf16_length(name) > kMaxSpaceNameUnits) {
    return invalid_params("name must be at most " + std::to_string(kMaxSpaceNameUnits) +
                          " characters");
  }
  // A name can have length after trimming and still show nothing, hence the separate test for a
  // visible character.
  if (has_control_characters(name) || !has_visible_character(name)) {
    return invalid_params(kNoControlCharacters);
  }
  return std::nullopt;
}

RpcError space_exists() {
  return invalid_params("a space with this name already exists");
}

// Parameters, time and signature are settled before the ledger is consulted. Sponsorship and a
// taken name are then tested in a read, the proof of work follows, and the space is stored only in
// the final write.
Outcome create_space(const CallContext& c, const Json& p) {
  std::string name, creator_text;
  PublicKey creator;
  ProofFields proof;
  Signature sig;
  if (auto e = read_text(p, "name", &name)) return Outcome::fail(*e);
  if (auto e = check_space_name(name)) return Outcome::fail(*e);
  if (auto e = read_key(p, "creator_id", &creator, &creator_text)) return Outcome::fail(*e);
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  // The forum signs the creator into the text, the feed does not.
  const std::string ts = std::to_string(proof.timestamp);
  // For the name "art" at time 1700000000 the two accepted texts are
  // "create_space:art:<creator_text>:1700000000" and "space:art:1700000000". The creator appears
  // as the text read_key gave back, not as a fresh encoding of the key.
  if (!signed_text(creator, "create_space:" + name + ":" + creator_text + ":" + ts, sig) &&
      !signed_text(creator, "space:" + name + ":" + ts, sig)) {
    return Outcome::fail(invalid_signature("not a signature by creator_id over the space text"));
  }
  // The id depends on the name alone, so two creators who pick the same name arrive at the same id
  // and the second is refused.
  const SpaceId id = named_space_id(name);
  // This early test spares a taken name the proof check, but its result can be out of date by the
  // time of the write; insert_space decides for good.
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        if (auto s = require_sponsored(db, c.node, creator)) return s;
        if (ledger::find_space(db, id)) return space_exists();
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  if (auto e =
          check_action_pow(c.node, ActionType::kSpaceCreation, sha256_of(name), creator, proof)) {
    return Outcome::fail(*e);
  }
  ledger::ChainTip tip;
  const int64_t now = c.node.clock.now_seconds();
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        ledger::SpaceRow row;
        row.id = id;
        row.name = name;
        row.creator = creator;
        row.created_at = now;
        row.last_activity = now;
        // A false result covers a space of the same id stored since the read above, and gives the
        // caller the same error.
        if (!ledger::insert_space(db, row)) return space_exists();
        return seal_action(db, c.node, sig, &tip);
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson ev;
  put_space_ids(ev, id);
  ev["name"] = name;
  // Events go out only after the write has succeeded, so a client that reacts by listing the
  // spaces can find the new one.
  c.node.events.publish("space_updated", ev);
  publish_block(c.node, tip);
  OrderedJson r;
  put_space_ids(r, id);
  r["name"] = name;
  r["success"] = true;
  return Outcome::ok(std::move(r));
}

// Whether `user` may hide (or unhide) the space: an open space the node
// knows, or a closed one the user is a member of. A closed space stays
// unknown to anyone else; a former member may still take back their own
// hide.
bool may_hide(Db& db, const SpaceId& id, const PublicKey& user, bool hide) {
  // For an open space the user plays no part: it is enough that the node knows the space.
  if (!is_members_only(id)) return ledger::find_space(db, id).has_value();
  if (is_space_member(db, id, user)) return true;
  // Someone who hid a closed space and then left it passes here with hide false while that hide
  // still stands; with hide true the result is false.
  return !hide && ledger::is_hidden_by(db, id, user);
}

// The caller is `user` (the access rule checks it). The node identity's
// hide holds for every client of the node and is announced; anyone else's
// holds for that identity alone, so nobody else hears of it. Nothing about
// a closed space goes out on the event socket.
Outcome set_hidden(const CallContext& c, const Json& p, bool hide) {
  SpaceId id;
  PublicKey user;
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  if (auto e = read_space_id(p, "space_id", &id)) return Outcome::fail(*e);
  const int64_t now = c.node.clock.now_seconds();
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        // A refusal reads as an unknown space, so the answer does not tell an outsider whether a
        // closed space exists.
        if (!may_hide(db, id, user, hide)) return space_not_found();
        if (hide) {
          ledger::hide_space(db, id, user, now);
        } else {
          ledger::unhide_space(db, id, user);
        }
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  if (user == c.node.key.public_key() && !is_members_only(id)) {
    OrderedJson ev;
    put_space_ids(ev, id);
    c.node.events.publish("space_updated", ev);
  }
  OrderedJson r;
  r["success"] = true;
  put_space_ids(r, id);
  // This echoes the request, not a change: unhiding an open space that was not hidden also reports
  // success with hidden false.
  r["hidden"] = hide;
  return Outcome::ok(std::move(r));
}

Outcome list_hidden_spaces(const CallContext& c, const Json& p) {
  PublicKey user;
  if (auto e = read_user(p, "user", &user)) return Outcome::fail(*e);
  const auto rows = c.node.store.read([&](Db& db) { return ledger::hidden_spaces(db, user); });
  OrderedJson r;
  r["spaces"] = OrderedJson::array();
  for (const auto& h : rows) {
    OrderedJson s;
    put_space_ids(s, h.id);
    s["hidden_at"] = h.hidden_at;
    r["spaces"].push_back(std::move(s));
  }
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_space_methods(MethodTable& table) {
  add_method(table, "list_spaces", {.run = list_spaces});
  add_method(table, "resolve_space_name", {.run = resolve_space_name});
  add_method(
      table, "create_space",
      {.access = Access::kAction, .run = create_space, .refuse_replay = true, .heavy = true});
  // user_param must name the same parameter set_hidden reads as the user. Otherwise the access
  // rule would check one identity and the hide would be stored for another.
  add_method(table, "hide_space",
             {.access = Access::kUserPrivate,
              .run = [](const CallContext& c, const Json& p) { return set_hidden(c, p, true); },
              .refuse_replay = true,
              .user_param = "user"});
  add_method(table, "unhide_space",
             {.access = Access::kUserPrivate,
              .run = [](const CallContext& c, const Json& p) { return set_hidden(c, p, false); },
              .refuse_replay = true,
              .user_param = "user"});
  add_method(table, "list_hidden_spaces",
             {.access = Access::kUserPrivate, .run = list_hidden_spaces, .user_param = "user"});
}

}  // namespace devnode::rpc
