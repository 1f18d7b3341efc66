/*
 * Stores posts and replies as one tree of rows and reads them back in pages. Adding a row also
 * updates its ancestors' counters, the space's activity and the search index, so rows must go in
 * through insert_content for these to agree. Remote items stay out of listings and of the space's
 * activity, and items that are not local stay out of search, until make_available makes up the
 * skipped steps. Item times are in milliseconds, while touch_space is given seconds.
 */
#include "ledger/content.h"

#include "encoding.h"
#include "korvalent/sha256.h"
#include "ledger/spaces.h"
#include "verify/space_ids.h"

namespace devnode::ledger {

// read_content_row reads these by position, 0 to 17, so both must change together.
// kContentColumnCount must match too, as descendants finds its level in the column right after.
// Queries must alias the table as c.
const char* const kContentColumns =
    "c.seq, c.id, c.kind, c.space_id, c.author, c.parent_id, c.thread_id, c.depth, c.title, "
    "c.body, c.availability, c.media_refs, c.created_at, c.last_engagement, c.engagement_count, "
    "c.child_count, c.descendant_count, c.block_height";

ContentRow read_content_row(const Query& q) {
  ContentRow r;
  r.seq = q.i64(0);
  r.id = q.fixed<32>(1);
  r.kind = static_cast<ContentKind>(q.i64(2));
  r.space_id = q.fixed<16>(3);
  r.author = q.fixed<32>(4);
  if (!q.is_null(5)) r.parent_id = q.fixed<32>(5);
  r.thread_id = q.fixed<32>(6);
  r.depth = q.i64(7);
  r.title = q.opt_text(8);
  r.body = q.text(9);
  r.availability = static_cast<Availability>(q.i64(10));
  r.media_refs = q.text(11);
  r.created_at = q.i64(12);
  r.last_engagement = q.i64(13);
  r.engagement_count = q.i64(14);
  r.child_count = q.i64(15);
  r.descendant_count = q.i64(16);
  r.block_height = q.i64(17);
  return r;
}

namespace {

// Most significant byte first: 258 becomes six zero bytes, then 1 and 2.
void put_be64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

// Hashes fixed-width fields in a fixed order: 1 + 16 + 32 + 32 + 8 + 8 = 97 bytes for a post, 113
// for a reply, whose anchor is a 32-byte parent id. A change of order or width would change every
// id.
template <size_t N>
ContentHash action_id(uint8_t kind, const std::array<uint8_t, N>& anchor, const PublicKey& author,
                      const ContentHash& content_hash, uint64_t timestamp, uint64_t nonce) {
  korvalent::Sha256 ctx;
  korvalent::sha256_init(&ctx);
  korvalent::sha256_update(&ctx, &kind, 1);
  korvalent::sha256_update(&ctx, anchor.data(), anchor.size());
  korvalent::sha256_update(&ctx, author.data(), author.size());
  korvalent::sha256_update(&ctx, content_hash.data(), content_hash.size());
  uint8_t tail[16];
  put_be64(tail, timestamp);
  put_be64(tail + 8, nonce);
  korvalent::sha256_update(&ctx, tail, sizeof tail);
  ContentHash out;
  korvalent::sha256_final(&ctx, out.data());
  return out;
}

// Only public content is searchable: profile posts are records, and direct
// and private spaces hold ciphertext.
bool thread_has_remote_items(Db& db, const ContentHash& thread) {
  auto q = db.query("SELECT 1 FROM content WHERE thread_id = ?1 AND availability = 2 LIMIT 1;");
  q.bind(1, thread);
  return q.step();
}

bool indexed(const ContentRow& row) {
  const auto cls = space_class_name(row.space_id);
  return row.availability == Availability::kLocal && (cls == "social" || cls == "app");
}

// The search rowid is the content row's seq, so row.seq must already be the stored one. text()
// keeps the title from being indexed again with the body.
void index_for_search(Db& db, const ContentRow& row) {
  db.query("INSERT INTO content_search (rowid, title, body, meta) VALUES (?1, ?2, ?3, ?4);")
      .bind(1, row.seq)
      .bind(2, row.title.value_or(""))
      .bind(3, row.text())
      .bind(4, search_meta(row.kind, row.space_id, row.author))
      .run();
}

}  // namespace

// Drops a leading copy of the title and the two characters after it: with title "Hi", a
// 6-character body starting with "Hi" returns its last 2. A body that is shorter than 4 or starts
// otherwise comes back whole.
std::string ContentRow::text() const {
  if (title && body.size() >= title->size() + 2 && body.compare(0, title->size(), *title) == 0) {
    return body.substr(title->size() + 2);
  }
  return body;
}

ContentHash post_content_id(const SpaceId& space, const PublicKey& author,
                            const ContentHash& content_hash, uint64_t timestamp, uint64_t nonce) {
  return action_id(1, space, author, content_hash, timestamp, nonce);
}

ContentHash reply_content_id(const ContentHash& parent, const PublicKey& author,
                             const ContentHash& content_hash, uint64_t timestamp, uint64_t nonce) {
  return action_id(2, parent, author, content_hash, timestamp, nonce);
}

std::optional<ContentRow> find_content(Db& db, const ContentHash& id, bool include_remote) {
  auto q = db.query(std::string("SELECT ") + kContentColumns + " FROM content c WHERE c.id = ?1;");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  ContentRow row = read_content_row(q);
  if (row.availability == Availability::kRemote && !include_remote) return std::nullopt;
  return row;
}

bool insert_content(Db& db, const ContentRow& row, int64_t now_seconds) {
  auto q = db.query(
      "INSERT INTO content (id, kind, space_id, author, parent_id, thread_id, depth, title, body, "
      "availability, media_refs, created_at, last_engagement, engagement_count, child_count, "
      "descendant_count, block_height) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 0, 0, 0, ?14) "
      "ON CONFLICT (id) DO NOTHING;");
  q.bind(1, row.id).bind(2, static_cast<int64_t>(row.kind)).bind(3, row.space_id);
  q.bind(4, row.author);
  if (row.parent_id) {
    q.bind(5, *row.parent_id);
  } else {
    q.bind_null(5);
  }
  q.bind(6, row.thread_id).bind(7, row.depth).bind(8, row.title).bind(9, row.body);
  q.bind(10, static_cast<int64_t>(row.availability)).bind(11, row.media_refs);
  q.bind(12, row.created_at).bind(13, row.last_engagement).bind(14, row.block_height);
  q.run();
  // A known id stops here, before the counters, the space and the index, so a repeated insert
  // counts nothing twice.
  if (db.changes() != 1) return false;
  ContentRow stored = row;
  stored.seq = db.last_rowid();

  if (row.parent_id) {
    // Only the direct parent gains a child, but everything above gains a descendant: a reply to r1
    // under a post raises both counts of r1 and only descendant_count of the post.
    db.query("UPDATE content SET child_count = child_count + 1 WHERE id = ?1;")
        .bind(1, *row.parent_id)
        .run();
    // Every ancestor counts the reply; threads are shallow.
    db.query(
          "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL "
          "SELECT c.parent_id FROM content c JOIN up ON c.id = up.id WHERE c.parent_id IS NOT "
          "NULL) "
          "UPDATE content SET descendant_count = descendant_count + 1 WHERE id IN (SELECT id FROM "
          "up);")
        .bind(1, *row.parent_id)
        .run();
    // A reply is activity on everything above it: a chat channel's post
    // shows its newest message's time as its last engagement.
    db.query(
          "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL "
          "SELECT c.parent_id FROM content c JOIN up ON c.id = up.id WHERE c.parent_id IS NOT "
          "NULL) "
          "UPDATE content SET last_engagement = max(last_engagement, ?2) WHERE id IN (SELECT id "
          "FROM up);")
        .bind(1, *row.parent_id)
        .bind(2, row.created_at)
        .run();
  }
  if (row.availability != Availability::kRemote) {
    touch_space(db, row.space_id, now_seconds, row.kind == ContentKind::kPost);
  }
  if (indexed(stored)) index_for_search(db, stored);
  return true;
}

bool make_available(Db& db, const ContentHash& id) {
  auto row = find_content(db, id, true);
  if (!row || row->availability == Availability::kLocal) return false;
  // Must be read before the state changes below. Only remote items skipped touch_space at insert,
  // so others must not be counted in the space again.
  const bool was_remote = row->availability == Availability::kRemote;
  db.query("UPDATE content SET availability = 0 WHERE id = ?1;").bind(1, id).run();
  // indexed() looks at this copy, so without the new state the item would not reach the search
  // index.
  row->availability = Availability::kLocal;
  if (was_remote) {
    touch_space(db, row->space_id, row->created_at / 1000, row->kind == ContentKind::kPost);
  }
  if (indexed(*row)) index_for_search(db, *row);
  return true;
}

// Gives one word each for kind, space and author; the first letter k, s or a keeps them apart.
std::string search_meta(ContentKind kind, const SpaceId& space, const PublicKey& author) {
  return std::string(kind == ContentKind::kPost ? "kpost" : "kreply") + " s" + to_hex(space) +
         " a" + to_hex(author);
}

ContentPage list_space_content(Db& db, const SpaceId& space, std::optional<ContentKind> kind,
                               int64_t limit, int64_t offset) {
  ContentPage page;
  const std::string where = kind ? " WHERE c.space_id = ?1 AND c.kind = ?4 AND c.availability != 2"
                                 : " WHERE c.space_id = ?1 AND c.availability != 2";
  {
    auto q = db.query(std::string("SELECT ") + kContentColumns + " FROM content c" + where +
                      " ORDER BY c.created_at DESC, c.seq DESC LIMIT ?2 OFFSET ?3;");
    q.bind(1, space).bind(2, limit).bind(3, offset);
    // ?4 stands in the SQL only when a kind was given.
    if (kind) q.bind(4, static_cast<int64_t>(*kind));
    while (q.step()) page.items.push_back(read_content_row(q));
  }
  // The space's counters hold the totals.
  if (const auto s = find_space(db, space)) {
    // With 10 items of which 4 are posts, a listing of replies totals 6.
    page.total = !kind                         ? s->item_count
                 : *kind == ContentKind::kPost ? s->post_count
                                               : s->item_count - s->post_count;
  }
  return page;
}

ContentPage list_author_content(Db& db, const PublicKey& author, bool include_replies,
                                int64_t limit, int64_t offset) {
  ContentPage page;
  // Public posts only: profile posts are records, and direct and private
  // spaces are nobody else's business.
  const std::string where =
      std::string(include_replies ? " WHERE c.author = ?1 AND c.availability != 2"
                                  : " WHERE c.author = ?1 AND c.kind = 1 AND c.availability != 2") +
      " AND substr(c.space_id, 1, 1) IN (x'01', x'05')";
  {
    auto q = db.query(std::string("SELECT ") + kContentColumns + " FROM content c" + where +
                      " ORDER BY c.created_at DESC, c.seq DESC LIMIT ?2 OFFSET ?3;");
    q.bind(1, author).bind(2, limit).bind(3, offset);
    while (q.step()) page.items.push_back(read_content_row(q));
  }
  // Counted with the page's own filter, because the space counters say nothing about one author.
  auto count = db.query("SELECT count(*) FROM content c" + where + ";");
  count.bind(1, author);
  if (count.step()) page.total = count.i64(0);
  return page;
}

// Level 0 is a direct reply. One of three plans is chosen: direct replies alone, the whole thread
// by thread_id, or a recursive walk from the parent. Each sets the SQL parts that the count and
// the page then share.
DescendantPage descendants(Db& db, const ContentRow& parent, std::optional<int64_t> max_depth,
                           bool newest_first, int64_t limit, int64_t offset) {
  // ?1 the parent, ?2 the depth cap (-1: none), ?3 the parent's seq.
  std::string with, from, level;
  int params = 1;  // the highest of ?1 to ?3 that `from` names
  if (max_depth && *max_depth == 0) {
    from = " FROM content c WHERE c.parent_id = ?1 AND c.availability != 2";
    level = "0";
  } else if (parent.depth == 0 && !thread_has_remote_items(db, parent.id)) {
    // A post's whole thread is every item of the thread but the post. An
    // item known only to the network would cut its branch off: then the
    // tree is walked instead.
    from = " FROM content c WHERE c.thread_id = ?1 AND c.availability != 2 AND c.seq != ?3";
    // The post has depth 0, so a direct reply has depth 1 and level 0; a cap of 1 admits depths up
    // to 2.
    if (max_depth) from += " AND c.depth <= ?2 + 1";
    level = "c.depth - 1";
    params = 3;
  } else {
    // Items are reached only through visible parents, so a remote item hides everything below it.
    // With a cap of 1, rows at level 0 are expanded and rows at level 1 are not.
    with =
        "WITH RECURSIVE sub(id, lvl) AS ("
        "  SELECT id, 0 FROM content WHERE parent_id = ?1 AND availability != 2"
        "  UNION ALL"
        "  SELECT c.id, sub.lvl + 1 FROM content c JOIN sub ON c.parent_id = sub.id"
        "  WHERE (?2 < 0 OR sub.lvl < ?2) AND c.availability != 2"
        ") ";
    from = " FROM sub JOIN content c ON c.id = sub.id";
    level = "sub.lvl";
    params = 2;
  }
  // SQLite rejects a bind above the statement's highest parameter number, hence the tests on
  // params. Without a cap the whole-thread plan does not name ?2, but ?3 keeps that number valid.
  auto bind = [&](Query& q) {
    q.bind(1, parent.id);
    if (params >= 2) q.bind(2, max_depth ? *max_depth : int64_t{-1});
    if (params >= 3) q.bind(3, parent.seq);
  };
  DescendantPage page;
  {
    auto q = db.query(with + "SELECT count(*)" + from + ";");
    bind(q);
    if (q.step()) page.total = q.i64(0);
  }
  // A page past the end still reports the total. The limit test matters because SQLite takes a
  // negative LIMIT as no limit.
  if (offset >= page.total || limit <= 0) return page;
  auto q = db.query(
      with + "SELECT " + kContentColumns + ", " + level + from +
      (newest_first ? " ORDER BY c.created_at DESC, c.seq DESC" : " ORDER BY c.created_at, c.seq") +
      " LIMIT ?4 OFFSET ?5;");
  bind(q);
  q.bind(4, limit).bind(5, offset);
  while (q.step()) page.items.push_back({read_content_row(q), q.i64(kContentColumnCount)});
  return page;
}

// Touches this item alone, not its ancestors. An at_ms older than the stored time still adds to
// the count but leaves the time as it is.
void record_engagement(Db& db, const ContentHash& id, int64_t at_ms) {
  db.query(
        "UPDATE content SET engagement_count = engagement_count + 1, "
        "last_engagement = max(last_engagement, ?2) WHERE id = ?1;")
      .bind(1, id)
      .bind(2, at_ms)
      .run();
}

}  // namespace devnode::ledger
