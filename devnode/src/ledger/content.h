// Posts and replies the node holds. A post's stored body is its title, two
// line feeds and its text. Items can be known without their body (held
// back until someone asks the network for it) or only by id on the network
// (`kRemote`, invisible until fetched); both model content whose body
// travels separately from its record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "verify/address.h"

namespace devnode::ledger {

using ContentHash = std::array<uint8_t, 32>;

enum class ContentKind : int64_t { kPost = 1, kReply = 2 };
enum class Availability : int64_t { kLocal = 0, kBodyHeld = 1, kRemote = 2 };

struct ContentRow {
  int64_t seq = 0;
  ContentHash id{};
  ContentKind kind = ContentKind::kPost;
  SpaceId space_id{};
  PublicKey author{};
  std::optional<ContentHash> parent_id;
  ContentHash thread_id{};  // the root post; a post's own id
  int64_t depth = 0;        // 0 for a post, 1 for a direct reply
  std::optional<std::string> title;
  std::string body;
  Availability availability = Availability::kLocal;
  std::string media_refs = "[]";  // JSON list as stored
  int64_t created_at = 0;         // ms
  int64_t last_engagement = 0;    // ms
  int64_t engagement_count = 0;
  int64_t child_count = 0;
  int64_t descendant_count = 0;
  int64_t block_height = 0;

  // A post's text without the title and its separator; a reply's body.
  std::string text() const;
};

// The node's content ids: SHA-256 over the accepted action (kind, the space
// or parent, author, content hash, time and nonce), so an id is stable and
// names one action.
ContentHash post_content_id(const SpaceId& space, const PublicKey& author,
                            const ContentHash& content_hash, uint64_t timestamp, uint64_t nonce);
ContentHash reply_content_id(const ContentHash& parent, const PublicKey& author,
                             const ContentHash& content_hash, uint64_t timestamp, uint64_t nonce);

// Items known only to the network are left out unless asked for.
std::optional<ContentRow> find_content(Db& db, const ContentHash& id, bool include_remote = false);

// Stores a new item, counts it on its ancestors and its space, and indexes
// it for search. False when the id exists.
bool insert_content(Db& db, const ContentRow& row, int64_t now_seconds);

// Makes a held or remote item whole; false when it was whole already or
// unknown.
bool make_available(Db& db, const ContentHash& id);

struct ContentPage {
  std::vector<ContentRow> items;
  int64_t total = 0;
};
// The search index's tokens for an item's kind, space and author.
std::string search_meta(ContentKind kind, const SpaceId& space, const PublicKey& author);

// Newest first.
ContentPage list_space_content(Db& db, const SpaceId& space, std::optional<ContentKind> kind,
                               int64_t limit, int64_t offset);
// An author's items in public and app spaces, newest first.
ContentPage list_author_content(Db& db, const PublicKey& author, bool include_replies,
                                int64_t limit, int64_t offset);

// A page of the descendants of `parent` (or of those up to `max_depth`
// below it, 0 for direct children only), oldest first or newest first,
// each with its depth below `parent`, and how many there are in all. Only
// the page is read from the items.
struct Descendant {
  ContentRow row;
  int64_t depth = 0;
};
struct DescendantPage {
  std::vector<Descendant> items;
  int64_t total = 0;
};
DescendantPage descendants(Db& db, const ContentRow& parent, std::optional<int64_t> max_depth,
                           bool newest_first, int64_t limit, int64_t offset);

void record_engagement(Db& db, const ContentHash& id, int64_t at_ms);

// The columns of a content row selected from `content c`, and their
// reader; other selections may add columns after these.
extern const char* const kContentColumns;
inline constexpr int kContentColumnCount = 18;
ContentRow read_content_row(const Query& q);

}  // namespace devnode::ledger
