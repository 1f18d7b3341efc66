/*
 * Stores private spaces, their members, the key boxes handed to them and invitations. Creating a
 * space goes through add_member, which also keeps the stored member count and writes the member's
 * first box. Rotating a key adds boxes under a new version beside the old ones, and spaces_of
 * picks the box matching the space's present version. Invitations have their own table: settling
 * one changes its status alone, and membership comes from a separate add_member call. Functions
 * that return bool read db.changes() right after their write, before another statement can replace
 * that number.
 */
#include "ledger/private_spaces.h"

namespace devnode::ledger {
namespace {

// Reads by position, so the indexes must follow the order of kPrivateSpaceColumns. The clear
// description is column 3 and the sealed one column 7; swapping them would present one as the
// other.
PrivateSpace read_private_space(Query& q) {
  PrivateSpace s;
  s.id = q.fixed<16>(0);
  s.creator = q.fixed<32>(1);
  s.encrypted_name = q.opt_text(2);
  s.clear_description = q.opt_text(3);
  s.key_version = q.i64(4);
  s.created_at = q.i64(5);
  s.member_count = q.i64(6);
  s.encrypted_description = q.opt_text(7);
  return s;
}

// Queries using this list must alias private_spaces as s. Columns added after it start at index 8,
// which spaces_of relies on.
constexpr const char* kPrivateSpaceColumns =
    "s.id, s.creator, s.encrypted_name, s.description, s.key_version, s.created_at, "
    "s.member_count, s.encrypted_description";

// Positions here follow kInviteColumns; change both together. A NULL expires_at stays empty and
// means the invitation does not expire.
Invite read_invite(Query& q) {
  Invite i;
  i.hash = q.fixed<32>(0);
  i.space_id = q.fixed<16>(1);
  i.inviter = q.fixed<32>(2);
  i.invitee = q.fixed<32>(3);
  i.encrypted_space_key = q.text(4);
  i.key_version = q.i64(5);
  i.created_at = q.i64(6);
  i.expires_at = q.opt_i64(7);
  i.message = q.opt_text(8);
  i.status = q.text(9);
  return i;
}

constexpr const char* kInviteColumns =
    "invite_hash, space_id, inviter, invitee, encrypted_space_key, key_version, created_at, "
    "expires_at, message, status";

// A second box for the same space, member and version replaces the first along with its sharer,
// while boxes of other versions stay. The sharer must change with the box, because it names who
// sealed it.
void put_box(Db& db, const SpaceId& space, const PublicKey& who, const KeyBox& box) {
  db.query(
        "INSERT INTO space_key_boxes (space_id, member, key_version, key_box, sharer) "
        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (space_id, member, key_version) "
        "DO UPDATE SET key_box = excluded.key_box, sharer = excluded.sharer;")
      .bind(1, space)
      .bind(2, who)
      .bind(3, box.key_version)
      .bind(4, box.box)
      .bind(5, box.sharer)
      .run();
}

}  // namespace

std::optional<PrivateSpace> find_private_space(Db& db, const SpaceId& id) {
  auto q = db.query(std::string("SELECT ") + kPrivateSpaceColumns +
                    " FROM private_spaces s WHERE s.id = ?1;");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_private_space(q);
}

// The row starts with version 0 and a count of 0, whatever `space` carries in those fields;
// add_member then raises the count to 1 for the creator. Inserting 1 here would count the creator
// twice. The creator is also recorded as its own inviter and as the sharer of its box.
bool create_private_space(Db& db, const PrivateSpace& space, const std::string& creator_box) {
  db.query(
        "INSERT INTO private_spaces (id, creator, encrypted_name, encrypted_description, "
        "key_version, created_at, member_count) VALUES (?1, ?2, ?3, ?4, 0, ?5, 0) "
        "ON CONFLICT DO NOTHING;")
      .bind(1, space.id)
      .bind(2, space.creator)
      .bind(3, space.encrypted_name)
      .bind(4, space.encrypted_description)
      .bind(5, space.created_at)
      .run();
  // An existing id stops here, so the caller is not made admin of a space someone else created.
  if (db.changes() == 0) return false;
  Member admin{space.creator, "admin", space.created_at, space.creator};
  return add_member(db, space.id, admin, KeyBox{0, creator_box, space.creator});
}

std::optional<Member> find_member(Db& db, const SpaceId& space, const PublicKey& who) {
  auto q = db.query(
      "SELECT member, role, joined_at, invited_by FROM space_members "
      "WHERE space_id = ?1 AND member = ?2;");
  q.bind(1, space).bind(2, who);
  if (!q.step()) return std::nullopt;
  return Member{q.fixed<32>(0), q.text(1), q.i64(2), q.fixed<32>(3)};
}

bool add_member(Db& db, const SpaceId& space, const Member& m, const KeyBox& box) {
  db.query(
        "INSERT INTO space_members (space_id, member, role, joined_at, invited_by) "
        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING;")
      .bind(1, space)
      .bind(2, m.member)
      .bind(3, m.role)
      .bind(4, m.joined_at)
      .bind(5, m.invited_by)
      .run();
  // For someone who is already a member, the role, the count and the stored boxes all stay as they
  // were.
  if (db.changes() == 0) return false;
  db.query("UPDATE private_spaces SET member_count = member_count + 1 WHERE id = ?1;")
      .bind(1, space)
      .run();
  put_box(db, space, m.member, box);
  return true;
}

void remove_member(Db& db, const SpaceId& space, const PublicKey& who) {
  db.query("DELETE FROM space_members WHERE space_id = ?1 AND member = ?2;")
      .bind(1, space)
      .bind(2, who)
      .run();
  // Without this return, removing a non-member would still lower the count.
  if (db.changes() == 0) return;
  db.query("UPDATE private_spaces SET member_count = member_count - 1 WHERE id = ?1;")
      .bind(1, space)
      .run();
  // Boxes of every version go, so a member added again later starts with just the box passed to
  // add_member.
  db.query("DELETE FROM space_key_boxes WHERE space_id = ?1 AND member = ?2;")
      .bind(1, space)
      .bind(2, who)
      .run();
}

// Members who joined in the same second are ordered by key, which keeps the list stable between
// calls.
std::vector<Member> list_members(Db& db, const SpaceId& space) {
  std::vector<Member> out;
  auto q = db.query(
      "SELECT member, role, joined_at, invited_by FROM space_members WHERE space_id = ?1 "
      "ORDER BY joined_at, member;");
  q.bind(1, space);
  while (q.step()) out.push_back(Member{q.fixed<32>(0), q.text(1), q.i64(2), q.fixed<32>(3)});
  return out;
}

// Older boxes are kept, so members can still open what was sealed under earlier versions. A member
// left out of `boxes` stays a member but has no box of the new version, and spaces_of then returns
// it without a current box.
void rotate_key(Db& db, const SpaceId& space, int64_t new_version,
                const std::vector<std::pair<PublicKey, std::string>>& boxes,
                const PublicKey& sharer) {
  db.query("UPDATE private_spaces SET key_version = ?2 WHERE id = ?1;")
      .bind(1, space)
      .bind(2, new_version)
      .run();
  for (const auto& [who, box] : boxes) put_box(db, space, who, KeyBox{new_version, box, sharer});
}

std::vector<KeyBox> key_boxes(Db& db, const SpaceId& space, const PublicKey& who) {
  std::vector<KeyBox> out;
  auto q = db.query(
      "SELECT key_version, key_box, sharer FROM space_key_boxes WHERE space_id = ?1 "
      "AND member = ?2 ORDER BY key_version DESC;");
  q.bind(1, space).bind(2, who);
  while (q.step()) out.push_back(KeyBox{q.i64(0), q.text(1), q.fixed<32>(2)});
  return out;
}

// The LEFT JOIN keeps a space even when the member lacks a box of its present version. With the
// space at version 3 and boxes for 1 and 2, the entry appears with current_box empty; an inner
// join would hide the space.
std::vector<MySpace> spaces_of(Db& db, const PublicKey& who) {
  std::vector<MySpace> out;
  auto q = db.query(std::string("SELECT ") + kPrivateSpaceColumns +
                    ", m.role, m.joined_at, m.invited_by, b.key_box, b.sharer "
                    "FROM space_members m JOIN private_spaces s ON s.id = m.space_id "
                    "LEFT JOIN space_key_boxes b ON b.space_id = m.space_id AND "
                    "b.member = m.member AND b.key_version = s.key_version "
                    "WHERE m.member = ?1 ORDER BY m.joined_at DESC, s.id;");
  q.bind(1, who);
  while (q.step()) {
    MySpace e;
    e.space = read_private_space(q);
    e.membership = Member{who, q.text(8), q.i64(9), q.fixed<32>(10)};
    // The join matched the box on the space's version, so that number is reused instead of being
    // selected again.
    if (!q.is_null(11)) e.current_box = KeyBox{e.space.key_version, q.text(11), q.fixed<32>(12)};
    out.push_back(std::move(e));
  }
  return out;
}

// The status in `i` is ignored: a new invitation is stored as 'pending'.
bool put_invite(Db& db, const Invite& i) {
  db.query(
        "INSERT INTO space_invites (invite_hash, space_id, inviter, invitee, "
        "encrypted_space_key, key_version, created_at, expires_at, message, status) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'pending') ON CONFLICT DO NOTHING;")
      .bind(1, i.hash)
      .bind(2, i.space_id)
      .bind(3, i.inviter)
      .bind(4, i.invitee)
      .bind(5, i.encrypted_space_key)
      .bind(6, i.key_version)
      .bind(7, i.created_at)
      .bind(8, i.expires_at)
      .bind(9, i.message)
      .run();
  return db.changes() > 0;
}

std::optional<Invite> find_invite(Db& db, const std::array<uint8_t, 32>& hash) {
  auto q = db.query(std::string("SELECT ") + kInviteColumns +
                    " FROM space_invites WHERE invite_hash = ?1;");
  q.bind(1, hash);
  if (!q.step()) return std::nullopt;
  return read_invite(q);
}

// An invitation expiring at 1000 is listed at 999 but not at 1000. Expired rows are filtered out
// here without any change to their status.
std::vector<Invite> pending_invites(Db& db, const PublicKey& who, int64_t now_seconds) {
  std::vector<Invite> out;
  auto q = db.query(std::string("SELECT ") + kInviteColumns +
                    " FROM space_invites WHERE invitee = ?1 AND status = 'pending' "
                    "AND (expires_at IS NULL OR expires_at > ?2) "
                    "ORDER BY created_at DESC, invite_hash;");
  q.bind(1, who).bind(2, now_seconds);
  while (q.step()) out.push_back(read_invite(q));
  return out;
}

// Matching on 'pending' makes the first answer final: after an accept, a later decline changes
// nothing and returns false.
bool settle_invite(Db& db, const std::array<uint8_t, 32>& hash, std::string_view status) {
  db.query("UPDATE space_invites SET status = ?2 WHERE invite_hash = ?1 AND status = 'pending';")
      .bind(1, hash)
      .bind(2, status)
      .run();
  return db.changes() > 0;
}

std::vector<PrivateSpace> spaces_with_clear_description(Db& db) {
  std::vector<PrivateSpace> out;
  auto q = db.query(std::string("SELECT ") + kPrivateSpaceColumns +
                    " FROM private_spaces s WHERE s.description IS NOT NULL;");
  while (q.step()) out.push_back(read_private_space(q));
  return out;
}

// One statement sets the sealed text and clears the plain one, so the row never holds both or
// neither in between. The space then no longer appears in spaces_with_clear_description.
void seal_clear_description(Db& db, const SpaceId& space, const std::string& sealed_hex) {
  db.query(
        "UPDATE private_spaces SET encrypted_description = ?2, description = NULL WHERE id = ?1;")
      .bind(1, space)
      .bind(2, sealed_hex)
      .run();
}

}  // namespace devnode::ledger
