/*
 * Loads a JSON fixture into the node's database. load_fixture() reads and parses the file, then
 * hands a callback to the store's write in which a Loader walks the sections in a fixed order and
 * turns each entry into ledger rows. Entries refer to each other through refs and private space
 * names that the Loader collects as it goes, so a section must run after the ones it points into.
 * Ids are mostly derived from the entry's own content, which lets a second load of the same file
 * recognise what it stored before. The first bad entry throws a FixtureError, which makes the
 * callback return false and becomes the error result.
 */
#include "fixture.h"

#include <sodium.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "aes_gcm.h"
#include "encoding.h"
#include "files.h"
#include "korvalent/sha256.h"
#include "ledger/chain.h"
#include "ledger/communities.h"
#include "ledger/content.h"
#include "ledger/dm.h"
#include "ledger/follows.h"
#include "ledger/media.h"
#include "ledger/private_spaces.h"
#include "ledger/profiles.h"
#include "ledger/reactions.h"
#include "ledger/spaces.h"
#include "ledger/sponsorship.h"
#include "rpc/action_gates.h"
#include "text_util.h"
#include "verify/key_box.h"
#include "verify/market_records.h"
#include "verify/space_ids.h"

namespace devnode {
namespace {

using Json = nlohmann::json;

// A refusal names where in the file it arose.
struct FixtureError {
  std::string message;
};

// Ends the load at once, since nothing in Loader catches the exception. The text reads like
// "posts[2]: title must be one line".
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw FixtureError{where + ": " + what};
}

// Refusing unknown members turns a misspelt optional member into an error instead of a silent
// default. Entry handlers call it first, so the readers below can count on an object.
void allow_only(const Json& item, const std::string& where, std::set<std::string> keys) {
  if (!item.is_object()) fail(where, "must be an object");
  for (const auto& [k, v] : item.items()) {
    if (!keys.count(k)) fail(where, "unknown member " + k);
  }
}

// An explicit null counts as a missing member, here and in the other readers. An empty text is a
// given value and does not bring in the fallback, so callers that need a non-empty text check for
// that themselves.
std::string text(const Json& item, const char* key, const std::string& where,
                 std::optional<std::string> fallback = std::nullopt) {
  const auto it = item.find(key);
  if (it == item.end() || it->is_null()) {
    if (fallback) return *fallback;
    fail(where, std::string(key) + " is required");
  }
  if (!it->is_string()) fail(where, std::string(key) + " must be a text");
  return it->get<std::string>();
}

std::optional<std::string> optional_text(const Json& item, const char* key,
                                         const std::string& where) {
  const auto it = item.find(key);
  if (it == item.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) fail(where, std::string(key) + " must be a text");
  return it->get<std::string>();
}

// The fallback is returned without the range check, which lets callers pass -1 with a minimum of 0
// as a mark for "not given". A value such as 1.0 is refused, because the JSON parser holds it as a
// float.
int64_t number(const Json& item, const char* key, const std::string& where, int64_t fallback,
               int64_t min, int64_t max) {
  const auto it = item.find(key);
  if (it == item.end() || it->is_null()) return fallback;
  if (!it->is_number_integer()) fail(where, std::string(key) + " must be a whole number");
  const int64_t v = it->get<int64_t>();
  if (v < min || v > max) {
    fail(where,
         std::string(key) + " must be from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return v;
}

// Only JSON true and false are accepted; 0, 1 and "true" are refused rather than converted.
bool flag(const Json& item, const char* key, const std::string& where, bool fallback) {
  const auto it = item.find(key);
  if (it == item.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) fail(where, std::string(key) + " must be true or false");
  return it->get<bool>();
}

std::array<uint8_t, 32> sha256_text(std::string_view text) {
  std::array<uint8_t, 32> out{};
  korvalent::sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data());
  return out;
}

// A missing section reads as empty, but a null one is refused, unlike a null member of an entry.
// The result is a reference into doc or to the static empty array, so doc must outlive its use.
const Json& list(const Json& doc, const char* section) {
  static const Json kEmpty = Json::array();
  const auto it = doc.find(section);
  if (it == doc.end()) return kEmpty;
  if (!it->is_array()) fail(section, "must be a list");
  return *it;
}

// Holds the state of one load: the names and refs seen so far, the keys made, and a single reading
// of the clock. It is meant for one run() followed by refs(), and its destructor wipes the key
// material.
class Loader {
 public:
  Loader(Db& db, const KeyPair& node_key, const NodeSettings& settings, const Clock& clock)
      : db_(db), node_key_(node_key), settings_(settings), now_(clock.now_seconds()) {}

  // Hands out ids in the "sha256:" form that content_ref() also accepts. Refs of media are
  // included beside those of posts and replies, as they share one map.
  FixtureRefs refs() const {
    FixtureRefs out;
    for (const auto& [ref, id] : refs_) out[ref] = "sha256:" + to_hex(id);
    return out;
  }

  // The order of the calls is part of the contract. Private spaces come before invitations, which
  // look them up by name; posts come before replies, which look up their parent; saves, reactions
  // and communities come last because they point at stored content. Within a section entries run
  // in file order, so a reply to another reply must be listed after it.
  void run(const Json& doc) {
    static const std::set<std::string> kSections = {
        "identity_name", "spaces",  "private_spaces", "invitations", "dms",
        "media",         "posts",   "replies",        "profiles",    "sponsorships",
        "offers",        "follows", "saves",          "reactions",   "communities"};
    // Section names are checked before anything is written, so a misspelt section is reported
    // instead of being skipped.
    for (const auto& [section, v] : doc.items()) {
      if (!kSections.count(section)) fail(section, "fixture section not supported");
    }
    if (doc.contains("identity_name")) identity_name(doc["identity_name"]);
    size_t i = 0;
    for (const auto& s : list(doc, "spaces")) space(s, "spaces[" + std::to_string(i++) + "]");
    i = 0;
    for (const auto& s : list(doc, "private_spaces")) {
      private_space(s, "private_spaces[" + std::to_string(i++) + "]");
    }
    i = 0;
    for (const auto& v : list(doc, "invitations")) {
      invitation(v, "invitations[" + std::to_string(i++) + "]");
    }
    i = 0;
    for (const auto& d : list(doc, "dms")) dm(d, "dms[" + std::to_string(i++) + "]");
    i = 0;
    for (const auto& m : list(doc, "media")) media(m, "media[" + std::to_string(i++) + "]");
    i = 0;
    for (const auto& s : list(doc, "sponsorships")) {
      sponsorship(s, "sponsorships[" + std::to_string(i++) + "]");
    }
    i = 0;
    for (const auto& p : list(doc, "profiles")) profile(p, "profiles[" + std::to_string(i++) + "]");
    i = 0;
    for (const auto& p : list(doc, "posts")) post(p, "posts[" + std::to_string(i++) + "]");
    i = 0;
    for (const auto& r : list(doc, "replies")) reply(r, "replies[" + std::to_string(i++) + "]");
    i = 0;
    for (const auto& o : list(doc, "offers")) offer(o, "offers[" + std::to_string(i++) + "]");
    i = 0;
    for (const auto& f : list(doc, "follows")) follow(f, "follows[" + std::to_string(i++) + "]");
    i = 0;
    for (const auto& v : list(doc, "saves")) save(v, "saves[" + std::to_string(i++) + "]");
    i = 0;
    for (const auto& r : list(doc, "reactions")) {
      reaction(r, "reactions[" + std::to_string(i++) + "]");
    }
    i = 0;
    for (const auto& c : list(doc, "communities")) {
      community(c, "communities[" + std::to_string(i++) + "]");
    }
  }

  // Runs during unwinding as well, so the seed copy and the space keys are wiped when an entry is
  // refused halfway through.
  ~Loader() {
    sodium_memzero(seed_.data(), seed_.size());
    for (auto& [id, k] : private_keys_) sodium_memzero(k.data(), k.size());
  }

 private:
  // The word "node" stands for the running node's own key wherever an entry names a user, so a
  // fixture need not know that key in advance.
  PublicKey key(const std::string& value, const std::string& where) {
    if (value == "node") return node_key_.public_key();
    auto k = parse_user_key(value);
    if (!k) fail(where, k.error());
    return *k;
  }

  void identity_name(const Json& v) {
    if (!v.is_string() && !v.is_null()) fail("identity_name", "must be a text or null");
    // Null removes a stored name, while leaving identity_name out of the file altogether keeps
    // whatever is there.
    if (v.is_null()) {
      db_.query("DELETE FROM identity_names WHERE public_key = ?1;")
          .bind(1, node_key_.public_key())
          .run();
      return;
    }
    const std::string name = trim(v.get<std::string>());
    // The limit is counted after trimming and in UTF-16 units, so a character outside the basic
    // plane, such as most emoji, counts as two.
    if (utf16_length(name) > 64) fail("identity_name", "must be at most 64 characters");
    db_.query(
           "INSERT INTO identity_names (public_key, name, updated_at) VALUES (?1, ?2, ?3) "
           "ON CONFLICT (public_key) DO UPDATE SET name = excluded.name, "
           "updated_at = excluded.updated_at;")
        .bind(1, node_key_.public_key())
        .bind(2, name)
        .bind(3, now_)
        .run();
  }

  void space(const Json& s, const std::string& where) {
    allow_only(s, where, {"name", "unresolved", "created_at"});
    const std::string name = text(s, "name", where);
    if (trim(name).empty()) fail(where, "name must not be empty");
    ledger::SpaceRow row;
    // The id is derived from the name exactly as given; trimming is used only for the emptiness
    // test above.
    row.id = named_space_id(name);
    // An unresolved space keeps the id its name gives, but the name goes to pending_name and
    // row.name is left unset.
    if (flag(s, "unresolved", where, false)) {
      row.pending_name = name;
    } else {
      row.name = name;
    }
    // The upper bound of 2^40 seconds recurs for most times in the fixture. It leaves ample room
    // for the conversion to milliseconds: 2^40 * 1000 is about 1.1e15, far below the int64_t limit
    // of about 9.2e18.
    row.created_at = number(s, "created_at", where, now_, 0, int64_t{1} << 40);
    row.last_activity = row.created_at;
    ledger::insert_space(db_, row);
  }

  // A space named in the fixture, by name or by id.
  SpaceId space_ref(const std::string& value, const std::string& where) {
    // Private names of this fixture win over ids and public names. A value that parses as an id is
    // returned without checking that the space exists, and profile() relies on this when it passes
    // the id of a user's profile space. Only a public name is looked up, since named_space_id()
    // gives an id for any text.
    if (auto it = private_names_.find(value); it != private_names_.end()) return it->second;
    if (auto id = parse_space_id(value)) return *id;
    const SpaceId id = named_space_id(value);
    if (!ledger::find_space(db_, id)) fail(where, "unknown space " + value);
    return id;
  }

  // Without the member the item counts as fully local; "body" and "item" select the two lesser
  // states, and any other text is refused.
  ledger::Availability held(const Json& item, const std::string& where) {
    const auto h = optional_text(item, "held", where);
    if (!h) return ledger::Availability::kLocal;
    if (*h == "body") return ledger::Availability::kBodyHeld;
    if (*h == "item") return ledger::Availability::kRemote;
    fail(where, "held must be body or item");
  }

  // The list is kept as compact JSON text and its elements are not checked, so a wrong entry
  // inside it is not reported here.
  std::string media_refs(const Json& item, const std::string& where) {
    const auto it = item.find("media_refs");
    if (it == item.end() || it->is_null()) return "[]";
    if (!it->is_array()) fail(where, "media_refs must be a list");
    return it->dump();
  }

  // Returns whether the row was new. The ref is recorded in either case, so a repeated load still
  // resolves refs to content that was already stored.
  bool store(ledger::ContentRow& row, const std::optional<std::string>& ref,
             const std::string& where) {
    // Rows carry created_at in milliseconds, while this argument is in seconds: a row time of 5000
    // is passed as 5.
    const bool added = ledger::insert_content(db_, row, row.created_at / 1000);
    if (ref) {
      // The map is shared with media, so a post cannot reuse the ref of a media item either.
      if (refs_.count(*ref)) fail(where, "ref " + *ref + " is used twice");
      refs_[*ref] = row.id;
    }
    return added;
  }

  // An item's time, and the time its id is made with: an item without a
  // time of its own is stamped with the load time but keeps the id it
  // would have at time 0, so that loading the file again finds it.
  // A time ahead of the clock by more than a submission may be is refused as
  // the RPC refuses it: a far-future reply would stay newest for ever (the
  // wiki takes the newest revision as the page).
  std::pair<int64_t, uint64_t> times(const Json& item, const char* key, const std::string& where) {
    // The fallback of -1 passes by the range check, so a negative result can only mean that no
    // time was given. With created_at 1000 the pair is {1000, 1000}; without it, {now_, 0}.
    const int64_t given = number(item, key, where, -1, 0, now_ + rpc::kActionMaxLeadSeconds);
    if (given < 0) return {now_, 0};
    return {given, static_cast<uint64_t>(given)};
  }

  // An item named by its ref or by its "sha256:" id.
  ledger::ContentHash content_ref(const std::string& value, const char* member,
                                  const std::string& where) {
    ledger::ContentHash id{};
    // Refs are tried first, so a ref that looks like an id still means the ref.
    if (auto it = refs_.find(value); it != refs_.end()) return it->second;
    // 71 is the 7 characters of "sha256:" plus 64 hex digits. The id is only decoded here; callers
    // look the content up themselves.
    if (value.starts_with("sha256:") && value.size() == 71) {
      if (auto bytes = from_hex_exact(std::string_view(value).substr(7), 32)) {
        std::copy(bytes->begin(), bytes->end(), id.begin());
        return id;
      }
    }
    fail(where, std::string(member) + " must be a ref or a content id: " + value);
  }

  // A space key given as 64 hex digits, or a fresh one.
  void space_key(const Json& item, const std::string& where, SecretKey* out) {
    if (auto given = optional_text(item, "key", where)) {
      auto raw = from_hex_exact(*given, kAesKeyBytes);
      if (!raw) fail(where, "key must be 64 hex digits");
      std::copy(raw->begin(), raw->end(), out->bytes.begin());
      // The decoded copy is wiped as soon as the key is in `out`, so this buffer does not leave it
      // behind in freed memory.
      sodium_memzero(raw->data(), raw->size());
    } else {
      randombytes_buf(out->bytes.data(), out->bytes.size());
    }
  }

  // A key box between the node's identity and `other`: the node seals every
  // box of the fixture, so each opens for `other` with the node as sharer.
  std::string box_for(const SecretKey& key, const PublicKey& other, const std::string& where) {
    auto box = seal_for(key.bytes, seed_, other);
    if (!box) fail(where, "cannot seal a key box for " + to_hex(other));
    return to_hex(*box);
  }

  // Every box is sealed by the node, so a member's box names the node as
  // its sharer; the members list adds to the creator (admin).
  void private_space(const Json& s, const std::string& where) {
    allow_only(s, where, {"name", "creator", "description", "key", "members", "created_at"});
    const std::string name = text(s, "name", where);
    if (trim(name).empty()) fail(where, "name must not be empty");
    if (private_names_.count(name)) fail(where, "private space " + name + " is named twice");
    ledger::PrivateSpace space;
    space.creator = key(text(s, "creator", where, "node"), where);
    // The id depends only on the creator and the name, so the same entry gives the same space on
    // each load. The class goes into byte 0 and the first 15 digest bytes into bytes 1 to 15.
    const auto digest = sha256_text("private:v1:" + to_hex(space.creator) + ":fixture:" + name);
    space.id[0] = static_cast<uint8_t>(SpaceClass::kPrivate);
    std::copy(digest.begin(), digest.begin() + 15, space.id.begin() + 1);
    // Recorded before the early return below, so that invitations, posts and follows can name the
    // space on a repeated load too.
    private_names_[name] = space.id;
    const auto description = optional_text(s, "description", where);
    space.created_at = number(s, "created_at", where, now_, 0, int64_t{1} << 40);
    const auto members_it = s.find("members");
    if (members_it != s.end() && !members_it->is_array()) fail(where, "members must be a list");
    // A space that exists is left as it is, with its key and members. Members added to the file
    // afterwards are therefore not picked up, and private_keys_ gets no entry for the space.
    if (ledger::find_private_space(db_, space.id)) return;  // loaded before
    SecretKey k;
    space_key(s, where, &k);
    // Kept for invitation(), which has to seal the same key for the other party later in this
    // load.
    private_keys_[space.id] = k.bytes;
    auto sealed_name = gcm_seal(k, as_bytes(name));
    if (!sealed_name) fail(where, "cannot seal the name");
    space.encrypted_name = to_hex(*sealed_name);
    // An empty description is treated like a missing one, and nothing is sealed for it.
    if (description && !description->empty()) {
      auto sealed = gcm_seal(k, as_bytes(*description));
      if (!sealed) fail(where, "cannot seal the description");
      space.encrypted_description = to_hex(*sealed);
    }
    const PublicKey me = node_key_.public_key();
    ledger::create_private_space(db_, space, box_for(k, space.creator, where));
    // A box opens only with the public key that matches the seed it was sealed with. The node's
    // seed sealed this one, so the row must name the node as sharer even when someone else created
    // the space.
    if (space.creator != me) {
      db_.query("UPDATE space_key_boxes SET sharer = ?3 WHERE space_id = ?1 AND member = ?2;")
          .bind(1, space.id)
          .bind(2, space.creator)
          .bind(3, me)
          .run();
    }
    if (members_it == s.end()) return;
    size_t i = 0;
    for (const auto& m : *members_it) {
      const std::string at = where + ".members[" + std::to_string(i++) + "]";
      allow_only(m, at, {"key", "role", "joined_at"});
      ledger::Member member;
      member.member = key(text(m, "key", at), at);
      member.role = text(m, "role", at, "member");
      if (member.role != "member" && member.role != "moderator" && member.role != "admin") {
        fail(at, "role must be member, moderator or admin");
      }
      // Defaults to the creation time of the space rather than the load time, so a space dated in
      // the past does not get members who joined only now.
      member.joined_at = number(m, "joined_at", at, space.created_at, 0, int64_t{1} << 40);
      member.invited_by = me;
      // A key that is in the space already, for instance one listed twice, comes back as false and
      // ends the load.
      if (!ledger::add_member(db_, space.id, member, {0, box_for(k, member.member, at), me})) {
        fail(at, "is a member already");
      }
    }
  }

  // Pending invitations; the node is the inviter or the invitee, since it
  // seals the box between the two.
  void invitation(const Json& v, const std::string& where) {
    allow_only(v, where, {"space", "inviter", "invitee", "message", "expires_at", "created_at"});
    const std::string space_name = text(v, "space", where);
    // Only names from the private_spaces section are accepted here; a space id is not.
    const auto named = private_names_.find(space_name);
    if (named == private_names_.end()) fail(where, "unknown private space " + space_name);
    ledger::Invite invite;
    invite.space_id = named->second;
    invite.inviter = key(text(v, "inviter", where, "node"), where);
    invite.invitee = key(text(v, "invitee", where), where);
    const PublicKey me = node_key_.public_key();
    if (invite.inviter != me && invite.invitee != me) {
      fail(where, "the node must be the inviter or the invitee");
    }
    if (invite.inviter == invite.invitee) fail(where, "inviter and invitee must differ");
    // The inviter must have been stored by private_space(), either as the creator or through the
    // members list, so a missing entry there shows up here.
    if (!ledger::find_member(db_, invite.space_id, invite.inviter)) {
      fail(where, "the inviter is not a member of " + space_name);
    }
    if (ledger::find_member(db_, invite.space_id, invite.invitee)) {
      fail(where, "the invitee is a member of " + space_name + " already");
    }
    // The row is there to be read: a name gets into private_names_ only through private_space(),
    // which finds the space or creates it.
    const auto space = ledger::find_private_space(db_, invite.space_id);
    invite.key_version = space->key_version;
    invite.created_at = number(v, "created_at", where, now_, 0, int64_t{1} << 40);
    // Without expires_at the -1 comes back and the invitation's expiry is left unset; a given 0 is
    // a real time and is stored.
    const int64_t expires = number(v, "expires_at", where, -1, 0, int64_t{1} << 40);
    if (expires >= 0) invite.expires_at = expires;
    invite.message = optional_text(v, "message", where);
    // The hash covers only the space and the two parties. Each such triple thus has one
    // invitation, and a changed message or expiry in the file does not make a second one.
    invite.hash = sha256_text("fixture-invite:" + to_hex(invite.space_id) + ":" +
                              to_hex(invite.inviter) + ":" + to_hex(invite.invitee));
    if (ledger::find_invite(db_, invite.hash)) return;  // loaded before
    // The key made in this load, else the one the node holds by its box.
    const auto boxes = ledger::key_boxes(db_, invite.space_id, me);
    std::optional<std::vector<uint8_t>> opened;
    // private_keys_ has the key only when the space was created in this load. On a later load a
    // new invitation gets it by opening the node's own box with the node's seed and the sharer's
    // public key.
    if (auto made = private_keys_.find(invite.space_id); made != private_keys_.end()) {
      opened.emplace(made->second.begin(), made->second.end());
    } else if (!boxes.empty()) {
      if (auto raw = from_hex_exact(boxes.front().box, kKeyBoxBytes)) {
        opened = open_from(*raw, seed_, boxes.front().sharer);
      }
    }
    // The length test also guards the copy below, which fills a fixed-size key from whatever the
    // box contained.
    if (!opened || opened->size() != kAesKeyBytes) {
      fail(where, "the node holds no key for " + space_name);
    }
    SecretKey k;
    std::copy(opened->begin(), opened->end(), k.bytes.begin());
    sodium_memzero(opened->data(), opened->size());
    // The box goes to whichever party is not the node, since the node holds the key already.
    const PublicKey& other = invite.inviter == me ? invite.invitee : invite.inviter;
    invite.encrypted_space_key = box_for(k, other, where);
    ledger::put_invite(db_, invite);
  }

  // A DM request with the node as a party carries a key box it seals; one
  // between two other identities carries the requester's X25519 key.
  void dm(const Json& d, const std::string& where) {
    allow_only(d, where, {"requester", "recipient", "status", "key", "created_at"});
    ledger::DmRequest request;
    request.requester = key(text(d, "requester", where, "node"), where);
    request.recipient = key(text(d, "recipient", where), where);
    if (request.requester == request.recipient) fail(where, "requester and recipient must differ");
    const std::string status = text(d, "status", where, "pending");
    if (status != "pending" && status != "accepted" && status != "declined") {
      fail(where, "status must be pending, accepted or declined");
    }
    request.space_id = dm_space_id(request.requester, request.recipient);
    request.created_at = number(d, "created_at", where, now_, 0, int64_t{1} << 40);
    // Both directions are searched, so a pair has one request: if A asked B before, an entry from
    // B to A is skipped.
    auto q = db_.query(
        "SELECT 1 FROM dm_requests WHERE (requester = ?1 AND recipient = ?2) OR "
        "(requester = ?2 AND recipient = ?1) LIMIT 1;");
    q.bind(1, request.requester).bind(2, request.recipient);
    if (q.step()) return;  // loaded before
    const PublicKey me = node_key_.public_key();
    std::optional<std::string> answer;
    // The node's seed can seal a box only between the node and someone else. For two strangers no
    // space key is made, a given "key" is not read, and an accepted request is settled without an
    // answer.
    if (request.requester == me || request.recipient == me) {
      const PublicKey& other = request.requester == me ? request.recipient : request.requester;
      SecretKey k;
      space_key(d, where, &k);
      request.key_share = box_for(k, other, where);
      // The answer seals the same space key as the request, so both boxes open to one key.
      if (status == "accepted") answer = box_for(k, other, where);
    } else {
      // The user key has to be converted to its X25519 form, and the conversion can fail for bytes
      // that are not a usable curve point.
      const auto x = x25519_public(request.requester);
      if (!x) fail(where, "requester has no X25519 form");
      request.key_share = to_hex(*x);
    }
    request.hash =
        sha256_text("fixture-dm:" + to_hex(request.requester) + ":" + to_hex(request.recipient));
    ledger::put_dm_request(db_, request);
    // The request is stored first and then settled, so an accepted or declined entry passes
    // through the same two ledger steps as an answered request.
    if (status != "pending") {
      ledger::settle_dm_request(db_, request.requester, request.recipient, status, answer);
    }
  }

  void media(const Json& m, const std::string& where) {
    allow_only(m, where, {"ref", "media_type", "data", "uploader"});
    ledger::Media item;
    item.media_type = text(m, "media_type", where);
    auto bytes = base64_decode(text(m, "data", where));
    if (!bytes || bytes->empty()) fail(where, "data must be standard base64 of some bytes");
    item.data = std::move(*bytes);
    // The id is the hash of the decoded bytes, so two entries with equal data are one item, and
    // the uploader and type stored first stay.
    korvalent::sha256(item.data.data(), item.data.size(), item.hash.data());
    const PublicKey uploader = key(text(m, "uploader", where, "node"), where);
    if (!ledger::find_media(db_, item.hash)) ledger::put_media(db_, item, uploader, now_);
    if (auto ref = optional_text(m, "ref", where)) {
      if (refs_.count(*ref)) fail(where, "ref " + *ref + " is used twice");
      // The subscript creates the entry, which the copy then fills with the hash.
      std::copy(item.hash.begin(), item.hash.end(), refs_[*ref].begin());
    }
  }

  // A space by name or id, or a user; the follower is the node unless told.
  void follow(const Json& f, const std::string& where) {
    allow_only(f, where, {"user", "space", "target", "followed_at"});
    const PublicKey user = key(text(f, "user", where, "node"), where);
    const int64_t at = number(f, "followed_at", where, now_, 0, int64_t{1} << 40);
    const auto space = optional_text(f, "space", where);
    const auto target = optional_text(f, "target", where);
    // Equal here means both given or both missing; either way the entry does not name exactly one
    // thing to follow.
    if (space.has_value() == target.has_value()) fail(where, "give one of space and target");
    if (space) {
      ledger::follow_space(db_, user, space_ref(*space, where), at);
    } else {
      ledger::follow_user(db_, user, key(*target, where), at);
    }
  }

  void save(const Json& v, const std::string& where) {
    allow_only(v, where, {"user", "post", "saved_at"});
    const PublicKey user = key(text(v, "user", where, "node"), where);
    const ledger::ContentHash post = content_ref(text(v, "post", where), "post", where);
    // content_ref() accepts any well-formed id, so this lookup is what keeps a save from pointing
    // at content the database lacks.
    if (!ledger::find_content(db_, post, true)) fail(where, "unknown post");
    ledger::save_post(db_, user, post, number(v, "saved_at", where, now_, 0, int64_t{1} << 40));
  }

  // One reaction of a kind by one user to one item is stored once.
  void reaction(const Json& r, const std::string& where) {
    allow_only(r, where, {"content", "user", "emoji", "created_at"});
    const ledger::ContentHash content = content_ref(text(r, "content", where), "content", where);
    if (!ledger::find_content(db_, content, true)) fail(where, "unknown content");
    const PublicKey user = key(text(r, "user", where, "node"), where);
    // The range of 1 to 8 is checked before the cast, so narrowing to int loses nothing.
    const int emoji = static_cast<int>(number(r, "emoji", where, 1, 1, 8));
    const int64_t at = number(r, "created_at", where, now_, 0, int64_t{1} << 40);
    auto q = db_.query(
        "SELECT 1 FROM reactions WHERE content_id = ?1 AND author = ?2 AND emoji = ?3 LIMIT 1;");
    q.bind(1, content).bind(2, user).bind(3, int64_t{emoji});
    if (q.step()) return;
    // The ledger takes reaction times in milliseconds, while the fixture gives seconds.
    ledger::add_reaction(db_, content, user, emoji, at * 1000);
  }

  void post(const Json& p, const std::string& where) {
    allow_only(p, where,
               {"ref", "space", "author", "title", "body", "created_at", "held", "media_refs"});
    const SpaceId space = space_ref(text(p, "space", where), where);
    const PublicKey author = key(text(p, "author", where, "node"), where);
    const std::string title = text(p, "title", where, "");
    // Title and body are joined with a blank line below, so a line break in the title would blur
    // where the title ends.
    if (title.find_first_of("\r\n") != std::string::npos) fail(where, "title must be one line");
    // This joined text is both hashed and stored as the body: title "Hi" and body "there" give
    // "Hi", an empty line, then "there". Without a title the text starts with the two line breaks.
    const std::string content = title + "\n\n" + text(p, "body", where, "");
    const auto [created, id_time] = times(p, "created_at", where);
    ledger::ContentRow row;
    uint8_t digest[32];
    korvalent::sha256(reinterpret_cast<const uint8_t*>(content.data()), content.size(), digest);
    ledger::ContentHash hash;
    std::copy(digest, digest + 32, hash.begin());
    // Built from id_time, not from the stored time, so an undated post keeps its id from load to
    // load. Two undated posts with the same space, author and text therefore share one id.
    row.id = ledger::post_content_id(space, author, hash, id_time, 0);
    row.kind = ledger::ContentKind::kPost;
    row.space_id = space;
    row.author = author;
    // A post is the root of its own thread; replies copy this value from their parent.
    row.thread_id = row.id;
    row.title = title;
    row.body = content;
    row.availability = held(p, where);
    row.media_refs = media_refs(p, where);
    row.created_at = created * 1000;
    row.last_engagement = row.created_at;
    const bool added = store(row, optional_text(p, "ref", where), where);
    // Profile data is applied only when the post is new, so loading the file again does not replay
    // an old profile over later changes.
    if (added && space_class_name(space) == "profile") {
      ledger::apply_profile_post(db_, author, row.text(), row.created_at);
    }
  }

  void reply(const Json& r, const std::string& where) {
    allow_only(r, where, {"ref", "parent", "author", "body", "created_at", "held", "media_refs"});
    const std::string parent_text = text(r, "parent", where);
    const ledger::ContentHash parent_id = content_ref(parent_text, "parent", where);
    // The parent must be stored already, by an earlier load or earlier in this one.
    const auto parent = ledger::find_content(db_, parent_id, true);
    if (!parent) fail(where, "unknown parent " + parent_text);
    const PublicKey author = key(text(r, "author", where, "node"), where);
    const std::string body = text(r, "body", where);
    const auto [created, id_time] = times(r, "created_at", where);
    uint8_t digest[32];
    // Only the body is hashed, as a reply has no title; the parent's id goes into the reply's id
    // separately.
    korvalent::sha256(reinterpret_cast<const uint8_t*>(body.data()), body.size(), digest);
    ledger::ContentHash hash;
    std::copy(digest, digest + 32, hash.begin());
    ledger::ContentRow row;
    row.id = ledger::reply_content_id(parent_id, author, hash, id_time, 0);
    row.kind = ledger::ContentKind::kReply;
    // Space and thread are inherited, so a reply cannot land outside its parent's thread. Depth
    // grows by one per level: a reply to an item of depth 1 gets 2.
    row.space_id = parent->space_id;
    row.author = author;
    row.parent_id = parent_id;
    row.thread_id = parent->thread_id;
    row.depth = parent->depth + 1;
    row.body = body;
    row.availability = held(r, where);
    row.media_refs = media_refs(r, where);
    row.created_at = created * 1000;
    row.last_engagement = row.created_at;
    store(row, optional_text(r, "ref", where), where);
  }

  // A profile is stored as the profile post a client would have sent.
  void profile(const Json& p, const std::string& where) {
    allow_only(p, where,
               {"user", "display_name", "bio", "website", "avatar_content_id", "updated_at"});
    const PublicKey user = key(text(p, "user", where), where);
    const int64_t given = number(p, "updated_at", where, -1, 0, int64_t{1} << 40);
    // Without updated_at the body says 0, not the load time. The time is part of the hashed text,
    // so a changing value would give the profile a new id on each load.
    const int64_t at = given < 0 ? 0 : given;
    Json info = Json::object();
    if (auto v = optional_text(p, "display_name", where)) info["displayName"] = *v;
    if (auto v = optional_text(p, "bio", where)) info["bio"] = *v;
    if (auto v = optional_text(p, "website", where)) info["website"] = *v;
    info["updatedAt"] = at * 1000;
    std::string body = "[PROFILE_INFO]" + info.dump();
    if (auto avatar = optional_text(p, "avatar_content_id", where)) {
      const Json a = {{"contentId", *avatar}, {"format", "png"}, {"updatedAt", at * 1000}};
      // The avatar record comes first, and a line of three dashes separates it from the profile
      // record.
      body = "[PROFILE_AVATAR]" + a.dump() + "\n---\n" + body;
    }
    Json as_post = {
        {"space", to_hex(profile_space_id(user))}, {"author", to_hex(user)}, {"body", body}};
    // Left out when no time was given, so post() stamps the row with the load time but makes the
    // id with time 0. A given time must also pass the tighter limit in times(), not just the 2^40
    // above.
    if (given >= 0) as_post["created_at"] = given;
    post(as_post, where);
  }

  void community(const Json& c, const std::string& where) {
    allow_only(c, where,
               {"id", "space", "name", "threads", "formed_at", "formation_height",
                "founding_member_count"});
    ledger::Community row;
    const std::string id_text = text(c, "id", where);
    const auto id = from_hex_exact(id_text, 32);
    if (!id) fail(where, "id must be 64 hex digits");
    std::copy(id->begin(), id->end(), row.id.begin());
    // The community's own space id follows from its id, so the fixture gives only the id and the
    // parent space.
    row.space_id = ledger::community_space_id(row.id);
    const std::string parent = text(c, "space", where);
    row.parent = space_ref(parent, where);
    // space_ref() also accepts private names and ids it has not looked up, so both the class and
    // the existence of the parent are tested here.
    if (static_cast<SpaceClass>(row.parent[0]) != SpaceClass::kSocial ||
        !ledger::find_space(db_, row.parent)) {
      fail(where, "space must be a public space of the fixture: " + parent);
    }
    if (auto name = optional_text(c, "name", where)) {
      // The length is counted before trimming, so surrounding spaces count towards the 64.
      if (trim(*name).empty() || utf16_length(*name) > 64) {
        fail(where, "name must have 1 to 64 characters");
      }
      row.name = trim(*name);
    }
    const auto threads = c.find("threads");
    if (threads != c.end() && !threads->is_array()) fail(where, "threads must be a list");
    if (threads != c.end()) {
      for (const auto& t : *threads) {
        if (!t.is_string()) fail(where, "threads must be refs or content ids");
        const auto thread = content_ref(t.get<std::string>(), "threads", where);
        const auto post = ledger::find_content(db_, thread, true);
        // Threads move into a community of their own space, whole.
        if (!post || post->kind != ledger::ContentKind::kPost || post->space_id != row.parent) {
          fail(where, "threads must be posts of " + parent + ": " + t.get<std::string>());
        }
        row.moved_threads.push_back(thread);
      }
    }
    // Only the stored time is used; the id comes from the file, so the time for making an id does
    // not matter here.
    row.formed_at = times(c, "formed_at", where).first;
    row.formation_height = number(c, "formation_height", where, 0, 0, int64_t{1} << 40);
    row.founding_member_count = number(c, "founding_member_count", where, 0, 0, 1'000'000);
    ledger::put_community(db_, row);
  }

  void sponsorship(const Json& s, const std::string& where) {
    allow_only(s, where, {"key", "sponsor", "probationary"});
    const PublicKey sponsored = key(text(s, "key", where), where);
    // record_sponsorship() takes an offer, so one is filled in with just the sponsor, the type and
    // an id; it is not inserted as an offer.
    ledger::Offer synthetic;
    synthetic.sponsor = key(text(s, "sponsor", where, "node"), where);
    synthetic.type = flag(s, "probationary", where, false) ? ledger::OfferType::kProbationary
                                                           : ledger::OfferType::kOpen;
    // The sponsorship is known by an id of its own, as one made through a
    // real offer is known by the offer's.
    const std::string seed = "fixture-sponsorship:" + to_hex(sponsored);
    uint8_t digest[32];
    korvalent::sha256(reinterpret_cast<const uint8_t*>(seed.data()), seed.size(), digest);
    std::copy(digest, digest + synthetic.id.size(), synthetic.id.begin());
    ledger::record_sponsorship(db_, settings_, sponsored, synthetic, now_);
  }

  void offer(const Json& o, const std::string& where) {
    allow_only(o, where,
               {"sponsor", "slots", "offer_type", "expires_days", "min_pow_difficulty",
                "application_required", "auto_approve", "created_at"});
    ledger::Offer offer;
    offer.sponsor = key(text(o, "sponsor", where, "node"), where);
    // The limits on slots, days and difficulty (10, 365 and 255) also make the narrowing casts for
    // the record below lossless.
    offer.slots_total = number(o, "slots", where, 1, 1, 10);
    const std::string type = text(o, "offer_type", where, "open");
    if (type != "open" && type != "probationary")
      fail(where, "offer_type must be open or probationary");
    offer.type = type == "open" ? ledger::OfferType::kOpen : ledger::OfferType::kProbationary;
    const int64_t days = number(o, "expires_days", where, 7, 1, 365);
    offer.min_pow_difficulty = number(o, "min_pow_difficulty", where, 8, 0, 255);
    offer.application_required = flag(o, "application_required", where, false);
    offer.auto_approve = flag(o, "auto_approve", where, false);
    const auto [created, id_time] = times(o, "created_at", where);
    offer.created_at = created;
    // Days are turned into seconds: created at 1000 with the default 7 days, the offer expires at
    // 1000 + 604800 = 605800.
    offer.expires_at = offer.created_at + days * 86400;
    // The id is the one the signed offer record would give.
    const auto rec = offer_record(offer.sponsor, static_cast<uint8_t>(offer.slots_total),
                                  static_cast<uint8_t>(offer.type), static_cast<uint32_t>(days),
                                  static_cast<uint8_t>(offer.min_pow_difficulty),
                                  offer.application_required, id_time);
    uint8_t digest[32];
    korvalent::sha256(rec.data(), rec.size(), digest);
    // An offer id is the first 16 bytes of the digest, shorter than a content id.
    std::copy(digest, digest + 16, offer.id.begin());
    ledger::insert_offer(db_, offer);
  }

  Db& db_;
  const KeyPair& node_key_;
  const NodeSettings& settings_;
  // Read once in the constructor, so entries without a time of their own share the same load time.
  int64_t now_;
  // A copy that the destructor wipes. Its initialiser reads node_key_, which must stay declared
  // above it, since members are initialised in declaration order.
  Seed seed_ = node_key_.seed();
  // Refs of media, posts and replies together, filled as entries are stored; an entry can use only
  // refs from before it.
  std::map<std::string, ledger::ContentHash> refs_;
  // Also filled for spaces that an earlier load created, unlike private_keys_.
  std::map<std::string, SpaceId> private_names_;
  std::map<SpaceId, std::array<uint8_t, 32>> private_keys_;  // made in this load
};

}  // namespace

webframe::Result<FixtureRefs> load_fixture(const std::filesystem::path& file, Store& store,
                                           const KeyPair& node_key, const NodeSettings& settings,
                                           const Clock& clock) {
  auto content = read_file(file);
  if (!content) {
    return webframe::make_error("cannot read fixture " + file.string() + ": " + content.error());
  }
  // With exceptions turned off, broken JSON yields a discarded value, which the next test reports
  // together with valid JSON that is not an object.
  auto doc = Json::parse(*content, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    return webframe::make_error("fixture " + file.string() + " is not a JSON object");
  }
  std::optional<std::string> error;
  FixtureRefs refs;
  try {
    store.write(
        [&](Db& db) {
          // FixtureError does not derive from std::exception, so the outer handler would miss it;
          // it has to be caught here, inside the callback.
          try {
            Loader loader(db, node_key, settings, clock);
            loader.run(doc);
            // Assigned only after the whole run succeeded, so a refused fixture never leaves a
            // partial set of refs.
            refs = loader.refs();
          } catch (const FixtureError& e) {
            error = e.message;
          }
          // A false result tells the store that the load failed; the second callable passes a flag
          // through unchanged.
          return !error;
        },
        [](bool ok) { return ok; });
  } catch (const std::exception& e) {
    // Takes errors thrown from below the loader, such as those of the database or the JSON
    // library, which carry no place in the file.
    error = e.what();
  }
  if (error) return webframe::make_error("fixture " + file.string() + ": " + *error);
  return refs;
}

}  // namespace devnode
