/*
 * Turns the body of a profile post into a row per user and reads it back. The body is cut at
 * separators, and each piece is tried first as profile info, then as an avatar. The two halves
 * share a row but carry separate times, so a newer avatar does not block an info update, and posts
 * may arrive in any order.
 */
#include "ledger/profiles.h"

#include <nlohmann/json.hpp>

namespace devnode::ledger {
namespace {

constexpr std::string_view kInfo = "[PROFILE_INFO]";
constexpr std::string_view kAvatar = "[PROFILE_AVATAR]";
constexpr std::string_view kSeparator = "\n---\n";
constexpr size_t kMaxField = 2000;

// Missing, non-string and empty values all give nullopt, which is stored as NULL. Longer values
// are cut to kMaxField bytes.
std::optional<std::string> text_member(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  std::string v = it->get<std::string>();
  if (v.empty()) return std::nullopt;
  if (v.size() > kMaxField) v.resize(kMaxField);
  return v;
}

// With exceptions turned off, bad JSON comes back as a discarded value, so malformed text is
// skipped instead of throwing.
std::optional<nlohmann::json> segment_json(std::string_view segment, std::string_view tag) {
  if (!segment.starts_with(tag)) return std::nullopt;
  auto j = nlohmann::json::parse(segment.substr(tag.size()), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

}  // namespace

void apply_profile_post(Db& db, const PublicKey& author, std::string_view body,
                        int64_t created_at_ms) {
  std::string_view rest = body;
  while (true) {
    const auto split = rest.find(kSeparator);
    // When no separator is left, `split` is npos and substr takes the whole remainder.
    const std::string_view segment = rest.substr(0, split);
    // Info is replaced as a whole, so a field absent from the newer post is cleared. With 500
    // stored, a post from 400 is ignored and another from 500 wins. The coalesce to -1 admits the
    // first info for a row that an avatar created, where info_at is NULL.
    if (auto info = segment_json(segment, kInfo)) {
      db.query(
            "INSERT INTO profiles (user, display_name, bio, website, info_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (user) DO UPDATE SET "
            "display_name = excluded.display_name, bio = excluded.bio, "
            "website = excluded.website, info_at = excluded.info_at "
            "WHERE coalesce(profiles.info_at, -1) <= excluded.info_at;")
          .bind(1, author)
          .bind(2, text_member(*info, "displayName"))
          .bind(3, text_member(*info, "bio"))
          .bind(4, text_member(*info, "website"))
          .bind(5, created_at_ms)
          .run();
    } else if (auto avatar = segment_json(segment, kAvatar)) {
      // Unlike a missing info field, a missing contentId leaves the stored avatar alone.
      if (auto id = text_member(*avatar, "contentId")) {
        db.query(
              "INSERT INTO profiles (user, avatar_content_id, avatar_format, avatar_at) "
              "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (user) DO UPDATE SET "
              "avatar_content_id = excluded.avatar_content_id, "
              "avatar_format = excluded.avatar_format, avatar_at = excluded.avatar_at "
              "WHERE coalesce(profiles.avatar_at, -1) <= excluded.avatar_at;")
            .bind(1, author)
            .bind(2, *id)
            .bind(3, text_member(*avatar, "format").value_or("png"))
            .bind(4, created_at_ms)
            .run();
      }
    }
    if (split == std::string_view::npos) break;
    rest = rest.substr(split + kSeparator.size());
  }
}

std::optional<Profile> find_profile(Db& db, const PublicKey& key) {
  auto q = db.query(
      "SELECT display_name, bio, website, info_at, avatar_content_id, avatar_format, avatar_at "
      "FROM profiles WHERE user = ?1;");
  q.bind(1, key);
  if (!q.step()) return std::nullopt;
  Profile p;
  p.display_name = q.opt_text(0);
  p.bio = q.opt_text(1);
  p.website = q.opt_text(2);
  p.info_at = q.opt_i64(3);
  p.avatar_content_id = q.opt_text(4);
  p.avatar_format = q.opt_text(5);
  p.avatar_at = q.opt_i64(6);
  return p;
}

// The outer SELECT yields one row even for an unknown key, with NULL when neither table has a
// name.
std::optional<std::string> display_name(Db& db, const PublicKey& key) {
  auto q = db.query(
      "SELECT coalesce((SELECT display_name FROM profiles WHERE user = ?1), "
      "(SELECT name FROM identity_names WHERE public_key = ?1));");
  q.bind(1, key);
  if (q.step()) return q.opt_text(0);
  return std::nullopt;
}

}  // namespace devnode::ledger
