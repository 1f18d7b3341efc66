#include "store.h"

#include <algorithm>
#include <vector>

namespace devnode {
namespace {

// Each entry moves the schema from version i to i + 1. Append only: a
// released migration is never edited, so every store converges.
const std::vector<const char*>& migrations() {
  static const std::vector<const char*> kMigrations = {
      // 1: display names of identities held by this store's nodes
      "CREATE TABLE identity_names ("
      "  public_key BLOB PRIMARY KEY NOT NULL CHECK (length(public_key) = 32),"
      "  name TEXT NOT NULL,"
      "  updated_at INTEGER NOT NULL"
      ") WITHOUT ROWID;",

      // 2: the chain tip, accepted signatures, spaces, posts and replies,
      // and the full-text index over titles and bodies
      "CREATE TABLE chain ("
      "  id INTEGER PRIMARY KEY CHECK (id = 1),"
      "  height INTEGER NOT NULL,"
      "  last_block_time INTEGER"
      ");"
      "INSERT INTO chain (id, height, last_block_time) VALUES (1, 0, NULL);"
      "CREATE TABLE seen_signatures ("
      "  signature BLOB PRIMARY KEY NOT NULL CHECK (length(signature) = 64),"
      "  accepted_at INTEGER NOT NULL"
      ") WITHOUT ROWID;"
      "CREATE TABLE spaces ("
      "  id BLOB PRIMARY KEY NOT NULL CHECK (length(id) = 16),"
      "  name TEXT,"
      "  pending_name TEXT,"
      "  creator BLOB,"
      "  created_at INTEGER NOT NULL,"
      "  last_activity INTEGER,"
      "  post_count INTEGER NOT NULL DEFAULT 0"
      ") WITHOUT ROWID;"
      "CREATE INDEX spaces_by_activity ON spaces (last_activity DESC, created_at DESC);"
      "CREATE TABLE hidden_spaces ("
      "  space_id BLOB NOT NULL,"
      "  user BLOB NOT NULL,"
      "  hidden_at INTEGER NOT NULL,"
      "  PRIMARY KEY (space_id, user)"
      ") WITHOUT ROWID;"
      "CREATE TABLE content ("
      "  seq INTEGER PRIMARY KEY,"
      "  id BLOB NOT NULL UNIQUE CHECK (length(id) = 32),"
      "  kind INTEGER NOT NULL CHECK (kind IN (1, 2)),"
      "  space_id BLOB NOT NULL,"
      "  author BLOB NOT NULL,"
      "  parent_id BLOB,"
      "  thread_id BLOB NOT NULL,"
      "  depth INTEGER NOT NULL,"
      "  title TEXT,"
      "  body TEXT NOT NULL,"
      "  availability INTEGER NOT NULL DEFAULT 0,"
      "  media_refs TEXT NOT NULL DEFAULT '[]',"
      "  created_at INTEGER NOT NULL,"
      "  last_engagement INTEGER NOT NULL,"
      "  engagement_count INTEGER NOT NULL DEFAULT 0,"
      "  child_count INTEGER NOT NULL DEFAULT 0,"
      "  descendant_count INTEGER NOT NULL DEFAULT 0,"
      "  block_height INTEGER NOT NULL"
      ");"
      "CREATE INDEX content_by_space ON content (space_id, kind, created_at DESC);"
      "CREATE INDEX content_by_space_all ON content (space_id, created_at DESC);"
      "CREATE INDEX content_by_author ON content (author, kind, created_at DESC);"
      "CREATE INDEX content_by_parent ON content (parent_id, created_at);"
      "CREATE INDEX content_by_thread ON content (thread_id, created_at);"
      "CREATE VIRTUAL TABLE content_search USING fts5("
      "  title, body, content='', prefix='2 3', tokenize='unicode61 remove_diacritics 2');",

      // 3: profiles decoded from profile posts, and media objects by hash
      "CREATE TABLE profiles ("
      "  user BLOB PRIMARY KEY NOT NULL CHECK (length(user) = 32),"
      "  display_name TEXT,"
      "  bio TEXT,"
      "  website TEXT,"
      "  info_at INTEGER,"
      "  avatar_content_id TEXT,"
      "  avatar_format TEXT,"
      "  avatar_at INTEGER"
      ") WITHOUT ROWID;"
      "CREATE TABLE media ("
      "  hash BLOB PRIMARY KEY NOT NULL CHECK (length(hash) = 32),"
      "  media_type TEXT NOT NULL,"
      "  data BLOB NOT NULL,"
      "  size INTEGER NOT NULL,"
      "  created_at INTEGER NOT NULL"
      ") WITHOUT ROWID;",

      // 4: reactions carried by engagements, spam reports and their
      // counter-attestations
      "CREATE TABLE reactions ("
      "  content_id BLOB NOT NULL,"
      "  author BLOB NOT NULL,"
      "  emoji INTEGER NOT NULL CHECK (emoji BETWEEN 1 AND 8),"
      "  created_at INTEGER NOT NULL"
      ");"
      "CREATE INDEX reactions_by_content ON reactions (content_id, emoji);"
      "CREATE INDEX reactions_by_user ON reactions (content_id, author, emoji, created_at);"
      "CREATE TABLE attestations ("
      "  content_id BLOB NOT NULL,"
      "  attester BLOB NOT NULL,"
      "  kind INTEGER NOT NULL CHECK (kind IN (1, 2)),"
      "  reason INTEGER NOT NULL,"
      "  created_at INTEGER NOT NULL,"
      "  PRIMARY KEY (content_id, attester, kind)"
      ") WITHOUT ROWID;",

      // 5: the searches asked of this node, for suggestions and trends
      "CREATE TABLE search_queries ("
      "  query_key TEXT PRIMARY KEY NOT NULL,"
      "  query TEXT NOT NULL,"
      "  count INTEGER NOT NULL,"
      "  last_at INTEGER NOT NULL"
      ") WITHOUT ROWID;"
      "CREATE INDEX search_queries_by_time ON search_queries (last_at DESC);",

      // 6: the sponsorship market: offers, claims, and who sponsored whom
      "CREATE TABLE sponsorships ("
      "  sponsored BLOB PRIMARY KEY NOT NULL CHECK (length(sponsored) = 32),"
      "  sponsor BLOB NOT NULL,"
      "  offer_id BLOB,"
      "  depth INTEGER NOT NULL,"
      "  probationary INTEGER NOT NULL,"
      "  created_at INTEGER NOT NULL"
      ") WITHOUT ROWID;"
      "CREATE TABLE offers ("
      "  id BLOB PRIMARY KEY NOT NULL CHECK (length(id) = 16),"
      "  sponsor BLOB NOT NULL,"
      "  offer_type INTEGER NOT NULL CHECK (offer_type IN (0, 1)),"
      "  slots_total INTEGER NOT NULL,"
      "  min_pow_difficulty INTEGER NOT NULL,"
      "  application_required INTEGER NOT NULL,"
      "  auto_approve INTEGER NOT NULL,"
      "  created_at INTEGER NOT NULL,"
      "  expires_at INTEGER NOT NULL,"
      "  cancelled_at INTEGER"
      ") WITHOUT ROWID;"
      "CREATE INDEX offers_by_sponsor ON offers (sponsor, created_at DESC);"
      "CREATE INDEX offers_by_time ON offers (created_at DESC);"
      "CREATE TABLE claims ("
      "  offer_id BLOB NOT NULL,"
      "  claimant BLOB NOT NULL,"
      "  claimed_at INTEGER NOT NULL,"
      "  application_text TEXT,"
      "  status TEXT NOT NULL CHECK (status IN ('pending', 'approved', 'rejected')),"
      "  decided_at INTEGER,"
      "  PRIMARY KEY (offer_id, claimant)"
      ") WITHOUT ROWID;"
      "CREATE INDEX claims_by_claimant ON claims (claimant, status, claimed_at DESC);",

      // 7: direct-message requests
      "CREATE TABLE dm_requests ("
      "  request_hash BLOB PRIMARY KEY NOT NULL CHECK (length(request_hash) = 32),"
      "  requester BLOB NOT NULL,"
      "  recipient BLOB NOT NULL,"
      "  space_id BLOB NOT NULL,"
      "  key_share TEXT NOT NULL,"
      "  created_at INTEGER NOT NULL,"
      "  status TEXT NOT NULL CHECK (status IN ('pending', 'accepted', 'declined'))"
      ") WITHOUT ROWID;"
      "CREATE INDEX dm_requests_by_pair ON dm_requests (requester, recipient, status);"
      "CREATE INDEX dm_requests_by_space ON dm_requests (space_id);"
      "CREATE INDEX dm_requests_by_recipient ON dm_requests (recipient, status);",

      // 8: listings read partial indexes backwards (newest first, then the
      // latest accepted) and leave out items known only to the network;
      // spaces count all their items; the search index gains a `meta`
      // column of kind, space and author tokens, so that the common search
      // filters are index lookups, and is rebuilt from the stored items.
      "DROP INDEX content_by_space;"
      "DROP INDEX content_by_space_all;"
      "DROP INDEX content_by_author;"
      "DROP INDEX content_by_thread;"
      "CREATE INDEX content_by_space ON content (space_id, kind, created_at)"
      "  WHERE availability != 2;"
      "CREATE INDEX content_by_space_all ON content (space_id, created_at)"
      "  WHERE availability != 2;"
      "CREATE INDEX content_by_author ON content (author, kind, created_at)"
      "  WHERE availability != 2;"
      "CREATE INDEX content_by_author_all ON content (author, created_at)"
      "  WHERE availability != 2;"
      "ALTER TABLE spaces ADD COLUMN item_count INTEGER NOT NULL DEFAULT 0;"
      "UPDATE spaces SET item_count = (SELECT count(*) FROM content c"
      "  WHERE c.space_id = spaces.id AND c.availability != 2);"
      "DROP TABLE content_search;"
      "CREATE VIRTUAL TABLE content_search USING fts5("
      "  title, body, meta, content='', prefix='2 3', tokenize='unicode61 remove_diacritics 2');"
      "INSERT INTO content_search (rowid, title, body, meta)"
      "  SELECT seq, coalesce(title, ''),"
      "    CASE WHEN title IS NOT NULL AND substr(body, 1, length(title) + 2) = title || char(10, "
      "10)"
      "      THEN substr(body, length(title) + 3) ELSE body END,"
      "    CASE kind WHEN 1 THEN 'kpost' ELSE 'kreply' END || ' s' || lower(hex(space_id)) ||"
      "      ' a' || lower(hex(author))"
      "  FROM content WHERE availability = 0 AND substr(space_id, 1, 1) IN (x'01', x'05');",

      // 9: keys of the private spaces the node belongs to, each sealed under
      // a key derived from the node identity and bound to its space id
      "CREATE TABLE node_space_keys ("
      "  space_id BLOB PRIMARY KEY NOT NULL CHECK (length(space_id) = 16),"
      "  sealed_key BLOB NOT NULL,"
      "  created_at INTEGER NOT NULL"
      ") WITHOUT ROWID;",

      // 10: signatures of signed requests, kept until their window has
      // passed so that a restart does not make them usable again; media
      // remember who uploaded them, for the per-identity cap
      "CREATE TABLE request_signatures ("
      "  signature BLOB PRIMARY KEY NOT NULL CHECK (length(signature) = 64),"
      "  expires_at INTEGER NOT NULL"
      ") WITHOUT ROWID;"
      "CREATE INDEX request_signatures_by_expiry ON request_signatures (expires_at);"
      "ALTER TABLE media ADD COLUMN uploader BLOB;"
      "CREATE INDEX media_by_uploader ON media (uploader) WHERE uploader IS NOT NULL;",

      // 11: private spaces with their members, every key box a member was
      // handed (one per key version) and invitations; the key a DM's
      // acceptor sealed back; follows and saved posts per user
      "CREATE TABLE private_spaces ("
      "  id BLOB PRIMARY KEY NOT NULL CHECK (length(id) = 16),"
      "  creator BLOB NOT NULL,"
      "  encrypted_name TEXT,"
      "  description TEXT,"
      "  key_version INTEGER NOT NULL,"
      "  created_at INTEGER NOT NULL,"
      "  member_count INTEGER NOT NULL"
      ") WITHOUT ROWID;"
      "CREATE TABLE space_members ("
      "  space_id BLOB NOT NULL,"
      "  member BLOB NOT NULL,"
      "  role TEXT NOT NULL CHECK (role IN ('admin', 'moderator', 'member')),"
      "  joined_at INTEGER NOT NULL,"
      "  invited_by BLOB NOT NULL,"
      "  PRIMARY KEY (space_id, member)"
      ") WITHOUT ROWID;"
      "CREATE INDEX space_members_by_member ON space_members (member, joined_at);"
      "CREATE TABLE space_key_boxes ("
      "  space_id BLOB NOT NULL,"
      "  member BLOB NOT NULL,"
      "  key_version INTEGER NOT NULL,"
      "  key_box TEXT NOT NULL,"
      "  sharer BLOB NOT NULL,"
      "  PRIMARY KEY (space_id, member, key_version)"
      ") WITHOUT ROWID;"
      "CREATE TABLE space_invites ("
      "  invite_hash BLOB PRIMARY KEY NOT NULL CHECK (length(invite_hash) = 32),"
      "  space_id BLOB NOT NULL,"
      "  inviter BLOB NOT NULL,"
      "  invitee BLOB NOT NULL,"
      "  encrypted_space_key TEXT NOT NULL,"
      "  key_version INTEGER NOT NULL,"
      "  created_at INTEGER NOT NULL,"
      "  expires_at INTEGER,"
      "  message TEXT,"
      "  status TEXT NOT NULL CHECK (status IN ('pending', 'accepted', 'declined'))"
      ") WITHOUT ROWID;"
      "CREATE INDEX space_invites_by_invitee ON space_invites (invitee, status, created_at);"
      "ALTER TABLE dm_requests ADD COLUMN accept_key_share TEXT;"
      "ALTER TABLE dm_requests ADD COLUMN form TEXT NOT NULL DEFAULT 'key';"
      "CREATE TABLE followed_spaces ("
      "  user BLOB NOT NULL,"
      "  space_id BLOB NOT NULL,"
      "  followed_at INTEGER NOT NULL,"
      "  PRIMARY KEY (user, space_id)"
      ");"
      "CREATE INDEX followed_spaces_by_time ON followed_spaces (user, followed_at);"
      "CREATE TABLE followed_users ("
      "  user BLOB NOT NULL,"
      "  target BLOB NOT NULL,"
      "  followed_at INTEGER NOT NULL,"
      "  PRIMARY KEY (user, target)"
      ");"
      "CREATE INDEX followed_users_by_time ON followed_users (user, followed_at);"
      "CREATE TABLE saved_posts ("
      "  user BLOB NOT NULL,"
      "  content_id BLOB NOT NULL,"
      "  saved_at INTEGER NOT NULL,"
      "  PRIMARY KEY (user, content_id)"
      ");"
      "CREATE INDEX saved_posts_by_time ON saved_posts (user, saved_at);",

      // 12: claim puzzle solutions already spent; the puzzle binds no offer
      // or claimant, so one solution must not serve a second claim
      "CREATE TABLE spent_claim_puzzles ("
      "  output BLOB PRIMARY KEY NOT NULL CHECK (length(output) = 32),"
      "  spent_at INTEGER NOT NULL"
      ") WITHOUT ROWID;",

      // 13: node space keys are kept per node identity, so that nodes
      // sharing a store each keep their own; a key stored before names no
      // identity (all zero) and stays readable by the node that sealed it
      "CREATE TABLE node_space_keys_v2 ("
      "  space_id BLOB NOT NULL CHECK (length(space_id) = 16),"
      "  node BLOB NOT NULL CHECK (length(node) = 32),"
      "  sealed_key BLOB NOT NULL,"
      "  created_at INTEGER NOT NULL,"
      "  PRIMARY KEY (space_id, node)"
      ") WITHOUT ROWID;"
      "INSERT INTO node_space_keys_v2 (space_id, node, sealed_key, created_at)"
      "  SELECT space_id, zeroblob(32), sealed_key, created_at FROM node_space_keys;"
      "DROP TABLE node_space_keys;"
      "ALTER TABLE node_space_keys_v2 RENAME TO node_space_keys;",

      // 14: communities formed out of public spaces, the threads that moved
      // into each, and which identity has read each community's notice
      "CREATE TABLE communities ("
      "  community_id BLOB PRIMARY KEY NOT NULL CHECK (length(community_id) = 32),"
      "  space_id BLOB NOT NULL UNIQUE CHECK (length(space_id) = 16),"
      "  parent_space_id BLOB NOT NULL CHECK (length(parent_space_id) = 16),"
      "  name TEXT,"
      "  formed_at INTEGER NOT NULL,"
      "  formation_height INTEGER NOT NULL,"
      "  founding_member_count INTEGER NOT NULL"
      ") WITHOUT ROWID;"
      "CREATE INDEX communities_by_parent ON communities (parent_space_id, formed_at);"
      "CREATE TABLE community_threads ("
      "  community_id BLOB NOT NULL,"
      "  thread_id BLOB NOT NULL CHECK (length(thread_id) = 32),"
      "  PRIMARY KEY (community_id, thread_id)"
      ");"
      "CREATE TABLE notification_reads ("
      "  notification_id BLOB NOT NULL CHECK (length(notification_id) = 16),"
      "  reader BLOB NOT NULL CHECK (length(reader) = 32),"
      "  read_at INTEGER NOT NULL,"
      "  PRIMARY KEY (notification_id, reader)"
      ") WITHOUT ROWID;",

      // 15: a private space's description sealed under the space key like
      // its name; `description` is left holding only what stores written
      // before kept in the clear, until a node holding the key seals it
      "ALTER TABLE private_spaces ADD COLUMN encrypted_description TEXT;",

      // 16: replies are read a page at a time: a post's thread and an
      // item's direct replies in order of time from the index, and whether
      // a thread holds items known only to the network; a space's authors
      // are counted from the index
      "CREATE INDEX content_authors_by_space ON content (space_id, author);"
      "CREATE INDEX content_by_thread ON content (thread_id, created_at)"
      "  WHERE availability != 2;"
      "CREATE INDEX content_by_parent_local ON content (parent_id, created_at)"
      "  WHERE availability != 2;"
      "CREATE INDEX content_remote_by_thread ON content (thread_id) WHERE availability = 2;",

      // 17: each identity keeps its own search history; the node-wide log
      // held anyone's queries, so it goes
      "DROP TABLE search_queries;"
      "CREATE TABLE search_history ("
      "  identity BLOB NOT NULL CHECK (length(identity) = 32),"
      "  query_key TEXT NOT NULL,"
      "  query TEXT NOT NULL,"
      "  count INTEGER NOT NULL,"
      "  last_at INTEGER NOT NULL,"
      "  PRIMARY KEY (identity, query_key)"
      ") WITHOUT ROWID;"
      "CREATE INDEX search_history_by_time ON search_history (identity, last_at);",
  };
  return kMigrations;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string db_error(sqlite3* db, const std::string& what) {
  return "store: " + what + ": " + sqlite3_errmsg(db);
}

webframe::Result<void> exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    return webframe::make_error("store: " + msg);
  }
  return webframe::ok();
}

}  // namespace

int Store::latest_schema_version() {
  return static_cast<int>(migrations().size());
}

webframe::Result<std::unique_ptr<Store>> Store::open(const std::filesystem::path& path) {
  return open_uri(path.string(), false, latest_schema_version());
}

webframe::Result<std::unique_ptr<Store>> Store::open_in_memory() {
  return open_uri(":memory:", true, latest_schema_version());
}

webframe::Result<std::unique_ptr<Store>> Store::open_at_version(const std::filesystem::path& path,
                                                                int version) {
  return open_uri(path.string(), false, version);
}

webframe::Result<std::unique_ptr<Store>> Store::open_uri(const std::string& path, bool memory,
                                                         int version) {
  std::unique_ptr<Store> store(new Store());  // private constructor
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  store->db_.reset(raw);
  if (rc != SQLITE_OK) {
    return webframe::make_error("store: cannot open " + path + ": " +
                                (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  store->path_ = memory ? std::filesystem::path() : std::filesystem::path(path);
  sqlite3* db = store->db_.get();
  sqlite3_busy_timeout(db, 5000);
  if (!memory) {
    Statement wal(db, "PRAGMA journal_mode=WAL;");
    if (!wal || sqlite3_step(wal.get()) != SQLITE_ROW ||
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(wal.get(), 0))) != "wal") {
      return webframe::make_error(db_error(db, "cannot switch to WAL mode"));
    }
  }
  // FULL makes every accepted write durable before the answer goes out.
  if (auto r = exec(db, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"); !r) {
    return std::move(r).take_error();
  }
  if (auto r = store->migrate(version); !r) return std::move(r).take_error();
  if (!memory) {
    // A store created before the node narrowed its umask is narrowed here.
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::permissions(
          path + suffix, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
          std::filesystem::perm_options::replace, ec);
    }
  }
  store->db_access_ = std::make_unique<Db>(db);
  return store;
}

int Store::schema_version() {
  std::lock_guard lock(mutex_);
  Statement st(db_.get(), "PRAGMA user_version;");
  if (!st || sqlite3_step(st.get()) != SQLITE_ROW) return -1;
  return sqlite3_column_int(st.get(), 0);
}

webframe::Result<void> Store::migrate(int target) {
  sqlite3* db = db_.get();
  // IMMEDIATE takes the write lock first, so two nodes sharing a store
  // cannot both apply the same migration.
  if (auto r = exec(db, "BEGIN IMMEDIATE;"); !r) return r;
  int version = 0;
  {
    // Finished before the migrations run: DROP refuses while a read is open.
    Statement st(db, "PRAGMA user_version;");
    if (st && sqlite3_step(st.get()) == SQLITE_ROW) version = sqlite3_column_int(st.get(), 0);
  }
  const int latest = latest_schema_version();
  if (version > latest) {
    (void)exec(db, "ROLLBACK;");
    return webframe::make_error("store: schema version " + std::to_string(version) +
                                " is newer than this qn understands (" + std::to_string(latest) +
                                ")");
  }
  target = std::min(target, latest);
  for (int v = version; v < target; ++v) {
    if (auto r = exec(db, migrations()[v]); !r) {
      (void)exec(db, "ROLLBACK;");
      return r;
    }
  }
  const std::string set_version =
      "PRAGMA user_version=" + std::to_string(std::max(version, target)) + ";";
  if (auto r = exec(db, set_version.c_str()); !r) {
    (void)exec(db, "ROLLBACK;");
    return r;
  }
  return exec(db, "COMMIT;");
}

webframe::Result<std::optional<std::string>> Store::identity_name(const PublicKey& key) {
  std::lock_guard lock(mutex_);
  Statement st(db_.get(), "SELECT name FROM identity_names WHERE public_key = ?1;");
  if (!st) return webframe::make_error(db_error(db_.get(), "prepare"));
  sqlite3_bind_blob(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_DONE) return std::optional<std::string>();
  if (rc != SQLITE_ROW) return webframe::make_error(db_error(db_.get(), "read identity name"));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  const int len = sqlite3_column_bytes(st.get(), 0);
  return std::optional<std::string>(std::string(text ? text : "", static_cast<size_t>(len)));
}

webframe::Result<void> Store::set_identity_name(const PublicKey& key,
                                                const std::optional<std::string>& name,
                                                int64_t now_seconds) {
  std::lock_guard lock(mutex_);
  if (!name) {
    Statement st(db_.get(), "DELETE FROM identity_names WHERE public_key = ?1;");
    if (!st) return webframe::make_error(db_error(db_.get(), "prepare"));
    sqlite3_bind_blob(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(st.get()) != SQLITE_DONE) {
      return webframe::make_error(db_error(db_.get(), "clear identity name"));
    }
    return webframe::ok();
  }
  Statement st(db_.get(),
               "INSERT INTO identity_names (public_key, name, updated_at) VALUES (?1, ?2, ?3) "
               "ON CONFLICT (public_key) DO UPDATE SET name = excluded.name, "
               "updated_at = excluded.updated_at;");
  if (!st) return webframe::make_error(db_error(db_.get(), "prepare"));
  sqlite3_bind_blob(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_text(st.get(), 2, name->data(), static_cast<int>(name->size()), SQLITE_STATIC);
  sqlite3_bind_int64(st.get(), 3, now_seconds);
  if (sqlite3_step(st.get()) != SQLITE_DONE) {
    return webframe::make_error(db_error(db_.get(), "write identity name"));
  }
  return webframe::ok();
}

uint64_t Store::size_bytes() {
  if (path_.empty()) return 0;
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& p : {path_, std::filesystem::path(path_.string() + "-wal")}) {
    const auto n = std::filesystem::file_size(p, ec);
    if (!ec) total += n;
  }
  return total;
}

}  // namespace devnode
