/*
 * Stores spaces and per-user hides in two SQL tables and builds the listing from them. A row
 * starts with insert_space, or with touch_space when an item arrives for an unknown id. Full rows
 * are read through one shared column list and one reader. The listing's filter, made from the id's
 * first byte and the hide rows, serves both the page and its total, so the two agree on what
 * counts.
 */
#include "ledger/spaces.h"

namespace devnode::ledger {
namespace {

// read_space takes these columns by position, so a change to the order here must be made there
// too.
constexpr const char* kSpaceColumns =
    "s.id, s.name, s.pending_name, s.creator, s.created_at, s.last_activity, s.post_count, "
    "s.item_count";

SpaceRow read_space(const Query& q) {
  SpaceRow r;
  r.id = q.fixed<16>(0);
  r.name = q.opt_text(1);
  r.pending_name = q.opt_text(2);
  if (!q.is_null(3)) r.creator = q.fixed<32>(3);
  r.created_at = q.i64(4);
  r.last_activity = q.opt_i64(5);
  r.post_count = q.i64(6);
  r.item_count = q.i64(7);
  return r;
}

}  // namespace

std::optional<SpaceRow> find_space(Db& db, const SpaceId& id) {
  auto q = db.query(std::string("SELECT ") + kSpaceColumns + " FROM spaces s WHERE s.id = ?1;");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_space(q);
}

bool insert_space(Db& db, const SpaceRow& row) {
  auto q = db.query(
      "INSERT INTO spaces (id, name, pending_name, creator, created_at, last_activity, post_count) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (id) DO NOTHING;");
  q.bind(1, row.id).bind(2, row.name).bind(3, row.pending_name);
  if (row.creator) {
    q.bind(4, *row.creator);
  } else {
    q.bind_null(4);
  }
  q.bind(5, row.created_at).bind(6, row.last_activity).bind(7, row.post_count);
  q.run();
  // On a known id DO NOTHING changes no row, so a count of 1 means that this call created the
  // space.
  return db.changes() == 1;
}

// A post as first item gives post_count 1 and item_count 1; a reply after it gives 1 and 2. The
// max keeps last_activity from moving back: with 500 stored, a call at 400 leaves 500.
void touch_space(Db& db, const SpaceId& id, int64_t now_seconds, bool post) {
  db.query(
        "INSERT INTO spaces (id, created_at, last_activity, post_count, item_count) "
        "VALUES (?1, ?2, ?2, ?3, 1) "
        "ON CONFLICT (id) DO UPDATE SET last_activity = max(coalesce(last_activity, 0), ?2), "
        "post_count = post_count + ?3, item_count = item_count + 1;")
      .bind(1, id)
      .bind(2, now_seconds)
      .bind(3, int64_t{post ? 1 : 0})
      .run();
}

std::string not_hidden_sql(int first_param) {
  const std::string a = "?" + std::to_string(first_param);
  const std::string b = "?" + std::to_string(first_param + 1);
  return " AND NOT EXISTS (SELECT 1 FROM hidden_spaces h WHERE h.space_id = s.id AND h.user IN (" +
         a + ", " + b + "))";
}

// Without a viewer the node's key fills both parameters, so neither stays unbound and the node's
// hides alone apply.
void bind_hide_view(Query& q, int first_param, const HideView& view) {
  q.bind(first_param, view.node).bind(first_param + 1, view.viewer.value_or(view.node));
}

SpacePage list_spaces(Db& db, const HideView& view, bool include_hidden, int64_t limit,
                      int64_t offset) {
  // The page binds its limit and offset first, the count nothing else.
  // Private and direct-message spaces are no part of any public listing:
  // their ids, counts and times are their members' alone.
  auto where = [&](int first_param) {
    return " WHERE substr(s.id, 1, 1) NOT IN (x'03', x'04')" +
           (include_hidden ? std::string() : not_hidden_sql(first_param));
  };
  SpacePage page;
  {
    // The NOT IN and IS NULL terms yield 0 or 1 and 0 sorts first, so within a group the spaces
    // without activity come last. The id breaks ties, which keeps paging by offset steady.
    auto q = db.query(std::string("SELECT ") + kSpaceColumns + " FROM spaces s" + where(3) +
                      // Named spaces first: clients read the first 100 or so,
                      // and implicit profile and DM spaces must not crowd
                      // the public ones out of them.
                      " ORDER BY substr(s.id, 1, 1) NOT IN (x'01', x'05'),"
                      " s.last_activity IS NULL, s.last_activity DESC, s.created_at DESC,"
                      " s.id LIMIT ?1 OFFSET ?2;");
    q.bind(1, limit).bind(2, offset);
    if (!include_hidden) bind_hide_view(q, 3, view);
    while (q.step()) page.spaces.push_back(read_space(q));
  }
  auto count = db.query("SELECT count(*) FROM spaces s" + where(1) + ";");
  if (!include_hidden) bind_hide_view(count, 1, view);
  if (count.step()) page.total = count.i64(0);
  return page;
}

// Hiding a space again keeps the first hidden_at.
void hide_space(Db& db, const SpaceId& id, const PublicKey& user, int64_t now_seconds) {
  db.query(
        "INSERT INTO hidden_spaces (space_id, user, hidden_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (space_id, user) DO NOTHING;")
      .bind(1, id)
      .bind(2, user)
      .bind(3, now_seconds)
      .run();
}

void unhide_space(Db& db, const SpaceId& id, const PublicKey& user) {
  db.query("DELETE FROM hidden_spaces WHERE space_id = ?1 AND user = ?2;")
      .bind(1, id)
      .bind(2, user)
      .run();
}

std::vector<HiddenSpace> hidden_spaces(Db& db, const PublicKey& user) {
  std::vector<HiddenSpace> out;
  auto q = db.query(
      "SELECT space_id, hidden_at FROM hidden_spaces WHERE user = ?1 ORDER BY hidden_at DESC;");
  q.bind(1, user);
  while (q.step()) out.push_back({q.fixed<16>(0), q.i64(1)});
  return out;
}

bool is_hidden_by(Db& db, const SpaceId& id, const PublicKey& user) {
  auto q = db.query("SELECT 1 FROM hidden_spaces WHERE space_id = ?1 AND user = ?2;");
  q.bind(1, id).bind(2, user);
  return q.step();
}

// Both assignments read the row as it was before the update, so name receives the pending text
// although the same statement clears it. An existing name is overwritten.
bool reveal_pending_name(Db& db, const SpaceId& id) {
  db.query(
        "UPDATE spaces SET name = pending_name, pending_name = NULL "
        "WHERE id = ?1 AND pending_name IS NOT NULL;")
      .bind(1, id)
      .run();
  return db.changes() == 1;
}

}  // namespace devnode::ledger
