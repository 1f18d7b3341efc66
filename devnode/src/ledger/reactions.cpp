/*
 * Records reactions and spam attestations on content and answers questions about them. Reactions
 * are appended with a time, and the two live queries apply the lifetime when reading, so expiry
 * needs no deletion. Attestations are inserted at most once per conflict key and tallied on
 * request.
 */
#include "ledger/reactions.h"

namespace devnode::ledger {

// The comparison is strict: a reaction exactly kReactionLifetimeMs old is no longer live.
bool has_live_reaction(Db& db, const ContentHash& content, const PublicKey& author, int emoji,
                       int64_t now_ms) {
  auto q = db.query(
      "SELECT 1 FROM reactions WHERE content_id = ?1 AND author = ?2 AND emoji = ?3 "
      "AND created_at > ?4 LIMIT 1;");
  q.bind(1, content).bind(2, author).bind(3, int64_t{emoji}).bind(4, now_ms - kReactionLifetimeMs);
  return q.step();
}

void add_reaction(Db& db, const ContentHash& content, const PublicKey& author, int emoji,
                  int64_t at_ms) {
  db.query("INSERT INTO reactions (content_id, author, emoji, created_at) VALUES (?1, ?2, ?3, ?4);")
      .bind(1, content)
      .bind(2, author)
      .bind(3, int64_t{emoji})
      .bind(4, at_ms)
      .run();
}

// Counts rows of any age, so the totals include reactions that the live queries no longer report.
std::vector<ReactionCount> reaction_counts(Db& db, const ContentHash& content) {
  std::vector<ReactionCount> out;
  auto q = db.query(
      "SELECT emoji, count(*) FROM reactions WHERE content_id = ?1 GROUP BY emoji ORDER BY emoji;");
  q.bind(1, content);
  while (q.step()) out.push_back({static_cast<int>(q.i64(0)), q.i64(1)});
  return out;
}

// DISTINCT is needed because an author may have several rows for one emoji.
std::vector<int> live_reaction_types(Db& db, const ContentHash& content, const PublicKey& author,
                                     int64_t now_ms) {
  std::vector<int> out;
  auto q = db.query(
      "SELECT DISTINCT emoji FROM reactions WHERE content_id = ?1 AND author = ?2 "
      "AND created_at > ?3 ORDER BY emoji;");
  q.bind(1, content).bind(2, author).bind(3, now_ms - kReactionLifetimeMs);
  while (q.step()) out.push_back(static_cast<int>(q.i64(0)));
  return out;
}

// False means the row conflicted with a stored one, which keeps its original reason and time.
bool add_attestation(Db& db, const ContentHash& content, const PublicKey& attester,
                     AttestationKind kind, int reason, int64_t at_seconds) {
  db.query(
        "INSERT INTO attestations (content_id, attester, kind, reason, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING;")
      .bind(1, content)
      .bind(2, attester)
      .bind(3, static_cast<int64_t>(kind))
      .bind(4, int64_t{reason})
      .bind(5, at_seconds)
      .run();
  return db.changes() == 1;
}

// Reports with reasons 2, 1, 2 and one counter give reports 3, counters 1 and reasons {2, 1}: each
// reason once, in order of first appearance. A counter's own reason is not collected.
SpamCounts spam_counts(Db& db, const ContentHash& content) {
  SpamCounts c;
  auto q =
      db.query("SELECT kind, reason FROM attestations WHERE content_id = ?1 ORDER BY created_at;");
  q.bind(1, content);
  while (q.step()) {
    const auto kind = static_cast<AttestationKind>(q.i64(0));
    if (kind == AttestationKind::kCounter) {
      ++c.counters;
      continue;
    }
    ++c.reports;
    const int reason = static_cast<int>(q.i64(1));
    bool seen = false;
    for (const int r : c.reasons) seen = seen || r == reason;
    if (!seen) c.reasons.push_back(reason);
  }
  return c;
}

}  // namespace devnode::ledger
