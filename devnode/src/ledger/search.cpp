/*
 * Turns typed text into FTS5 match expressions and SQL filters, and reads posts, spaces, profiles
 * and past queries with them. parse_query splits the text into parts; search_content and suggest
 * quote those parts for the index, while the name searches compare them as lowered substrings in
 * plain SQL. A content_search rowid is the seq of its content row, so ordering by rowid is
 * ordering by acceptance. Nothing is held in memory between calls: record_query writes
 * search_history, and suggest and trending read it back.
 */
#include "ledger/search.h"

#include <algorithm>
#include <set>

#include "encoding.h"
#include "text_util.h"

namespace devnode::ledger {
namespace {

constexpr size_t kMaxParts = 16;
constexpr size_t kMaxPartBytes = 200;
constexpr size_t kMaxLoggedQuery = 200;
constexpr int64_t kTrendingWindowSeconds = 7 * 24 * 3600;

// Folds A to Z and leaves other bytes alone, as SQLite's built-in lower() does. The two must
// agree, since the result is compared with lower(...) columns: folding "É" on this side alone
// would lose names that hold it.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return out;
}

// Text the tokenizer turns into at least one token: a letter, a digit or
// any non-ASCII character.
bool has_token(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
  });
}

// Doubles each quote inside, which is the FTS5 escape, so a part holding one stays a single
// string: a"b becomes "a""b".
std::string fts_string(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

std::vector<std::string> lowered_parts(const ParsedQuery& q) {
  std::vector<std::string> parts;
  for (const auto& t : q.terms) parts.push_back(ascii_lower(t));
  for (const auto& p : q.phrases) parts.push_back(ascii_lower(p));
  return parts;
}

}  // namespace

ParsedQuery parse_query(std::string_view text) {
  ParsedQuery q;
  auto add = [&q](std::vector<std::string>& into, std::string part) {
    // The cut comes before the token check, so a long part is judged by its first 200 bytes. Terms
    // and phrases share the bound of 16, and parts beyond it are dropped without an error.
    if (part.size() > kMaxPartBytes) part = utf8_prefix(part, kMaxPartBytes);
    if (!has_token(part) || q.terms.size() + q.phrases.size() >= kMaxParts) return;
    into.push_back(std::move(part));
  };
  size_t i = 0;
  while (i < text.size()) {
    const char ch = text[i];
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      ++i;
      continue;
    }
    if (ch == '"') {
      const size_t end = text.find('"', i + 1);
      // Without a closing quote the phrase runs to the end of the text. An empty pair of quotes
      // gives an empty phrase, which add() drops.
      const std::string_view phrase =
          text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
      add(q.phrases, trim(phrase));
      i = end == std::string_view::npos ? text.size() : end + 1;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
           text[end] != '\r' && text[end] != '"') {
      ++end;
    }
    add(q.terms, std::string(text.substr(i, end - i)));
    i = end;
  }
  q.wordless = q.empty() && !trim(text).empty();
  return q;
}

std::string fts_expression(const ParsedQuery& q) {
  std::string out;
  for (const auto* list : {&q.terms, &q.phrases}) {
    for (const auto& part : *list) {
      if (!out.empty()) out += " AND ";
      out += fts_string(part);
    }
  }
  return out;
}

// Builds one match expression from words and filters, bounds it to recent matches, then takes one
// of two paths: the index alone when it can decide order and count, or a join when a filter or
// sort needs the items. `total` must not be null; it receives the number of matches before the
// limit applies.
std::vector<ContentHit> search_content(Db& db, const ContentSearch& s, int64_t* total) {
  *total = 0;
  std::vector<ContentHit> hits;
  if (!s.threads && !s.replies) return hits;
  // A list that is present but empty allows nothing, unlike an absent one, which allows all.
  // Returning here also keeps an empty group, "meta : ()", out of the expression.
  if (s.authors && s.authors->empty()) return hits;
  if (s.spaces && s.spaces->empty()) return hits;
  if (s.classes && s.classes->empty()) return hits;

  // The user's words match titles and bodies; kind, space and author match
  // the tokens of the `meta` column. Without words the kind tokens alone
  // stand for every indexed item.
  const bool words = !s.query.empty();
  // The column filter keeps typed words off the meta tokens. For "tomato" in threads alone the
  // expression becomes {title body} : ("tomato") AND meta : "kpost".
  std::string expr = words ? "{title body} : (" + fts_expression(s.query) + ")" : "";
  auto require = [&expr](const std::string& part) {
    if (!expr.empty()) expr += " AND ";
    expr += part;
  };
  if (s.threads != s.replies) {
    require(s.threads ? "meta : \"kpost\"" : "meta : \"kreply\"");
  } else if (!words) {
    require("meta : (\"kpost\" OR \"kreply\")");
  }
  auto any_of = [&require](char tag, const auto& ids) {
    std::string part = "meta : (";
    for (size_t i = 0; i < ids.size(); ++i) {
      part += std::string(i ? " OR \"" : "\"") + tag + to_hex(ids[i]) + "\"";
    }
    require(part + ")");
  };
  if (s.spaces) any_of('s', *s.spaces);
  if (s.authors) any_of('a', *s.authors);
  // A space token begins with its id's class byte: a prefix of it names
  // every space of that class.
  if (s.classes) {
    // Class byte 1 gives the prefix query s01*, joined to the other classes by OR.
    std::string part = "meta : (";
    for (size_t i = 0; i < s.classes->size(); ++i) {
      part += std::string(i ? " OR " : "") + "s" + to_hex(std::array{(*s.classes)[i]}) + "*";
    }
    require(part + ")");
  }
  // Without words nothing is scored: the newest matches come first.
  const SearchSort sort = !words && s.sort == SearchSort::kRelevance ? SearchSort::kRecent : s.sort;

  // A query is ranked and counted over its most recently accepted matches,
  // at most kSearchWindow of them: scoring every match of a word that most
  // posts hold would cost far more than the answer is worth. Filters alone
  // score nothing, so they count every match.
  std::optional<int64_t> window_start;
  if (words) {
    auto q = db.query(
        "SELECT rowid FROM content_search WHERE content_search MATCH ?1 "
        "ORDER BY rowid DESC LIMIT 1 OFFSET ?2;");
    // Offset 1999 in newest-first order is the 2000th match, and its rowid becomes the lower
    // bound. With fewer matches no row comes back, and no bound is applied.
    q.bind(1, expr).bind(2, kSearchWindow - 1);
    if (q.step()) window_start = q.i64(0);
  }
  // The window is fixed before the item filters below apply, so with words a date or media filter
  // picks among those 2000 matches and does not reach older ones.
  const std::string window = window_start ? " AND content_search.rowid >= ?2" : "";
  const char* reactions = "(SELECT count(*) FROM reactions r WHERE r.content_id = c.id)";
  // bm25 gives better matches lower values, so relevance sorts ascending and the hits store the
  // negated score. Weights go by column order; a zero keeps that column's matches from adding to
  // the score.
  const char* score = words ? "bm25(content_search, 4.0, 1.0, 0.0)" : "0.0";

  // True when something needs the items' columns or their reactions; kind, space, author and class
  // are already in the match expression.
  const bool joined = s.after_ms || s.before_ms || s.has_media || s.min_replies > 0 ||
                      s.min_reactions > 0 || sort == SearchSort::kReactions ||
                      sort == SearchSort::kReplies;
  if (!joined) {
    // One pass over the window in the index gives the order and the count;
    // only the page is read from the items.
    const bool relevance = sort == SearchSort::kRelevance;
    std::vector<std::pair<int64_t, double>> ranked;
    {
      // Without a window (filters alone) only the page is read; the count
      // comes from the index.
      auto q = db.query(std::string("SELECT content_search.rowid, ") + (relevance ? score : "0.0") +
                        " AS score FROM content_search WHERE content_search MATCH ?1" + window +
                        (relevance ? " ORDER BY score, content_search.rowid DESC"
                                   : " ORDER BY content_search.rowid DESC") +
                        (words ? ";" : " LIMIT ?2;"));
      q.bind(1, expr);
      // ?2 has two uses that cannot meet: a window start exists with words alone, and the limit is
      // bound here without them.
      if (window_start) q.bind(2, *window_start);
      if (!words) q.bind(2, s.limit);
      while (q.step()) ranked.emplace_back(q.i64(0), q.f64(1));
    }
    *total = static_cast<int64_t>(ranked.size());
    // With words every row of the window was read, so its size is the count. Without them `ranked`
    // holds one page, and the full number is counted separately.
    if (!words) {
      auto count = db.query("SELECT count(*) FROM content_search WHERE content_search MATCH ?1;");
      count.bind(1, expr);
      if (count.step()) *total = count.i64(0);
    }
    // Clamped before the cast, since a negative limit would turn into a huge unsigned number.
    const size_t take = std::min(ranked.size(), static_cast<size_t>(std::max<int64_t>(s.limit, 0)));
    for (size_t i = 0; i < take; ++i) {
      auto q = db.query(std::string("SELECT ") + kContentColumns + ", " + reactions +
                        " FROM content c WHERE c.seq = ?1;");
      q.bind(1, ranked[i].first);
      if (q.step()) {
        hits.push_back({read_content_row(q), -ranked[i].second, q.i64(kContentColumnCount)});
      }
    }
    return hits;
  }

  // ?1 is the expression, ?2 the window start; other filters follow.
  std::string where = " WHERE content_search MATCH ?1" + window;
  // Filter parameters are numbered from ?3 even when there is no window. With after_ms and
  // min_replies set they are ?3 and ?4, and the limit is ?5. bind_all must test the same
  // conditions in the same order as these lines, or values land on the wrong filters.
  int n = 2;
  auto next = [&n] { return "?" + std::to_string(++n); };
  if (s.after_ms) where += " AND c.created_at >= " + next();
  if (s.before_ms) where += " AND c.created_at < " + next();
  if (s.has_media) where += " AND c.media_refs != '[]'";
  if (s.min_replies > 0) where += " AND c.descendant_count >= " + next();
  if (s.min_reactions > 0) where += std::string(" AND ") + reactions + " >= " + next();
  const int limit_param = n + 1;
  auto bind_all = [&](Query& q) {
    q.bind(1, expr);
    if (window_start) q.bind(2, *window_start);
    int i = 2;
    if (s.after_ms) q.bind(++i, *s.after_ms);
    if (s.before_ms) q.bind(++i, *s.before_ms);
    if (s.min_replies > 0) q.bind(++i, s.min_replies);
    if (s.min_reactions > 0) q.bind(++i, s.min_reactions);
  };
  // The index drives the join: a filter on items never becomes a
  // full-text lookup per stored item.
  const char* from = " FROM content_search CROSS JOIN content c ON c.seq = content_search.rowid";
  std::string order;
  // Ties go to the higher rowid, the more recently accepted item. `score` and `reactions` are
  // aliases set in the SELECT below.
  switch (sort) {
    case SearchSort::kRelevance:
      order = " ORDER BY score, content_search.rowid DESC";
      break;
    case SearchSort::kRecent:
      order = " ORDER BY content_search.rowid DESC";
      break;
    case SearchSort::kReactions:
      order = " ORDER BY reactions DESC, content_search.rowid DESC";
      break;
    case SearchSort::kReplies:
      order = " ORDER BY c.descendant_count DESC, content_search.rowid DESC";
      break;
  }
  {
    auto q = db.query(std::string("SELECT ") + kContentColumns + ", " + score + " AS score, " +
                      reactions + " AS reactions" + from + where + order + " LIMIT ?" +
                      std::to_string(limit_param) + ";");
    bind_all(q);
    q.bind(limit_param, s.limit);
    while (q.step()) {
      hits.push_back(
          {read_content_row(q), -q.f64(kContentColumnCount), q.i64(kContentColumnCount + 1)});
    }
  }
  auto count = db.query(std::string("SELECT count(*)") + from + where + ";");
  bind_all(count);
  if (count.step()) *total = count.i64(0);
  return hits;
}

std::vector<SpaceRow> search_spaces(Db& db, const ParsedQuery& query, const HideView& hides,
                                    int64_t limit, int64_t* total,
                                    const std::optional<std::vector<uint8_t>>& classes) {
  *total = 0;
  std::vector<SpaceRow> out;
  if (classes && classes->empty()) return out;
  const auto parts = lowered_parts(query);
  // Parameters run in this order: the parts, the limit, then two for the hides. Two parts give ?1
  // and ?2, the limit ?3, the hides ?4 and ?5. The count statement leaves the limit's number
  // unused.
  const int hides_param = static_cast<int>(parts.size() + 2);
  // The class bytes are the node's own constants, never the caller's text.
  std::string searched = "x'01', x'05'";
  if (classes) {
    searched.clear();
    for (const uint8_t cls : *classes) {
      searched += std::string(searched.empty() ? "" : ", ") + "x'" + to_hex(std::array{cls}) + "'";
    }
  }
  std::string where = " WHERE s.name IS NOT NULL AND substr(s.id, 1, 1) IN (" + searched + ")" +
                      not_hidden_sql(hides_param);
  // instr finds the part anywhere in the name and takes % and _ literally, unlike LIKE. With no
  // parts there is no condition on the text.
  for (size_t i = 0; i < parts.size(); ++i) {
    where += " AND instr(lower(s.name), ?" + std::to_string(i + 1) + ") > 0";
  }
  auto bind = [&](Query& q) {
    for (size_t i = 0; i < parts.size(); ++i) q.bind(static_cast<int>(i + 1), parts[i]);
    bind_hide_view(q, hides_param, hides);
  };
  const std::string limit_param = "?" + std::to_string(parts.size() + 1);
  {
    auto q =
        db.query("SELECT s.id FROM spaces s" + where +
                 " ORDER BY s.post_count DESC, s.last_activity DESC LIMIT " + limit_param + ";");
    bind(q);
    q.bind(static_cast<int>(parts.size() + 1), limit);
    std::vector<SpaceId> ids;
    while (q.step()) ids.push_back(q.fixed<16>(0));
    for (const auto& id : ids) {
      if (auto row = find_space(db, id)) out.push_back(*row);
    }
  }
  auto count = db.query("SELECT count(*) FROM spaces s" + where + ";");
  bind(count);
  if (count.step()) *total = count.i64(0);
  return out;
}

// Numbers its parameters as search_spaces does, parts first and then the limit. Profiles with a
// null or empty name are left out even when no word was typed.
std::vector<UserHit> search_users(Db& db, const ParsedQuery& query, int64_t limit, int64_t* total) {
  *total = 0;
  std::vector<UserHit> out;
  const auto parts = lowered_parts(query);
  std::string where = " WHERE p.display_name IS NOT NULL AND p.display_name != ''";
  for (size_t i = 0; i < parts.size(); ++i) {
    where += " AND instr(lower(p.display_name), ?" + std::to_string(i + 1) + ") > 0";
  }
  auto bind = [&](Query& q) {
    for (size_t i = 0; i < parts.size(); ++i) q.bind(static_cast<int>(i + 1), parts[i]);
  };
  {
    auto q = db.query("SELECT p.user FROM profiles p" + where + " ORDER BY p.display_name LIMIT ?" +
                      std::to_string(parts.size() + 1) + ";");
    bind(q);
    q.bind(static_cast<int>(parts.size() + 1), limit);
    std::vector<PublicKey> keys;
    while (q.step()) keys.push_back(q.fixed<32>(0));
    for (const auto& k : keys) {
      if (auto p = find_profile(db, k)) out.push_back({k, *p});
    }
  }
  auto count = db.query("SELECT count(*) FROM profiles p" + where + ";");
  bind(count);
  if (count.step()) *total = count.i64(0);
  return out;
}

// Looks in both profiles and identity_names. UNION drops duplicates, so a key with the name in
// both appears once, while different keys sharing it are all returned.
std::vector<PublicKey> keys_named(Db& db, const std::string& name) {
  std::vector<PublicKey> out;
  auto q = db.query(
      "SELECT user FROM profiles WHERE lower(display_name) = ?1 "
      "UNION SELECT public_key FROM identity_names WHERE lower(name) = ?1;");
  q.bind(1, ascii_lower(name));
  while (q.step()) out.push_back(q.fixed<32>(0));
  return out;
}

std::vector<SpaceId> spaces_named(Db& db, const std::string& name) {
  // An app space shows the name after its tag ("@wiki:Recipes" as "Recipes").
  const char* shown =
      "CASE WHEN substr(name, 1, 1) = '@' AND instr(name, ':') > 0 "
      "THEN substr(name, instr(name, ':') + 1) ELSE name END";
  // The exact pass ends the search when it finds anything: with spaces Home and home, asking for
  // Home gives the first alone, while HOME gives both. In "@wiki:Recipes" the colon is at position
  // 6, so the shown name starts at 7; the full name matches too.
  for (const bool exact : {true, false}) {
    std::vector<SpaceId> out;
    auto q = db.query(std::string("SELECT id FROM spaces WHERE name IS NOT NULL AND "
                                  "substr(id, 1, 1) IN (x'01', x'05') AND ") +
                      (exact ? std::string("(name = ?1 OR ") + shown + " = ?1)"
                             : std::string("(lower(name) = ?1 OR lower(") + shown + ") = ?1)") +
                      " ORDER BY post_count DESC;");
    q.bind(1, exact ? name : ascii_lower(name));
    while (q.step()) out.push_back(q.fixed<16>(0));
    if (!out.empty()) return out;
  }
  return {};
}

// Keeps one row per identity and lowered text: "Tomato" and then "tomato" leave a single row with
// count 2 and the later spelling. The row is written before the two deletes, so it counts toward
// the size bound.
void record_query(Db& db, const PublicKey& identity, const std::string& query,
                  int64_t now_seconds) {
  const std::string text = utf8_prefix(trim(query), kMaxLoggedQuery);
  if (text.empty()) return;
  db.query(
        "INSERT INTO search_history (identity, query_key, query, count, last_at) "
        "VALUES (?1, ?2, ?3, 1, ?4) "
        "ON CONFLICT (identity, query_key) DO UPDATE SET query = excluded.query, "
        "count = count + 1, last_at = excluded.last_at;")
      .bind(1, identity)
      .bind(2, ascii_lower(text))
      .bind(3, text)
      .bind(4, now_seconds)
      .run();
  // The history stays short: what is old or beyond the size bound goes.
  db.query("DELETE FROM search_history WHERE identity = ?1 AND last_at < ?2;")
      .bind(1, identity)
      .bind(2, now_seconds - kQueryHistorySeconds)
      .run();
  // SQLite takes OFFSET just after a LIMIT, and -1 means no limit: the newest kMaxQueryHistory
  // rows are skipped and the rest deleted. With 10007 rows, the 7 with the oldest last_at go.
  db.query(
        "DELETE FROM search_history WHERE identity = ?1 AND query_key IN (SELECT query_key "
        "FROM search_history WHERE identity = ?1 ORDER BY last_at DESC LIMIT -1 OFFSET ?2);")
      .bind(1, identity)
      .bind(2, kMaxQueryHistory)
      .run();
}

std::vector<std::string> suggest(Db& db, const std::optional<PublicKey>& identity,
                                 const std::string& prefix, int64_t limit) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  // Sources are tried in turn, so earlier ones take the places first. Repeats are found without
  // regard to ASCII case, and the first spelling stays.
  auto add = [&](const std::string& s) {
    if (static_cast<int64_t>(out.size()) >= limit || s.empty()) return;
    if (seen.insert(ascii_lower(s)).second) out.push_back(s);
  };
  std::string p(prefix);
  // For blanks alone find_first_not_of returns npos and erase clears the string. Blanks at the end
  // are kept, because the last word below depends on them.
  p.erase(0, p.find_first_not_of(" \t"));
  if (p.empty() || limit <= 0) return out;
  const std::string key = ascii_lower(p);
  if (identity) {
    auto q = db.query(
        "SELECT query FROM search_history WHERE identity = ?3 "
        "AND substr(query_key, 1, length(?1)) = ?1 ORDER BY count DESC, last_at DESC LIMIT ?2;");
    q.bind(1, key).bind(2, limit).bind(3, *identity);
    while (q.step()) add(q.text(0));
  }
  // Titles holding every word typed, the last one as a prefix.
  const ParsedQuery words = parse_query(p);
  if (!words.terms.empty() && static_cast<int64_t>(out.size()) < limit) {
    // The most recently accepted post titles holding the words.
    std::string expr = "meta : \"kpost\"";
    for (size_t i = 0; i < words.terms.size(); ++i) {
      expr += " AND title : " + fts_string(words.terms[i]);
      // "tomato so" gives title : "tomato" AND title : "so" *, which also finds "soil". A space at
      // the end marks the last word as finished, so it must then match whole.
      if (i + 1 == words.terms.size() && p.back() != ' ') expr += " *";
    }
    auto q = db.query(
        "SELECT c.title FROM (SELECT rowid AS rid FROM content_search "
        "WHERE content_search MATCH ?1 ORDER BY rowid DESC LIMIT ?2) m "
        "CROSS JOIN content c ON c.seq = m.rid;");
    q.bind(1, expr).bind(2, limit * 2);
    while (q.step()) add(q.text(0));
  }
  {
    auto q = db.query(
        "SELECT name FROM spaces WHERE name IS NOT NULL AND substr(id, 1, 1) = x'01' "
        "AND substr(lower(name), 1, length(?1)) = ?1 ORDER BY post_count DESC LIMIT ?2;");
    q.bind(1, key).bind(2, limit);
    while (q.step()) add(q.text(0));
  }
  return out;
}

std::vector<std::string> trending(Db& db, const PublicKey& identity, int64_t now_seconds,
                                  int64_t limit) {
  std::vector<std::string> out;
  // last_at picks the queries asked within the window, while count is the total since the row was
  // created, so earlier uses weigh in the order too.
  auto q = db.query(
      "SELECT query FROM search_history WHERE identity = ?3 AND last_at >= ?1 "
      "ORDER BY count DESC, last_at DESC LIMIT ?2;");
  q.bind(1, now_seconds - kTrendingWindowSeconds).bind(2, limit).bind(3, identity);
  while (q.step()) out.push_back(q.text(0));
  return out;
}

}  // namespace devnode::ledger
