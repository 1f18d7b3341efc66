/*
 * Keeps three per-user lists in the database: followed spaces, followed users and saved posts.
 * Each public function supplies its own SQL to one of three shared templates, which bind the
 * values and run it. Adding and removing can both be repeated without harm, so clients may send
 * the same change twice.
 */
#include "ledger/follows.h"

namespace devnode::ledger {
namespace {

// The SQL must take the user as ?1, the id as ?2 and the time as ?3. Following at 100 and again at
// 200 keeps 100; after an unfollow, following at 300 stores 300.
template <class Id>
void put(Db& db, const char* sql, const PublicKey& user, const Id& id, int64_t now) {
  db.query(sql).bind(1, user).bind(2, id).bind(3, now).run();
}

template <class Id>
void drop(Db& db, const char* sql, const PublicKey& user, const Id& id) {
  db.query(sql).bind(1, user).bind(2, id).run();
}

// Id must be a std::array, since its tuple size tells the query how many bytes to read. The SQL
// must select the id first and the time second.
template <class Id>
std::vector<Followed<Id>> list(Db& db, const char* sql, const PublicKey& user) {
  std::vector<Followed<Id>> out;
  auto q = db.query(sql);
  q.bind(1, user);
  while (q.step()) out.push_back({q.fixed<std::tuple_size_v<Id>>(0), q.i64(1)});
  return out;
}

}  // namespace

void follow_space(Db& db, const PublicKey& user, const SpaceId& space, int64_t now) {
  put(db,
      "INSERT INTO followed_spaces (user, space_id, followed_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT DO NOTHING;",
      user, space, now);
}
void unfollow_space(Db& db, const PublicKey& user, const SpaceId& space) {
  drop(db, "DELETE FROM followed_spaces WHERE user = ?1 AND space_id = ?2;", user, space);
}
void follow_user(Db& db, const PublicKey& user, const PublicKey& target, int64_t now) {
  put(db,
      "INSERT INTO followed_users (user, target, followed_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT DO NOTHING;",
      user, target, now);
}
void unfollow_user(Db& db, const PublicKey& user, const PublicKey& target) {
  drop(db, "DELETE FROM followed_users WHERE user = ?1 AND target = ?2;", user, target);
}
void save_post(Db& db, const PublicKey& user, const ContentHash& content, int64_t now) {
  put(db,
      "INSERT INTO saved_posts (user, content_id, saved_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT DO NOTHING;",
      user, content, now);
}
void unsave_post(Db& db, const PublicKey& user, const ContentHash& content) {
  drop(db, "DELETE FROM saved_posts WHERE user = ?1 AND content_id = ?2;", user, content);
}

// Times are whole seconds, so rowid settles ties and keeps follows made within one second in
// insertion order.
std::vector<Followed<SpaceId>> followed_spaces(Db& db, const PublicKey& user) {
  return list<SpaceId>(db,
                       "SELECT space_id, followed_at FROM followed_spaces WHERE user = ?1 "
                       "ORDER BY followed_at, rowid;",
                       user);
}
std::vector<Followed<PublicKey>> followed_users(Db& db, const PublicKey& user) {
  return list<PublicKey>(db,
                         "SELECT target, followed_at FROM followed_users WHERE user = ?1 "
                         "ORDER BY followed_at, rowid;",
                         user);
}
std::vector<Followed<ContentHash>> saved_posts(Db& db, const PublicKey& user) {
  return list<ContentHash>(db,
                           "SELECT content_id, saved_at FROM saved_posts WHERE user = ?1 "
                           "ORDER BY saved_at, rowid;",
                           user);
}

}  // namespace devnode::ledger
