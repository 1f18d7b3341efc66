// Posts and replies: the reads of every client, and submission with the
// content record signature and the Post or Reply proof of work.
#include <algorithm>

#include "encoding.h"
#include "ledger/content.h"
#include "ledger/dm.h"
#include "ledger/profiles.h"
#include "ledger/spaces.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "rpc/records.h"
#include "rpc/space_access.h"
#include "text_util.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

using ledger::ContentKind;
using ledger::ContentRow;

// Counted in UTF-16 units, not bytes or code points. A character outside the basic plane takes
// two, so 128 such emoji fill a title.
constexpr size_t kMaxTitleUnits = 256;
// Applies to the body as sent. A post's stored text may be longer, since the title and a blank
// line are put in front of it.
constexpr size_t kMaxBodyBytes = 64 * 1024;
constexpr size_t kMaxMediaRefs = 10;
constexpr int64_t kMaxMediaBytes = 1024 * 1024;
constexpr std::string_view kPrivatePrefix = "[PRIVATE:v1:";
// A page of replies, by default and at most: a thread of any size is read
// in pages (offset, order) rather than whole.
constexpr int64_t kMaxRepliesPage = 500;

// Compares bytes, not characters: exactly 65536 bytes pass and 65537 do not. An empty body is
// accepted.
std::optional<RpcError> check_body(const std::string& body) {
  if (body.size() > kMaxBodyBytes) {
    return invalid_params("body must be at most " + std::to_string(kMaxBodyBytes) + " bytes");
  }
  return std::nullopt;
}

std::optional<RpcError> check_title(const std::string& title) {
  if (utf16_length(title) > kMaxTitleUnits) {
    return invalid_params("title must be at most " + std::to_string(kMaxTitleUnits) +
                          " characters");
  }
  // The stored body is title "\n\n" text and readers split at the first
  // blank line, so a title must stay on one line.
  if (title.find_first_of("\r\n") != std::string::npos) {
    return invalid_params("title must not contain line breaks");
  }
  return std::nullopt;
}

// media_refs: a list of {media_hash, media_type, size_bytes}, stored as
// the normalised JSON the reads give back.
std::optional<RpcError> read_media_refs(const Json& p, std::string* stored) {
  // A missing or null media_refs ends as an empty list, so stored receives valid JSON in that case
  // too.
  OrderedJson out = OrderedJson::array();
  const auto it = p.find("media_refs");
  if (it != p.end() && !it->is_null()) {
    if (!it->is_array()) return invalid_params("media_refs must be a list");
    if (it->size() > kMaxMediaRefs) {
      return invalid_params("media_refs may hold at most " + std::to_string(kMaxMediaRefs) +
                            " images");
    }
    for (const auto& ref : *it) {
      if (!ref.is_object()) return invalid_params("media_refs entries must be objects");
      Hash32 hash{};
      std::string type;
      uint64_t size = 0;
      if (auto e = read_hex(ref, "media_hash", &hash)) return e;
      if (auto e = read_text(ref, "media_type", &type)) return e;
      // Only the length is tested, 1 to 100 bytes; the text is not checked against the form of a
      // MIME type.
      if (type.empty() || type.size() > 100)
        return invalid_params("media_type must be a MIME type");
      // This is the size the client declares, for one entry. It is held to 1 MiB, and no total
      // over the list is kept.
      if (auto e = read_uint(ref, "size_bytes", kMaxMediaBytes, &size)) return e;
      // A new object is built from the three checked members, so extra members a client sends are
      // not stored.
      OrderedJson m;
      m["media_hash"] = to_hex(hash);
      m["media_type"] = type;
      m["size_bytes"] = size;
      out.push_back(std::move(m));
    }
  }
  *stored = dump(out);
  return std::nullopt;
}

// The private flag as each client sets it: the forum and chat test the
// body, the feed the body after its first blank line.
std::vector<bool> private_flags(std::string_view body) {
  // Returns the flag values a signer may have used. For a body "Hi", blank line, "[PRIVATE:v1:",
  // the whole body gives false and the rest after the blank line gives true, so both come back.
  // Without a blank line the two tests look at the same text and one value comes back.
  const bool direct = body.starts_with(kPrivatePrefix);
  std::string_view after = body;
  if (const auto split = body.find("\n\n"); split != std::string_view::npos) {
    after = body.substr(split + 2);
  }
  const bool feed = after.starts_with(kPrivatePrefix);
  if (direct == feed) return {direct};
  return {direct, feed};
}

// The signer's choice of private flag is not sent along, so the record is rebuilt for each
// candidate flag and one match is enough. That means at most two verifications. content is the
// signed text, while body decides the flags; for a post the two differ by the title.
bool record_signed(const PublicKey& key, std::string_view content, std::string_view body,
                   int64_t ts, const Signature& sig) {
  for (const bool flag : private_flags(body)) {
    const auto record = content_record(content, static_cast<uint64_t>(ts), flag);
    if (verify_signature(key, record, sig)) return true;
  }
  return false;
}

// Where `author` may write: public and app spaces the node knows, the
// author's own profile space, and direct-message spaces it belongs to.
std::optional<RpcError> check_write_space(Db& db, const SpaceId& space, const PublicKey& author) {
  // The class is the first byte of the space id. A value that matches no case gets the same answer
  // as a space the node does not know.
  switch (static_cast<SpaceClass>(space[0])) {
    case SpaceClass::kSocial:
    case SpaceClass::kApp:
      if (!ledger::find_space(db, space)) return space_not_found();
      return std::nullopt;
    case SpaceClass::kProfile:
      // The id of a profile space follows from its owner's key, so ownership is a plain comparison
      // and the space needs no row in the store.
      if (space != profile_space_id(author)) {
        return invalid_params("a profile space takes posts of its owner only");
      }
      return std::nullopt;
    case SpaceClass::kDm:
    case SpaceClass::kPrivate:
      return check_member_write(db, space, author);
    default:
      return space_not_found();
  }
}

// Reads: members-only spaces to their members; of the others, implicit
// spaces the node does not know are empty, any other is unknown.
std::optional<RpcError> check_read_space(Db& db, const CallContext& c, const SpaceId& space) {
  // Comes first, so that a closed space is judged by membership before the tests below could tell
  // a caller whether it is known.
  if (is_members_only(space)) return check_member_read(db, c, space);
  if (static_cast<SpaceClass>(space[0]) == SpaceClass::kProfile) return std::nullopt;
  if (!ledger::find_space(db, space)) return space_not_found();
  return std::nullopt;
}

// Asks with the identity of the caller, which may be absent, whereas a submission is judged by its
// author_id.
bool may_read_item(Db& db, const CallContext& c, const ledger::ContentRow& row) {
  return may_see_item(db, row.space_id, c.caller_identity());
}

void publish_content_new(const NodeContext& node, const ContentRow& row) {
  // The event socket proves no membership: members of closed spaces poll.
  if (is_members_only(row.space_id)) return;
  OrderedJson ev;
  ev["content_id"] = content_id_text(row.id);
  ev["content_type"] = content_type_name(row.kind);
  put_space_ids(ev, row.space_id);
  ev["author_id"] = to_hex(row.author);
  ev["thread_id"] = content_id_text(row.thread_id);
  // A post has no parent and sends null, so listeners find the same keys for posts and replies.
  ev["parent_id"] = row.parent_id ? OrderedJson(content_id_text(*row.parent_id)) : OrderedJson();
  node.events.publish("content_new", ev);
}

// Stores an accepted item in its own block and tells the event socket.
std::optional<RpcError> store_accepted(const CallContext& c, ContentRow& row,
                                       const Signature& sig) {
  // Filled by seal_action inside the write and needed after it, both for the row's height and for
  // the block event.
  ledger::ChainTip tip;
  const int64_t now = c.node.clock.now_seconds();
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        // Both submit methods have checked the space already, in an earlier read. The proof of
        // work is verified between that read and this write, so the space or a membership may have
        // changed meanwhile.
        if (auto s = check_write_space(db, row.space_id, row.author)) return s;
        if (auto s = seal_action(db, c.node, sig, &tip)) return s;
        // The height is known once the action is sealed, so sealing has to come before the insert
        // that stores it.
        row.block_height = tip.height;
        // A false result means that the id is already stored. The id covers author, text hash,
        // time and nonce, so an exact resubmission ends here.
        if (!ledger::insert_content(db, row, now)) {
          return invalid_params("this content already exists");
        }
        // A post or reply in a profile space also updates its author's profile, in the same write
        // as the content itself.
        if (space_class_name(row.space_id) == "profile") {
          ledger::apply_profile_post(db, row.author, row.text(), row.created_at);
        }
        return std::nullopt;
      })) {
    return e;
  }
  // Both events go out after the write has succeeded, so listeners are not told of an item that
  // was refused.
  publish_content_new(c.node, row);
  publish_block(c.node, tip);
  return std::nullopt;
}

// Works in stages: read the params, check time and signature, check sponsorship and space in a
// read, verify the proof of work, then store. The first failure ends the request, and nothing is
// written before the last stage.
Outcome submit_post(const CallContext& c, const Json& p) {
  SpaceId space{};
  std::string title, body, media;
  PublicKey author{};
  ProofFields proof;
  Signature sig{};
  if (auto e = read_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  if (auto e = read_text(p, "title", &title)) return Outcome::fail(*e);
  if (auto e = check_title(title)) return Outcome::fail(*e);
  if (auto e = read_text(p, "body", &body)) return Outcome::fail(*e);
  if (auto e = check_body(body)) return Outcome::fail(*e);
  if (auto e = read_key(p, "author_id", &author)) return Outcome::fail(*e);
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = read_media_refs(p, &media)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  // Signature, hash and stored body use this joined text: title "Hi" and body "there" give "Hi", a
  // blank line, "there". An empty title still leaves the line breaks in front, so a client must
  // build it the same way before signing.
  const std::string content = title + "\n\n" + body;
  if (!record_signed(author, content, body, proof.timestamp, sig)) {
    return Outcome::fail(invalid_signature("not a signature by author_id over the content record"));
  }
  // This read ends before the proof of work is verified, so the store is not held during that
  // work, and an author who may not write is refused without it.
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        if (auto s = require_sponsored(db, c.node, author)) return s;
        return check_write_space(db, space, author);
      })) {
    return Outcome::fail(*e);
  }
  const Hash32 content_hash = sha256_of(content);
  if (auto e = check_action_pow(c.node, ActionType::kPost, content_hash, author, proof)) {
    return Outcome::fail(*e);
  }
  ContentRow row;
  // Time and nonce are part of the id, so the same text posted again with a new proof is a
  // separate item.
  row.id = ledger::post_content_id(space, author, content_hash,
                                   static_cast<uint64_t>(proof.timestamp), proof.nonce);
  row.kind = ContentKind::kPost;
  row.space_id = space;
  row.author = author;
  // A post starts its own thread: thread_id is its own id, parent_id stays unset and depth is 0.
  // Replies inherit thread_id from here.
  row.thread_id = row.id;
  row.depth = 0;
  row.title = title;
  row.body = content;
  row.media_refs = media;
  // The proof carries seconds and rows keep milliseconds: 1700000000 becomes 1700000000000. A new
  // item's last engagement starts at its creation time.
  row.created_at = proof.timestamp * 1000;
  row.last_engagement = row.created_at;
  if (auto e = store_accepted(c, row, sig)) return Outcome::fail(*e);
  OrderedJson r;
  r["content_id"] = content_id_text(row.id);
  // No peers: the action is in the local chain and reached nobody else.
  r["broadcast"] = false;
  r["recipients"] = 0;
  return Outcome::ok(std::move(r));
}

// Runs the same stages as submit_post, but takes no space_id: space, thread and depth come from
// the parent, so a reply cannot land in a different space than the item it answers.
Outcome submit_reply(const CallContext& c, const Json& p) {
  Hash32 parent_id{};
  std::string body, media;
  PublicKey author{};
  ProofFields proof;
  Signature sig{};
  if (auto e = read_content_id(p, "parent_id", false, &parent_id)) return Outcome::fail(*e);
  if (auto e = read_text(p, "body", &body)) return Outcome::fail(*e);
  if (auto e = check_body(body)) return Outcome::fail(*e);
  if (auto e = read_key(p, "author_id", &author)) return Outcome::fail(*e);
  if (auto e = read_proof(p, 8, &proof)) return Outcome::fail(*e);
  if (auto e = read_signature(p, &sig)) return Outcome::fail(*e);
  if (auto e = read_media_refs(p, &media)) return Outcome::fail(*e);
  if (auto e = check_action_time(c.node, proof.timestamp)) return Outcome::fail(*e);
  // The body is passed twice because a reply has no title: it is both the signed text and the text
  // that decides the private flag.
  if (!record_signed(author, body, body, proof.timestamp, sig)) {
    return Outcome::fail(invalid_signature("not a signature by author_id over the content record"));
  }
  std::optional<ContentRow> parent;
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        parent = ledger::find_content(db, parent_id);
        // An unknown parent and one the author may not see get the same answer, so a reply attempt
        // does not reveal that an item exists in a closed space. It comes before the sponsorship
        // check for the same reason.
        if (!parent || !may_see_item(db, parent->space_id, author)) {
          return RpcError{kContentNotFound, "Content not found: the parent is unknown"};
        }
        if (auto s = require_sponsored(db, c.node, author)) return s;
        return check_write_space(db, parent->space_id, author);
      })) {
    return Outcome::fail(*e);
  }
  const Hash32 content_hash = sha256_of(body);
  if (auto e = check_action_pow(c.node, ActionType::kReply, content_hash, author, proof)) {
    return Outcome::fail(*e);
  }
  ContentRow row;
  row.id = ledger::reply_content_id(parent_id, author, content_hash,
                                    static_cast<uint64_t>(proof.timestamp), proof.nonce);
  row.kind = ContentKind::kReply;
  row.space_id = parent->space_id;
  row.author = author;
  row.parent_id = parent_id;
  // Copied along the chain, so replies at different levels share the id of the first post. Depth
  // grows by one: 1 for a reply to the post, 2 for a reply to that reply.
  row.thread_id = parent->thread_id;
  row.depth = parent->depth + 1;
  row.body = body;
  row.media_refs = media;
  row.created_at = proof.timestamp * 1000;
  row.last_engagement = row.created_at;
  if (auto e = store_accepted(c, row, sig)) return Outcome::fail(*e);
  OrderedJson r;
  r["content_id"] = content_id_text(row.id);
  r["message"] = "Reply accepted";
  return Outcome::ok(std::move(r));
}

Outcome get_content(const CallContext& c, const Json& p) {
  Hash32 id{};
  if (auto e = read_content_id(p, "content_id", true, &id)) return Outcome::fail(*e);
  const int64_t now = c.node.clock.now_seconds();
  auto r = c.node.store.read([&](Db& db) -> std::optional<OrderedJson> {
    auto row = ledger::find_content(db, id);
    // An item the caller may not read is reported exactly as a missing one.
    if (!row || !may_read_item(db, c, *row)) return std::nullopt;
    return content_result(db, *row, now, true);
  });
  if (!r) return Outcome::fail(content_not_found());
  return Outcome::ok(std::move(*r));
}

// Answers with a status and not an error when the item is absent. It runs as a write because it
// may change the item's availability.
Outcome request_content(const CallContext& c, const Json& p) {
  Hash32 id{};
  if (auto e = read_content_id(p, "content_id", true, &id)) return Outcome::fail(*e);
  std::optional<ledger::Availability> was;
  const auto caller = c.caller_identity();
  c.node.store.write(
      [&](Db& db) {
        auto row = ledger::find_content(db, id, true);
        if (row && may_see_item(db, row->space_id, caller)) {
          // Taken before make_available, so that the answer describes the state the request found
          // and not the one it leaves behind. It stays empty for an item that is unknown or that
          // the caller may not see, and both then read as not_found.
          was = row->availability;
          ledger::make_available(db, id);
        }
        return true;
      },
      [](bool) { return true; });
  OrderedJson r;
  if (!was) {
    r["status"] = "not_found";
    r["message"] = "Not stored here, and no peers are connected to ask";
  } else if (*was == ledger::Availability::kLocal) {
    r["status"] = "found_locally";
    r["message"] = "The content is stored on this node";
  } else {
    r["status"] = "requested";
    r["message"] = "Fetched from the network; read it again";
  }
  return Outcome::ok(std::move(r));
}

// content_type "Post" or "Reply" (any case), or none for both.
std::optional<RpcError> read_kind(const Json& p, std::optional<ContentKind>* kind) {
  std::optional<std::string> type;
  if (auto e = read_optional_text(p, "content_type", &type)) return e;
  // Without a type, kind is left as the caller set it, which is empty in list_space_items and
  // stands for both kinds.
  if (!type) return std::nullopt;
  std::string t = *type;
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char ch) { return std::tolower(ch); });
  if (t == "post") {
    *kind = ContentKind::kPost;
  } else if (t == "reply") {
    *kind = ContentKind::kReply;
  } else {
    return invalid_params("content_type must be Post or Reply");
  }
  return std::nullopt;
}

// The value is checked but not handed on: recent is the one order offered, so leaving sort out and
// naming it mean the same.
std::optional<RpcError> read_sort(const Json& p) {
  std::optional<std::string> sort;
  if (auto e = read_optional_text(p, "sort", &sort)) return e;
  if (sort && *sort != "recent") return invalid_params("sort must be recent");
  return std::nullopt;
}

// Turns rows that were already selected into results, in a second read that need not see the same
// store state as the one that chose them. total comes from the page and may exceed the number of
// items.
Outcome content_page(const CallContext& c, const ledger::ContentPage& page) {
  const int64_t now = c.node.clock.now_seconds();
  OrderedJson r;
  r["items"] = c.node.store.read([&](Db& db) {
    OrderedJson items = OrderedJson::array();
    for (const auto& row : page.items) items.push_back(content_result(db, row, now, false));
    return items;
  });
  r["total"] = page.total;
  return Outcome::ok(std::move(r));
}

Outcome list_space_items(const CallContext& c, const Json& p, bool posts_only) {
  SpaceId space{};
  int64_t limit = 0, offset = 0;
  std::optional<ContentKind> kind;
  if (auto e = read_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  if (auto e = read_paging(p, 50, 500, &limit, &offset)) return Outcome::fail(*e);
  if (auto e = read_sort(p)) return Outcome::fail(*e);
  // With posts_only the kind is fixed and content_type is not read, so even an invalid value there
  // causes no error.
  if (posts_only) {
    kind = ContentKind::kPost;
  } else if (auto e = read_kind(p, &kind)) {
    return Outcome::fail(*e);
  }
  ledger::ContentPage page;
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        // Access is checked in the same read that lists the rows, so both see the same state of
        // the space.
        if (auto s = check_read_space(db, c, space)) return s;
        page = ledger::list_space_content(db, space, kind, limit, offset);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  return content_page(c, page);
}

Outcome get_user_posts(const CallContext& c, const Json& p) {
  PublicKey user{};
  int64_t limit = 0, offset = 0;
  std::optional<bool> include_replies;
  if (auto e = read_user(p, "user_id", &user)) return Outcome::fail(*e);
  if (auto e = read_paging(p, 50, 500, &limit, &offset)) return Outcome::fail(*e);
  if (auto e = read_optional_bool(p, "include_replies", &include_replies)) {
    return Outcome::fail(*e);
  }
  const auto page = c.node.store.read([&](Db& db) {
    // Replies are included only when include_replies is sent as true; leaving it out means posts
    // alone.
    return ledger::list_author_content(db, user, include_replies.value_or(false), limit, offset);
  });
  return content_page(c, page);
}

// "order": "oldest" (the default: oldest first, as every caller without it
// expects) or "newest"; "offset" skips that many in that order, so that a
// thread of any size is read a page at a time, or its newest replies alone.
std::optional<RpcError> read_reply_order(const Json& p, bool* newest_first) {
  std::optional<std::string> order;
  if (auto e = read_optional_text(p, "order", &order)) return e;
  // Compared exactly, so "Newest" is refused, unlike content_type, where case does not matter.
  if (order && *order != "oldest" && *order != "newest") {
    return invalid_params("order must be oldest or newest");
  }
  *newest_first = order && *order == "newest";
  return std::nullopt;
}

// Lists what descends from an item, which may itself be a reply. A missing item and one the caller
// may not read both leave the read empty and end as content not found.
Outcome get_replies(const CallContext& c, const Json& p) {
  Hash32 id{};
  int64_t limit = 0, offset = 0;
  std::optional<uint64_t> depth_limit;
  bool newest_first = false;
  if (auto e = read_content_id(p, "content_id", true, &id)) return Outcome::fail(*e);
  // The default page is also the largest. A thread of 1200 replies takes offsets 0, 500 and 1000,
  // the last page holding 200.
  if (auto e = read_paging(p, kMaxRepliesPage, kMaxRepliesPage, &limit, &offset)) {
    return Outcome::fail(*e);
  }
  if (auto e = read_optional_uint(p, "depth_limit", 1u << 20, &depth_limit)) {
    return Outcome::fail(*e);
  }
  if (auto e = read_reply_order(p, &newest_first)) return Outcome::fail(*e);
  const int64_t now = c.node.clock.now_seconds();
  auto r = c.node.store.read([&](Db& db) -> std::optional<OrderedJson> {
    const auto parent = ledger::find_content(db, id);
    if (!parent || !may_read_item(db, c, *parent)) return std::nullopt;
    // Empty means no depth limit. The value was capped at 1048576 when read, so the cast to a
    // signed type cannot lose anything.
    std::optional<int64_t> max_depth;
    if (depth_limit) max_depth = static_cast<int64_t>(*depth_limit);
    const auto page = ledger::descendants(db, *parent, max_depth, newest_first, limit, offset);
    OrderedJson out;
    out["parent_id"] = content_id_text(id);
    out["replies"] = OrderedJson::array();
    // The depth passed on is the one descendants returned with the row, not the row's own stored
    // depth.
    for (const auto& d : page.items) out["replies"].push_back(reply_info(db, d.row, d.depth, now));
    out["total_count"] = page.total;
    return out;
  });
  if (!r) return Outcome::fail(content_not_found());
  return Outcome::ok(std::move(*r));
}

// A flatter listing than list_space_content: it builds small items straight from the rows, in one
// read, and does not go through content_page. Its default page is 100, not 50, and replies are
// asked for with a flag instead of a content type.
Outcome list_posts_for_space(const CallContext& c, const Json& p) {
  SpaceId space{};
  int64_t limit = 0, offset = 0;
  std::optional<bool> include_replies;
  if (auto e = read_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  if (auto e = read_paging(p, 100, 500, &limit, &offset)) return Outcome::fail(*e);
  if (auto e = read_optional_bool(p, "include_replies", &include_replies)) {
    return Outcome::fail(*e);
  }
  ledger::ContentPage page;
  if (auto e = c.node.store.read([&](Db& db) -> std::optional<RpcError> {
        if (auto s = check_read_space(db, c, space)) return s;
        std::optional<ContentKind> kind;
        // An empty kind selects posts and replies together, so the filter is set just when replies
        // were not asked for.
        if (!include_replies.value_or(false)) kind = ContentKind::kPost;
        page = ledger::list_space_content(db, space, kind, limit, offset);
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["items"] = OrderedJson::array();
  for (const auto& row : page.items) {
    OrderedJson item;
    item["content_id"] = content_id_text(row.id);
    // The same key goes out under two names, author and author_id, so a change to one must be made
    // to both.
    item["author"] = to_hex(row.author);
    item["author_id"] = to_hex(row.author);
    // The body is null unless the content is stored locally, which lets a client tell unavailable
    // text from an empty body.
    item["body"] =
        row.availability == ledger::Availability::kLocal ? OrderedJson(row.body) : OrderedJson();
    item["created_at"] = row.created_at;
    item["parent_id"] =
        row.parent_id ? OrderedJson(content_id_text(*row.parent_id)) : OrderedJson();
    r["items"].push_back(std::move(item));
  }
  r["total"] = page.total;
  return Outcome::ok(std::move(r));
}

}  // namespace

// Both space listings share one handler and differ in the flag their lambdas pass. The reads are
// registered without an access level, and the handlers apply their own space and membership
// checks.
void register_content_methods(MethodTable& table) {
  add_method(table, "get_content", {.run = get_content});
  add_method(table, "request_content", {.run = request_content});
  add_method(table, "list_space_content", {.run = [](const CallContext& c, const Json& p) {
               return list_space_items(c, p, false);
             }});
  add_method(table, "list_space_posts", {.run = [](const CallContext& c, const Json& p) {
               return list_space_items(c, p, true);
             }});
  add_method(table, "get_user_posts", {.run = get_user_posts});
  add_method(table, "get_replies", {.run = get_replies});
  add_method(table, "list_posts_for_space", {.run = list_posts_for_space});
  // Submissions are registered as actions that refuse a repeated signed request. They are also
  // marked heavy, as they verify a signature and a proof of work.
  add_method(table, "submit_post",
             {.access = Access::kAction, .run = submit_post, .refuse_replay = true, .heavy = true});
  add_method(
      table, "submit_reply",
      {.access = Access::kAction, .run = submit_reply, .refuse_replay = true, .heavy = true});
}

}  // namespace devnode::rpc
