// Full-text search over public posts and replies (SQLite FTS5), and over
// space names and profile names; the log of searches for suggestions and
// trends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "ledger/content.h"
#include "ledger/profiles.h"
#include "ledger/spaces.h"

namespace devnode::ledger {

// A query's terms and quoted phrases, as the clients send them.
struct ParsedQuery {
  std::vector<std::string> terms;
  std::vector<std::string> phrases;
  // Text was typed, but none of it is a word ("???"): there is nothing to
  // look for, unlike a blank query, which leaves the filters alone.
  bool wordless = false;
  bool empty() const { return terms.empty() && phrases.empty(); }
};
ParsedQuery parse_query(std::string_view text);

// The FTS5 expression: every term and phrase as a quoted string, all of
// them required. Quoting keeps user text from acting as query syntax.
std::string fts_expression(const ParsedQuery& q);

// recent: the most recently accepted first.
enum class SearchSort { kRelevance, kRecent, kReactions, kReplies };

// At most this many of a query's matches, the most recently accepted, are
// ranked and counted.
inline constexpr int64_t kSearchWindow = 2000;

struct ContentSearch {
  ParsedQuery query;
  bool threads = true, replies = true;
  std::optional<std::vector<SpaceId>> spaces;     // none: any space
  std::optional<std::vector<PublicKey>> authors;  // none: any author
  // Class bytes of the spaces to search (social, app); none: both.
  std::optional<std::vector<uint8_t>> classes;
  std::optional<int64_t> after_ms, before_ms;
  bool has_media = false;
  int64_t min_replies = 0, min_reactions = 0;
  SearchSort sort = SearchSort::kRelevance;
  int64_t limit = 20;  // best `limit` matches
};
struct ContentHit {
  ContentRow row;
  double score = 0;  // higher is better
  int64_t reactions = 0;
};
// A query without words finds every item that meets the filters, newest
// first unless sorted otherwise.
std::vector<ContentHit> search_content(Db& db, const ContentSearch& s, int64_t* total);

// Named public and app spaces whose name holds every term (any case), but
// for those hidden in `hides`; a query without words finds them all.
// `classes`, when given, keeps the spaces of those class bytes alone.
std::vector<SpaceRow> search_spaces(Db& db, const ParsedQuery& q, const HideView& hides,
                                    int64_t limit, int64_t* total,
                                    const std::optional<std::vector<uint8_t>>& classes = std::nullopt);

struct UserHit {
  PublicKey key{};
  Profile profile;
};
// Profiles whose display name holds every term (any case); a query without
// words finds every named profile.
std::vector<UserHit> search_users(Db& db, const ParsedQuery& q, int64_t limit, int64_t* total);

// Keys whose profile display name is `name` (any case).
std::vector<PublicKey> keys_named(Db& db, const std::string& name);

// Public and app spaces whose name, as shown, is `name`: those so named
// exactly when there are any, else those so named in any letter case.
std::vector<SpaceId> spaces_named(Db& db, const std::string& name);

// Each identity's own query history, behind its suggestions and trends,
// keeps at most this many queries, none older than this.
inline constexpr int64_t kMaxQueryHistory = 10000;
inline constexpr int64_t kQueryHistorySeconds = 30LL * 24 * 3600;
void record_query(Db& db, const PublicKey& identity, const std::string& query, int64_t now_seconds);
// `identity`'s own queries with the prefix first (none without one), then
// public post titles and space names.
std::vector<std::string> suggest(Db& db, const std::optional<PublicKey>& identity,
                                 const std::string& prefix, int64_t limit);
// `identity`'s most asked searches of the last week.
std::vector<std::string> trending(Db& db, const PublicKey& identity, int64_t now_seconds,
                                  int64_t limit);

}  // namespace devnode::ledger
