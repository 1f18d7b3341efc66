// Search over public threads, replies, spaces and profile names, with the
// result records of the search client, forum and wiki; suggestions and
// trending searches from the searches asked of this node.
#include <algorithm>
#include <chrono>

#include "encoding.h"
#include "ledger/search.h"
#include "ledger/sponsorship.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "rpc/space_access.h"
#include "text_util.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

using ledger::SearchSort;

constexpr size_t kMaxQueryUnits = 1000;
constexpr size_t kSnippetUnits = 200;
constexpr int64_t kActiveWindowSeconds = 7 * 24 * 3600;

struct Want {
  bool threads = true, replies = true, spaces = true, users = true;
};

std::optional<RpcError> read_types(const Json& p, Want* want) {
  const auto it = p.find("types");
  if (it == p.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) return invalid_params("types must be a list");
  if (it->empty()) return std::nullopt;
  *want = Want{false, false, false, false};
  for (const auto& t : *it) {
    const std::string v = t.is_string() ? t.get<std::string>() : std::string();
    if (v == "thread") {
      want->threads = true;
    } else if (v == "reply") {
      want->replies = true;
    } else if (v == "space") {
      want->spaces = true;
    } else if (v == "user") {
      want->users = true;
    } else {
      return invalid_params("types holds thread, reply, space or user");
    }
  }
  return std::nullopt;
}

std::optional<RpcError> read_sort(const Json& p, SearchSort* sort) {
  std::optional<std::string> s;
  if (auto e = read_optional_text(p, "sort_by", &s)) return e;
  if (!s || *s == "relevance") {
    *sort = SearchSort::kRelevance;
  } else if (*s == "recent") {
    *sort = SearchSort::kRecent;
  } else if (*s == "reactions") {
    *sort = SearchSort::kReactions;
  } else if (*s == "replies") {
    *sort = SearchSort::kReplies;
  } else {
    return invalid_params("sort_by must be relevance, recent, reactions or replies");
  }
  return std::nullopt;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return out;
}

bool is_space(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// A plain-text window of `text` around the first part of the query found
// in it (the clients mark the terms themselves). A window that does not
// open the text opens at a word.
std::string snippet(const std::string& text, const ledger::ParsedQuery& q) {
  const std::string hay = lower(text);
  size_t first = std::string::npos;
  for (const auto* list : {&q.terms, &q.phrases}) {
    for (const auto& part : *list) first = std::min(first, hay.find(lower(part)));
  }
  size_t start = first == std::string::npos || first < 60 ? 0 : first - 60;
  if (start > 0 && !is_space(text[start - 1])) {
    size_t gap = start;
    while (gap < first && !is_space(text[gap])) ++gap;
    // A word that runs into the match is cut at the match itself.
    start = gap;
  }
  while (start < first && first != std::string::npos && is_space(text[start])) ++start;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
  return utf8_prefix(std::string_view(text).substr(start), kSnippetUnits);
}

// Passphrase and space-key envelopes: ciphertext, never a snippet.
bool is_envelope(std::string_view text) {
  return text.starts_with("[ENCRYPTED:v1:") || text.starts_with("[PRIVATE:v1:");
}

// The id a sponsored author's items were posted through: the offer the
// sponsorship came from.
std::optional<std::string> sponsorship_id(Db& db, const PublicKey& author) {
  auto q =
      db.query("SELECT offer_id FROM sponsorships WHERE sponsored = ?1 AND offer_id IS NOT NULL;");
  q.bind(1, author);
  if (!q.step()) return std::nullopt;
  const auto id = q.fixed<16>(0);
  if (std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
  return to_hex(id);
}

std::string clean_space_name(const std::optional<std::string>& name) {
  if (!name) return std::string();
  const auto app = parse_app_name(*name);
  return app ? app->display : *name;
}

struct Result {
  double score = 0;
  int group = 0;  // spaces and users before content when not sorted by relevance
  OrderedJson json;
};

OrderedJson content_data(Db& db, const ledger::ContentHit& hit, int64_t* reactions) {
  const auto& row = hit.row;
  *reactions = hit.reactions;
  OrderedJson d;
  const auto space = ledger::find_space(db, row.space_id);
  const auto author_name = ledger::display_name(db, row.author);
  d["contentId"] = content_id_text(row.id);
  if (row.kind == ledger::ContentKind::kReply) {
    d["threadId"] = content_id_text(row.thread_id);
    const auto thread = ledger::find_content(db, row.thread_id);
    if (thread && thread->title) d["threadTitle"] = *thread->title;
  }
  d["spaceId"] = encode_space_id(row.space_id);
  if (space && space->name) d["spaceName"] = clean_space_name(space->name);
  if (row.kind == ledger::ContentKind::kPost) d["title"] = row.title.value_or("");
  // The stored form leads with the title; the record's body is the text.
  d["body"] = row.text();
  d["authorId"] = to_hex(row.author);
  if (author_name) d["authorName"] = *author_name;
  d["createdAt"] = row.created_at / 1000;
  if (row.kind == ledger::ContentKind::kPost) {
    d["lastEngagement"] = row.last_engagement / 1000;
    d["replyCount"] = row.descendant_count;
  }
  d["reactionCount"] = hit.reactions;
  if (row.kind == ledger::ContentKind::kPost) d["hasMedia"] = row.media_refs != "[]";
  if (auto id = sponsorship_id(db, row.author)) d["sponsorshipId"] = *id;
  return d;
}

int64_t space_member_count(Db& db, const SpaceId& id) {
  auto q = db.query("SELECT count(DISTINCT author) FROM content WHERE space_id = ?1;");
  q.bind(1, id);
  return q.step() ? q.i64(0) : 0;
}

struct Counts {
  int64_t posts = 0, replies = 0, reactions = 0;
};

Counts author_counts(Db& db, const PublicKey& key) {
  Counts c;
  auto q = db.query(
      "SELECT coalesce(sum(kind = 1), 0), coalesce(sum(kind = 2), 0), "
      "(SELECT count(*) FROM reactions r JOIN content x ON x.id = r.content_id "
      " WHERE x.author = ?1 AND x.availability != 2"
      " AND substr(x.space_id, 1, 1) IN (x'01', x'05')) "
      "FROM content WHERE author = ?1 AND availability != 2 "
      "AND substr(space_id, 1, 1) IN (x'01', x'05');");
  q.bind(1, key);
  if (q.step()) c = {q.i64(0), q.i64(1), q.i64(2)};
  return c;
}

Outcome search(const CallContext& c, const Json& p) {
  const auto started = std::chrono::steady_clock::now();
  std::string text;
  Want want;
  SearchSort sort = SearchSort::kRelevance;
  int64_t limit = 0, offset = 0;
  std::optional<std::string> author_text, space_text;
  std::optional<uint64_t> after, before, min_replies, min_reactions;
  std::optional<bool> has_media;
  if (auto e = read_text(p, "query", &text)) return Outcome::fail(*e);
  if (utf16_length(text) > kMaxQueryUnits) {
    return Outcome::fail(invalid_params("query must be at most 1000 characters"));
  }
  if (auto e = read_types(p, &want)) return Outcome::fail(*e);
  if (auto e = read_sort(p, &sort)) return Outcome::fail(*e);
  if (auto e = read_paging(p, 20, 100, &limit, &offset)) return Outcome::fail(*e);
  if (auto e = read_optional_text(p, "space_id", &space_text)) return Outcome::fail(*e);
  if (auto e = read_optional_text(p, "author", &author_text)) return Outcome::fail(*e);
  for (auto [name, out] :
       {std::pair{"after_timestamp", &after}, std::pair{"before_timestamp", &before},
        std::pair{"min_replies", &min_replies}, std::pair{"min_reactions", &min_reactions}}) {
    if (auto e = read_optional_uint(p, name, uint64_t{1} << 40, out)) return Outcome::fail(*e);
  }
  if (auto e = read_optional_bool(p, "has_media", &has_media)) return Outcome::fail(*e);

  ledger::ContentSearch cs;
  cs.query = ledger::parse_query(text);
  cs.threads = want.threads;
  cs.replies = want.replies;
  cs.sort = sort;
  cs.limit = offset + limit;
  if (after) cs.after_ms = static_cast<int64_t>(*after) * 1000;
  if (before) cs.before_ms = static_cast<int64_t>(*before) * 1000;
  cs.has_media = has_media.value_or(false);
  cs.min_replies = static_cast<int64_t>(min_replies.value_or(0));
  cs.min_reactions = static_cast<int64_t>(min_reactions.value_or(0));
  // Filters that concern content leave spaces and users out.
  const bool content_filters = space_text || author_text || after || before || cs.has_media ||
                               cs.min_replies > 0 || cs.min_reactions > 0;
  const int64_t now = c.node.clock.now_seconds();

  std::vector<Result> results;
  int64_t total = 0;
  c.node.store.read([&](Db& db) {
    if (author_text) {
      if (auto key = parse_user_key(*author_text)) {
        cs.authors = std::vector<PublicKey>{*key};
      } else {
        cs.authors = ledger::keys_named(db, *author_text);
      }
    }
    // A space as typed: its id, else its name.
    if (space_text) {
      if (auto id = parse_space_id(*space_text)) {
        cs.spaces = std::vector<SpaceId>{*id};
      } else {
        cs.spaces = ledger::spaces_named(db, *space_text);
      }
    }
    int64_t n = 0;
    for (const auto& hit : ledger::search_content(db, cs, &n)) {
      int64_t reactions = 0;
      OrderedJson r;
      r["id"] = content_id_text(hit.row.id);
      r["type"] = hit.row.kind == ledger::ContentKind::kPost ? "thread" : "reply";
      r["score"] = hit.score;
      OrderedJson h = OrderedJson::object();
      if (hit.row.title) h["title"] = *hit.row.title;
      const std::string body = hit.row.text();
      if (!is_envelope(body)) h["content"] = snippet(body, cs.query);
      r["highlights"] = std::move(h);
      r["data"] = content_data(db, hit, &reactions);
      results.push_back({hit.score, 1, std::move(r)});
    }
    total += n;
    if (want.spaces && !content_filters) {
      for (const auto& s : ledger::search_spaces(db, cs.query, hide_view(c), offset + limit, &n)) {
        const std::string name = clean_space_name(s.name);
        const bool exact = lower(name) == lower(trim(text));
        OrderedJson r;
        r["id"] = encode_space_id(s.id);
        r["type"] = "space";
        r["score"] = exact ? 20.0 : 10.0;
        r["highlights"] = OrderedJson{{"name", name}};
        OrderedJson d;
        d["spaceId"] = encode_space_id(s.id);
        d["name"] = name;
        d["threadCount"] = s.post_count;
        d["memberCount"] = space_member_count(db, s.id);
        d["isActive"] = s.last_activity && *s.last_activity >= now - kActiveWindowSeconds;
        r["data"] = std::move(d);
        results.push_back({r["score"].get<double>(), 0, std::move(r)});
      }
      total += n;
    }
    if (want.users && !content_filters) {
      for (const auto& u : ledger::search_users(db, cs.query, offset + limit, &n)) {
        const std::string name = u.profile.display_name.value_or("");
        const Counts counts = author_counts(db, u.key);
        OrderedJson r;
        r["id"] = to_hex(u.key);
        r["type"] = "user";
        r["score"] = lower(name) == lower(trim(text)) ? 16.0 : 8.0;
        OrderedJson h;
        h["name"] = name;
        if (u.profile.bio) h["content"] = *u.profile.bio;
        r["highlights"] = std::move(h);
        OrderedJson d;
        d["identityId"] = to_hex(u.key);
        d["displayName"] = name;
        if (u.profile.bio) d["bio"] = *u.profile.bio;
        d["postCount"] = counts.posts;
        d["replyCount"] = counts.replies;
        d["reactionsReceived"] = counts.reactions;
        d["isVerified"] = ledger::sponsorship_state(db, c.node.settings, u.key, now).sponsored;
        r["data"] = std::move(d);
        results.push_back({r["score"].get<double>(), 0, std::move(r)});
      }
      total += n;
    }
    return 0;
  });
  // The first page of a search counts towards suggestions and trends.
  if (!cs.query.empty() && offset == 0) {
    c.node.store.write(
        [&](Db& db) {
          ledger::record_query(db, text, now);
          return true;
        },
        [](bool) { return true; });
  }

  std::stable_sort(results.begin(), results.end(), [&](const Result& a, const Result& b) {
    if (sort == SearchSort::kRelevance) return a.score > b.score;
    return a.group < b.group;
  });
  OrderedJson r;
  r["results"] = OrderedJson::array();
  for (size_t i = static_cast<size_t>(offset);
       i < results.size() && i < static_cast<size_t>(offset + limit); ++i) {
    r["results"].push_back(std::move(results[i].json));
  }
  r["total"] = total;
  r["took_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - started)
                     .count();
  return Outcome::ok(std::move(r));
}

Outcome search_suggest(const CallContext& c, const Json& p) {
  std::string prefix;
  int64_t limit = 0, offset = 0;
  if (auto e = read_text(p, "prefix", &prefix)) return Outcome::fail(*e);
  if (auto e = read_paging(p, 8, 20, &limit, &offset)) return Outcome::fail(*e);
  if (utf16_length(prefix) > kMaxQueryUnits) {
    return Outcome::fail(invalid_params("prefix must be at most 1000 characters"));
  }
  auto list = c.node.store.read([&](Db& db) { return ledger::suggest(db, prefix, limit); });
  return Outcome::ok(OrderedJson(list));
}

Outcome trending_searches(const CallContext& c, const Json& p) {
  int64_t limit = 0, offset = 0;
  if (auto e = read_paging(p, 10, 50, &limit, &offset)) return Outcome::fail(*e);
  auto list = c.node.store.read(
      [&](Db& db) { return ledger::trending(db, c.node.clock.now_seconds(), limit); });
  return Outcome::ok(OrderedJson(list));
}

}  // namespace

void register_search_methods(MethodTable& table) {
  add_method(table, "search", {.run = search});
  // Both read what other people asked this node: not for any web page.
  add_method(table, "search_suggest", {.access = Access::kAuthenticated, .run = search_suggest});
  add_method(table, "trending_searches",
             {.access = Access::kAuthenticated, .run = trending_searches});
}

}  // namespace devnode::rpc
