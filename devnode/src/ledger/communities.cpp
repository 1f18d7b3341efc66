/*
 * Stores communities with their moved threads and the record of who has read which notice, and
 * derives a community's other ids from its 32-byte id. The derived ids are plain hashes, so they
 * need no lookup and come out the same on each call. Writes skip rows that already exist, and
 * reads collect the community rows first and then attach the threads of each.
 */
#include "ledger/communities.h"

#include "encoding.h"
#include "korvalent/sha256.h"
#include "verify/space_ids.h"

namespace devnode::ledger {
namespace {

std::array<uint8_t, 32> digest(const std::string& text) {
  std::array<uint8_t, 32> out{};
  korvalent::sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data());
  return out;
}

// read_rows picks columns by position, so the two must change together. The trailing space lets
// callers append WHERE or ORDER BY.
constexpr const char* kColumns =
    "SELECT community_id, space_id, parent_space_id, name, formed_at, formation_height, "
    "founding_member_count FROM communities ";

std::vector<Community> read_rows(Db& db, Query& q) {
  std::vector<Community> out;
  while (q.step()) {
    Community c;
    c.id = q.fixed<32>(0);
    c.space_id = q.fixed<16>(1);
    c.parent = q.fixed<16>(2);
    c.name = q.opt_text(3);
    c.formed_at = q.i64(4);
    c.formation_height = q.i64(5);
    c.founding_member_count = q.i64(6);
    out.push_back(std::move(c));
  }
  // Ordering by rowid returns the threads in the order put_community inserted them.
  for (auto& c : out) {
    auto t =
        db.query("SELECT thread_id FROM community_threads WHERE community_id = ?1 ORDER BY rowid;");
    t.bind(1, c.id);
    while (t.step()) c.moved_threads.push_back(t.fixed<32>(0));
  }
  return out;
}

}  // namespace

SpaceId community_space_id(const CommunityId& id) {
  const auto d = digest("community:v1:" + to_hex(id));
  SpaceId out{};
  out[0] = static_cast<uint8_t>(SpaceClass::kSocial);
  // Slot 0 holds the class, so digest bytes 0 to 14 fill slots 1 to 15.
  std::copy(d.begin(), d.begin() + 15, out.begin() + 1);
  return out;
}

NoticeId community_notice_id(const CommunityId& id) {
  const auto d = digest("community_formed:" + to_hex(id));
  NoticeId out{};
  std::copy(d.begin(), d.begin() + 16, out.begin());
  return out;
}

std::string community_auto_name(const CommunityId& id) {
  return "community-" + to_hex(id).substr(0, 8);
}

bool any_community(Db& db) {
  auto q = db.query("SELECT 1 FROM communities LIMIT 1;");
  return q.step();
}

void put_community(Db& db, const Community& c) {
  db.query(
        "INSERT INTO communities (community_id, space_id, parent_space_id, name, formed_at, "
        "formation_height, founding_member_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
        "ON CONFLICT DO NOTHING;")
      .bind(1, c.id)
      .bind(2, c.space_id)
      .bind(3, c.parent)
      .bind(4, c.name)
      .bind(5, c.formed_at)
      .bind(6, c.formation_height)
      .bind(7, c.founding_member_count)
      .run();
  // Runs even when the community row was already there, so a second call can add threads while the
  // stored name and counts stay as they were.
  for (const auto& thread : c.moved_threads) {
    db.query(
          "INSERT INTO community_threads (community_id, thread_id) VALUES (?1, ?2) "
          "ON CONFLICT DO NOTHING;")
        .bind(1, c.id)
        .bind(2, thread)
        .run();
  }
}

// The id breaks ties between communities formed in the same second, which keeps the order stable.
std::vector<Community> list_communities(Db& db, const std::optional<SpaceId>& parent) {
  if (parent) {
    auto q = db.query(std::string(kColumns) +
                      "WHERE parent_space_id = ?1 ORDER BY formed_at, community_id;");
    q.bind(1, *parent);
    return read_rows(db, q);
  }
  auto q = db.query(std::string(kColumns) + "ORDER BY formed_at, community_id;");
  return read_rows(db, q);
}

std::optional<Community> find_community_by_space(Db& db, const SpaceId& space) {
  auto q = db.query(std::string(kColumns) + "WHERE space_id = ?1;");
  q.bind(1, space);
  auto rows = read_rows(db, q);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// The first reading stands: marking the notice again leaves its read_at unchanged.
void mark_notice_read(Db& db, const NoticeId& notice, const PublicKey& reader, int64_t now) {
  db.query(
        "INSERT INTO notification_reads (notification_id, reader, read_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT DO NOTHING;")
      .bind(1, notice)
      .bind(2, reader)
      .bind(3, now)
      .run();
}

bool notice_read(Db& db, const NoticeId& notice, const PublicKey& reader) {
  auto q = db.query("SELECT 1 FROM notification_reads WHERE notification_id = ?1 AND reader = ?2;");
  q.bind(1, notice).bind(2, reader);
  return q.step();
}

}  // namespace devnode::ledger
