/*
 * Turns ledger rows into the JSON records that RPC methods answer with, for spaces, communities
 * and content items. Posts and replies go through two builders that share the helpers for decay
 * timing and media lists, so a change there shows in both. Absent values mostly stay in the record
 * as null, so clients find the same keys each time. Nothing is kept between calls; the content
 * builders use the database only to look up the author's display name.
 */
#include "rpc/records.h"

#include <algorithm>

#include "encoding.h"
#include "korvalent/decay.h"
#include "ledger/profiles.h"
#include "rpc/content_ids.h"
#include "rpc/params.h"
#include "text_util.h"
#include "verify/space_ids.h"

namespace devnode::rpc {

OrderedJson space_summary(const ledger::SpaceRow& space) {
  OrderedJson s;
  put_space_ids(s, space.id);
  s["post_count"] = space.post_count;
  // A default-constructed OrderedJson is null, so a space without activity still carries the key.
  s["last_activity"] = space.last_activity ? OrderedJson(*space.last_activity) : OrderedJson();
  const auto cls = space_class_name(space.id);
  // Stays empty both for an unnamed space and for a name that is not in the app form; the latter
  // is then shown as stored, with a null app.
  std::optional<AppName> app;
  if (space.name) app = parse_app_name(*space.name);
  if (app) {
    s["name"] = app->display;
    s["app"] = app->tag;
  } else {
    s["name"] = space.name ? OrderedJson(*space.name) : OrderedJson();
    s["app"] = nullptr;
  }
  // Public and app spaces have names; one the node knows only by id waits
  // for a name lookup.
  s["name_unresolved"] = !space.name && (cls == "social" || cls == "app");
  s["class"] = std::string(cls);
  return s;
}

std::string community_name(const ledger::Community& c) {
  return c.name.value_or(ledger::community_auto_name(c.id));
}

OrderedJson community_summary(const ledger::Community& c, const std::string& parent_name) {
  OrderedJson r;
  r["community_id"] = to_hex(c.id);
  r["space_id"] = encode_space_id(c.space_id);
  r["name"] = community_name(c);
  r["full_name"] = parent_name + "/" + community_name(c);
  r["formed_at"] = c.formed_at;
  r["formation_height"] = c.formation_height;
  r["founding_member_count"] = c.founding_member_count;
  return r;
}

void put_space_ids(OrderedJson& out, const SpaceId& id) {
  out["space_id"] = encode_space_id(id);
  out["space_id_hex"] = to_hex(id);
}

namespace {

constexpr size_t kPreviewUnits = 200;

// The decay fields, from the rule the WebAssembly core also carries.
void put_decay(OrderedJson& out, int64_t created_ms, int64_t last_ms, int64_t now_s) {
  const int64_t created = created_ms / 1000;
  // An engagement dated before creation counts as made at creation: created 1000 and last 900 give
  // 1000.
  const int64_t last = std::max(created, last_ms / 1000);
  // Negative times are raised to 0 before the cast, since -5 as an unsigned number would become a
  // huge time.
  const auto st = korvalent::calculate_decay(static_cast<uint64_t>(std::max<int64_t>(created, 0)),
                                             static_cast<uint64_t>(std::max<int64_t>(last, 0)),
                                             static_cast<uint64_t>(std::max<int64_t>(now_s, 0)));
  const auto floor = static_cast<int64_t>(korvalent::kDecayFloorSecs);
  const auto half_life = static_cast<int64_t>(korvalent::kHalfLifeSecs);
  // The order decides: protection wins over everything, decay comes next, and heat only separates
  // the rest, with 0.4 stale and 0.5 active.
  const char* state = st.is_protected         ? "protected"
                      : st.is_decayed         ? "decayed"
                      : st.current_heat < 0.5 ? "stale"
                                              : "active";
  const int64_t decay_begins = std::max(created + floor, last + floor);
  const int64_t pruned_at = std::max(created + floor, last + floor + 4 * half_life);
  out["decay_state"] = state;
  out["seconds_until_decay"] = std::max<int64_t>(0, decay_begins - now_s);
  // Counts from creation alone, while seconds_until_decay also moves with engagement. If the floor
  // were 10, an item created at 0, engaged at 8 and read at 12 would give 0 here and 6 there.
  out["seconds_until_decay_starts"] =
      st.is_protected ? std::max<int64_t>(0, created + floor - now_s) : 0;
  // An item already decayed answers 0 even if the computed time still lies ahead.
  out["seconds_until_pruned"] = st.is_decayed ? 0 : std::max<int64_t>(0, pruned_at - now_s);
  out["survival_probability"] = st.current_heat;
  out["is_protected"] = st.is_protected;
  out["time_since_engagement"] = static_cast<int64_t>(st.time_since_engagement);
}

OrderedJson media_refs(const std::string& stored) {
  // The false argument turns exceptions off: malformed text yields a discarded value, which is no
  // array and so becomes an empty list.
  auto parsed = OrderedJson::parse(stored, nullptr, false);
  return parsed.is_array() ? parsed : OrderedJson::array();
}

}  // namespace

OrderedJson optional_text(const std::optional<std::string>& v) {
  return v ? OrderedJson(*v) : OrderedJson();
}

const char* content_type_name(ledger::ContentKind kind) {
  return kind == ledger::ContentKind::kPost ? "Post" : "Reply";
}

OrderedJson content_result(Db& db, const ledger::ContentRow& row, int64_t now_seconds,
                           bool single) {
  // Anything but local availability withholds the text: body and preview are null here, while
  // reply_info sends an empty string.
  const bool held = row.availability != ledger::Availability::kLocal;
  OrderedJson r;
  r["content_id"] = content_id_text(row.id);
  r["content_type"] = content_type_name(row.kind);
  r["author_id"] = to_hex(row.author);
  // The key space_id changes meaning with the form: hex for a single item, the encoded id in
  // listings. Each form carries the other spelling under a second key.
  if (single) {
    r["space_id"] = to_hex(row.space_id);
    r["space_id_bech32"] = encode_space_id(row.space_id);
  } else {
    put_space_ids(r, row.space_id);
  }
  r["parent_id"] = row.parent_id ? OrderedJson(content_id_text(*row.parent_id)) : OrderedJson();
  r["thread_id"] = content_id_text(row.thread_id);
  r["created_at"] = row.created_at;
  r["last_engagement"] = row.last_engagement;
  r["title"] = optional_text(row.title);
  r["body"] = held ? OrderedJson() : OrderedJson(row.body);
  // Built from row.text(), not row.body, because the stored body can lead with the title.
  r["body_preview"] = held ? OrderedJson() : OrderedJson(utf8_prefix(row.text(), kPreviewUnits));
  r["engagement_count"] = row.engagement_count;
  // Takes descendant_count, whereas reply_info reports child_count under its own key.
  r["reply_count"] = row.descendant_count;
  put_decay(r, row.created_at, row.last_engagement, now_seconds);
  r["media_refs"] = media_refs(row.media_refs);
  r["pending"] = false;
  r["display_name"] = optional_text(ledger::display_name(db, row.author));
  return r;
}

OrderedJson reply_info(Db& db, const ledger::ContentRow& row, int64_t depth, int64_t now_seconds) {
  const bool held = row.availability != ledger::Availability::kLocal;
  OrderedJson r;
  r["content_id"] = content_id_text(row.id);
  r["author_id"] = to_hex(row.author);
  r["body"] = held ? std::string() : row.body;
  r["parent_id"] = row.parent_id ? OrderedJson(content_id_text(*row.parent_id)) : OrderedJson();
  r["created_at"] = row.created_at;
  r["last_engagement"] = row.last_engagement;
  r["depth"] = depth;
  r["child_count"] = row.child_count;
  r["engagement_count"] = row.engagement_count;
  put_decay(r, row.created_at, row.last_engagement, now_seconds);
  r["media_refs"] = media_refs(row.media_refs);
  r["display_name"] = optional_text(ledger::display_name(db, row.author));
  return r;
}

}  // namespace devnode::rpc
