// Search over public threads, replies, spaces and profile names, with the
// result records of the search client, forum and wiki; suggestions and
// trending searches from the searches asked of this node.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>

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

// `typed`: whether the request names the types, an operator of its own.
std::optional<RpcError> read_types(const Json& p, Want* want, bool* typed) {
  const auto it = p.find("types");
  if (it == p.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) return invalid_params("types must be a list");
  if (it->empty()) return std::nullopt;
  *typed = true;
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

// "space_classes": the classes of the spaces whose content and names are
// searched, of those a search reaches ("social", "app"); users have no
// space and are found whatever it says. A client that shows one class alone
// asks for it, so that the count and the pages are of what it shows.
std::optional<RpcError> read_space_classes(const Json& p, std::optional<std::vector<uint8_t>>* out) {
  const auto it = p.find("space_classes");
  if (it == p.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) return invalid_params("space_classes must be a list");
  std::vector<uint8_t> classes;
  for (const auto& v : *it) {
    if (v == "social") {
      classes.push_back(0x01);
    } else if (v == "app") {
      classes.push_back(0x05);
    } else {
      return invalid_params("space_classes holds social or app");
    }
  }
  *out = std::move(classes);
  return std::nullopt;
}

// A bound before 1970 is read as what it says: every stored item lies
// after such an `after`, and none before such a `before`.
std::optional<RpcError> read_date_bound(const Json& p, std::string_view name,
                                        std::optional<int64_t>* out) {
  const auto it = p.find(name);
  if (it != p.end() && it->is_number_integer() && !it->is_number_unsigned()) {
    const int64_t v = it->get<int64_t>();
    *out = v < -(int64_t{1} << 40) ? -(int64_t{1} << 40) : v;
    return std::nullopt;
  }
  std::optional<uint64_t> v;
  if (auto e = read_optional_uint(p, name, uint64_t{1} << 40, &v)) return e;
  if (v) *out = static_cast<int64_t>(*v);
  return std::nullopt;
}

// Whether the text names a private or direct-message space by its id, in
// either form: such a query is never kept in the search history.
bool names_closed_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    if (end > i) {
      if (const auto id = parse_space_id(std::string(text.substr(i, end - i)))) {
        const auto cls = static_cast<SpaceClass>((*id)[0]);
        if (cls == SpaceClass::kPrivate || cls == SpaceClass::kDm) return true;
      }
    }
    i = end + 1;
  }
  return false;
}

// One entry of the merged ranking. Only the page's entries are turned into
// result records, so a deep page costs what a first page costs.
struct Ranked {
  double score = 0;
  int group = 0;  // spaces and users before content when not sorted by relevance
  std::function<OrderedJson(Db&)> record;
};

Outcome search(const CallContext& c, const Json& p) {
  const auto started = std::chrono::steady_clock::now();
  std::string text;
  Want want;
  bool typed = false;
  SearchSort sort = SearchSort::kRelevance;
  int64_t limit = 0, offset = 0;
  std::optional<std::string> author_text, space_text;
  std::optional<int64_t> after, before;
  std::optional<uint64_t> min_replies, min_reactions;
  std::optional<bool> has_media;
  if (auto e = read_text(p, "query", &text)) return Outcome::fail(*e);
  if (utf16_length(text) > kMaxQueryUnits) {
    return Outcome::fail(invalid_params("query must be at most 1000 characters"));
  }
  if (auto e = read_types(p, &want, &typed)) return Outcome::fail(*e);
  if (auto e = read_sort(p, &sort)) return Outcome::fail(*e);
  if (auto e = read_paging(p, 20, 100, &limit, &offset)) return Outcome::fail(*e);
  if (offset >= ledger::kSearchWindow) {
    return Outcome::fail(invalid_params(
        "offset must be below " + std::to_string(ledger::kSearchWindow) +
        ": a search pages through its first " + std::to_string(ledger::kSearchWindow) +
        " results; narrow it (words, a space, an author or dates) to reach others"));
  }
  if (auto e = read_optional_text(p, "space_id", &space_text)) return Outcome::fail(*e);
  if (auto e = read_optional_text(p, "author", &author_text)) return Outcome::fail(*e);
  if (auto e = read_date_bound(p, "after_timestamp", &after)) return Outcome::fail(*e);
  if (auto e = read_date_bound(p, "before_timestamp", &before)) return Outcome::fail(*e);
  for (auto [name, out] :
       {std::pair{"min_replies", &min_replies}, std::pair{"min_reactions", &min_reactions}}) {
    if (auto e = read_optional_uint(p, name, uint64_t{1} << 40, out)) return Outcome::fail(*e);
  }
  if (auto e = read_optional_bool(p, "has_media", &has_media)) return Outcome::fail(*e);
  std::optional<std::vector<uint8_t>> classes;
  if (auto e = read_space_classes(p, &classes)) return Outcome::fail(*e);
  // Every item lies after 1970: such an `after` bounds nothing.
  if (after && *after < 0) after.reset();

  ledger::ContentSearch cs;
  cs.query = ledger::parse_query(text);
  cs.threads = want.threads;
  cs.replies = want.replies;
  cs.sort = sort;
  // The merged ranking needs the best offset + limit of each kind, never
  // more than the window.
  const int64_t ranked = std::min(offset + limit, ledger::kSearchWindow);
  cs.limit = ranked;
  if (after) cs.after_ms = *after * 1000;
  if (before) cs.before_ms = *before * 1000;
  cs.has_media = has_media.value_or(false);
  cs.classes = classes;
  cs.min_replies = static_cast<int64_t>(min_replies.value_or(0));
  cs.min_reactions = static_cast<int64_t>(min_reactions.value_or(0));
  // Filters that concern content leave spaces and users out.
  const bool content_filters = space_text || author_text || after || before || cs.has_media ||
                               cs.min_replies > 0 || cs.min_reactions > 0;
  // Text without a word (punctuation alone) and no operator besides:
  // there is nothing to look for.
  const bool nothing_asked = cs.query.wordless && !content_filters && !typed;
  const int64_t now = c.node.clock.now_seconds();

  OrderedJson r;
  r["results"] = OrderedJson::array();
  int64_t total = 0;
  c.node.store.read([&](Db& db) {
    if (nothing_asked) return 0;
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
    std::vector<Ranked> results;
    int64_t n = 0;
    for (auto& hit : ledger::search_content(db, cs, &n)) {
      const double score = hit.score;
      results.push_back({score, 1, [&cs, hit = std::move(hit)](Db& db) {
                           OrderedJson e;
                           int64_t reactions = 0;
                           e["id"] = content_id_text(hit.row.id);
                           e["type"] =
                               hit.row.kind == ledger::ContentKind::kPost ? "thread" : "reply";
                           e["score"] = hit.score;
                           OrderedJson h = OrderedJson::object();
                           if (hit.row.title) h["title"] = *hit.row.title;
                           const std::string body = hit.row.text();
                           if (!is_envelope(body)) h["content"] = snippet(body, cs.query);
                           e["highlights"] = std::move(h);
                           e["data"] = content_data(db, hit, &reactions);
                           return e;
                         }});
    }
    total += n;
    if (want.spaces && !content_filters) {
      for (auto& s : ledger::search_spaces(db, cs.query, hide_view(c), ranked, &n, classes)) {
        const std::string name = clean_space_name(s.name);
        const double score = lower(name) == lower(trim(text)) ? 20.0 : 10.0;
        results.push_back({score, 0, [=](Db& db) {
                             OrderedJson e;
                             e["id"] = encode_space_id(s.id);
                             e["type"] = "space";
                             e["score"] = score;
                             e["highlights"] = OrderedJson{{"name", name}};
                             OrderedJson d;
                             d["spaceId"] = encode_space_id(s.id);
                             d["name"] = name;
                             d["threadCount"] = s.post_count;
                             d["memberCount"] = space_member_count(db, s.id);
                             d["isActive"] =
                                 s.last_activity && *s.last_activity >= now - kActiveWindowSeconds;
                             e["data"] = std::move(d);
                             return e;
                           }});
      }
      total += n;
    }
    if (want.users && !content_filters) {
      for (auto& u : ledger::search_users(db, cs.query, ranked, &n)) {
        const std::string name = u.profile.display_name.value_or("");
        const double score = lower(name) == lower(trim(text)) ? 16.0 : 8.0;
        results.push_back(
            {score, 0, [&c, now, score, name, u = std::move(u)](Db& db) {
               const Counts counts = author_counts(db, u.key);
               OrderedJson e;
               e["id"] = to_hex(u.key);
               e["type"] = "user";
               e["score"] = score;
               OrderedJson h;
               h["name"] = name;
               if (u.profile.bio) h["content"] = *u.profile.bio;
               e["highlights"] = std::move(h);
               OrderedJson d;
               d["identityId"] = to_hex(u.key);
               d["displayName"] = name;
               if (u.profile.bio) d["bio"] = *u.profile.bio;
               d["postCount"] = counts.posts;
               d["replyCount"] = counts.replies;
               d["reactionsReceived"] = counts.reactions;
               d["isVerified"] =
                   ledger::sponsorship_state(db, c.node.settings, u.key, now).sponsored;
               e["data"] = std::move(d);
               return e;
             }});
      }
      total += n;
    }
    std::stable_sort(results.begin(), results.end(), [&](const Ranked& a, const Ranked& b) {
      if (sort == SearchSort::kRelevance) return a.score > b.score;
      return a.group < b.group;
    });
    for (size_t i = static_cast<size_t>(offset);
         i < results.size() && i < static_cast<size_t>(offset + limit); ++i) {
      r["results"].push_back(results[i].record(db));
    }
    return 0;
  });
  // The first page of a search counts towards the suggestions and trends
  // of the identity that asked, and of nobody else.
  const auto asker = c.caller_identity();
  if (asker && !cs.query.empty() && offset == 0 && !names_closed_space(text)) {
    c.node.store.write(
        [&](Db& db) {
          ledger::record_query(db, *asker, text, now);
          return true;
        },
        [](bool) { return true; });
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
  // Only what this identity asked itself comes back, with the titles and
  // the space names anyone may read.
  const auto asker = c.caller_identity();
  auto list = c.node.store.read([&](Db& db) { return ledger::suggest(db, asker, prefix, limit); });
  return Outcome::ok(OrderedJson(list));
}

Outcome trending_searches(const CallContext& c, const Json& p) {
  int64_t limit = 0, offset = 0;
  if (auto e = read_paging(p, 10, 50, &limit, &offset)) return Outcome::fail(*e);
  const auto asker = c.caller_identity();
  std::vector<std::string> list;
  if (asker) {
    list = c.node.store.read(
        [&](Db& db) { return ledger::trending(db, *asker, c.node.clock.now_seconds(), limit); });
  }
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
