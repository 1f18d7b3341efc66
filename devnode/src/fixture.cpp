#include "fixture.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "encoding.h"
#include "files.h"
#include "korvalent/sha256.h"
#include "ledger/chain.h"
#include "ledger/content.h"
#include "ledger/profiles.h"
#include "ledger/spaces.h"
#include "ledger/sponsorship.h"
#include "text_util.h"
#include "verify/market_records.h"
#include "verify/space_ids.h"

namespace devnode {
namespace {

using Json = nlohmann::json;

// A refusal names where in the file it arose.
struct FixtureError {
  std::string message;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw FixtureError{where + ": " + what};
}

void allow_only(const Json& item, const std::string& where, std::set<std::string> keys) {
  if (!item.is_object()) fail(where, "must be an object");
  for (const auto& [k, v] : item.items()) {
    if (!keys.count(k)) fail(where, "unknown member " + k);
  }
}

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

bool flag(const Json& item, const char* key, const std::string& where, bool fallback) {
  const auto it = item.find(key);
  if (it == item.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) fail(where, std::string(key) + " must be true or false");
  return it->get<bool>();
}

const Json& list(const Json& doc, const char* section) {
  static const Json kEmpty = Json::array();
  const auto it = doc.find(section);
  if (it == doc.end()) return kEmpty;
  if (!it->is_array()) fail(section, "must be a list");
  return *it;
}

class Loader {
 public:
  Loader(Db& db, const KeyPair& node_key, const NodeSettings& settings, const Clock& clock)
      : db_(db), node_key_(node_key), settings_(settings), now_(clock.now_seconds()) {}

  FixtureRefs refs() const {
    FixtureRefs out;
    for (const auto& [ref, id] : refs_) out[ref] = "sha256:" + to_hex(id);
    return out;
  }

  void run(const Json& doc) {
    static const std::set<std::string> kSections = {
        "identity_name", "spaces", "posts", "replies", "profiles", "sponsorships", "offers"};
    for (const auto& [section, v] : doc.items()) {
      if (!kSections.count(section)) fail(section, "fixture section not supported");
    }
    if (doc.contains("identity_name")) identity_name(doc["identity_name"]);
    size_t i = 0;
    for (const auto& s : list(doc, "spaces")) space(s, "spaces[" + std::to_string(i++) + "]");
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
  }

 private:
  PublicKey key(const std::string& value, const std::string& where) {
    if (value == "node") return node_key_.public_key();
    auto k = parse_user_key(value);
    if (!k) fail(where, k.error());
    return *k;
  }

  void identity_name(const Json& v) {
    if (!v.is_string() && !v.is_null()) fail("identity_name", "must be a text or null");
    if (v.is_null()) {
      db_.query("DELETE FROM identity_names WHERE public_key = ?1;")
          .bind(1, node_key_.public_key())
          .run();
      return;
    }
    const std::string name = trim(v.get<std::string>());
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
    row.id = named_space_id(name);
    if (flag(s, "unresolved", where, false)) {
      row.pending_name = name;
    } else {
      row.name = name;
    }
    row.created_at = number(s, "created_at", where, now_, 0, int64_t{1} << 40);
    row.last_activity = row.created_at;
    ledger::insert_space(db_, row);
  }

  // A space named in the fixture, by name or by id.
  SpaceId space_ref(const std::string& value, const std::string& where) {
    if (auto id = parse_space_id(value)) return *id;
    const SpaceId id = named_space_id(value);
    if (!ledger::find_space(db_, id)) fail(where, "unknown space " + value);
    return id;
  }

  ledger::Availability held(const Json& item, const std::string& where) {
    const auto h = optional_text(item, "held", where);
    if (!h) return ledger::Availability::kLocal;
    if (*h == "body") return ledger::Availability::kBodyHeld;
    if (*h == "item") return ledger::Availability::kRemote;
    fail(where, "held must be body or item");
  }

  std::string media_refs(const Json& item, const std::string& where) {
    const auto it = item.find("media_refs");
    if (it == item.end() || it->is_null()) return "[]";
    if (!it->is_array()) fail(where, "media_refs must be a list");
    return it->dump();
  }

  bool store(ledger::ContentRow& row, const std::optional<std::string>& ref,
             const std::string& where) {
    const bool added = ledger::insert_content(db_, row, row.created_at / 1000);
    if (ref) {
      if (refs_.count(*ref)) fail(where, "ref " + *ref + " is used twice");
      refs_[*ref] = row.id;
    }
    return added;
  }

  // An item's time, and the time its id is made with: an item without a
  // time of its own is stamped with the load time but keeps the id it
  // would have at time 0, so that loading the file again finds it.
  std::pair<int64_t, uint64_t> times(const Json& item, const char* key, const std::string& where) {
    const int64_t given = number(item, key, where, -1, 0, int64_t{1} << 40);
    if (given < 0) return {now_, 0};
    return {given, static_cast<uint64_t>(given)};
  }

  void post(const Json& p, const std::string& where) {
    allow_only(p, where,
               {"ref", "space", "author", "title", "body", "created_at", "held", "media_refs"});
    const SpaceId space = space_ref(text(p, "space", where), where);
    const PublicKey author = key(text(p, "author", where, "node"), where);
    const std::string title = text(p, "title", where, "");
    if (title.find_first_of("\r\n") != std::string::npos) fail(where, "title must be one line");
    const std::string content = title + "\n\n" + text(p, "body", where, "");
    const auto [created, id_time] = times(p, "created_at", where);
    ledger::ContentRow row;
    uint8_t digest[32];
    korvalent::sha256(reinterpret_cast<const uint8_t*>(content.data()), content.size(), digest);
    ledger::ContentHash hash;
    std::copy(digest, digest + 32, hash.begin());
    row.id = ledger::post_content_id(space, author, hash, id_time, 0);
    row.kind = ledger::ContentKind::kPost;
    row.space_id = space;
    row.author = author;
    row.thread_id = row.id;
    row.title = title;
    row.body = content;
    row.availability = held(p, where);
    row.media_refs = media_refs(p, where);
    row.created_at = created * 1000;
    row.last_engagement = row.created_at;
    const bool added = store(row, optional_text(p, "ref", where), where);
    if (added && space_class_name(space) == "profile") {
      ledger::apply_profile_post(db_, author, row.text(), row.created_at);
    }
  }

  void reply(const Json& r, const std::string& where) {
    allow_only(r, where, {"ref", "parent", "author", "body", "created_at", "held", "media_refs"});
    const std::string parent_text = text(r, "parent", where);
    ledger::ContentHash parent_id{};
    if (auto it = refs_.find(parent_text); it != refs_.end()) {
      parent_id = it->second;
    } else if (parent_text.starts_with("sha256:") && parent_text.size() == 71) {
      auto bytes = from_hex_exact(std::string_view(parent_text).substr(7), 32);
      if (!bytes) fail(where, "parent must be a ref or a content id");
      std::copy(bytes->begin(), bytes->end(), parent_id.begin());
    } else {
      fail(where, "parent must be a ref or a content id: " + parent_text);
    }
    const auto parent = ledger::find_content(db_, parent_id, true);
    if (!parent) fail(where, "unknown parent " + parent_text);
    const PublicKey author = key(text(r, "author", where, "node"), where);
    const std::string body = text(r, "body", where);
    const auto [created, id_time] = times(r, "created_at", where);
    uint8_t digest[32];
    korvalent::sha256(reinterpret_cast<const uint8_t*>(body.data()), body.size(), digest);
    ledger::ContentHash hash;
    std::copy(digest, digest + 32, hash.begin());
    ledger::ContentRow row;
    row.id = ledger::reply_content_id(parent_id, author, hash, id_time, 0);
    row.kind = ledger::ContentKind::kReply;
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
    const int64_t at = given < 0 ? 0 : given;
    Json info = Json::object();
    if (auto v = optional_text(p, "display_name", where)) info["displayName"] = *v;
    if (auto v = optional_text(p, "bio", where)) info["bio"] = *v;
    if (auto v = optional_text(p, "website", where)) info["website"] = *v;
    info["updatedAt"] = at * 1000;
    std::string body = "[PROFILE_INFO]" + info.dump();
    if (auto avatar = optional_text(p, "avatar_content_id", where)) {
      const Json a = {{"contentId", *avatar}, {"format", "png"}, {"updatedAt", at * 1000}};
      body = "[PROFILE_AVATAR]" + a.dump() + "\n---\n" + body;
    }
    Json as_post = {
        {"space", to_hex(profile_space_id(user))}, {"author", to_hex(user)}, {"body", body}};
    if (given >= 0) as_post["created_at"] = given;
    post(as_post, where);
  }

  void sponsorship(const Json& s, const std::string& where) {
    allow_only(s, where, {"key", "sponsor", "probationary"});
    const PublicKey sponsored = key(text(s, "key", where), where);
    ledger::Offer synthetic;
    synthetic.sponsor = key(text(s, "sponsor", where, "node"), where);
    synthetic.type = flag(s, "probationary", where, false) ? ledger::OfferType::kProbationary
                                                           : ledger::OfferType::kOpen;
    ledger::record_sponsorship(db_, settings_, sponsored, synthetic, now_);
  }

  void offer(const Json& o, const std::string& where) {
    allow_only(o, where,
               {"sponsor", "slots", "offer_type", "expires_days", "min_pow_difficulty",
                "application_required", "auto_approve", "created_at"});
    ledger::Offer offer;
    offer.sponsor = key(text(o, "sponsor", where, "node"), where);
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
    offer.expires_at = offer.created_at + days * 86400;
    // The id is the one the signed offer record would give.
    const auto rec = offer_record(offer.sponsor, static_cast<uint8_t>(offer.slots_total),
                                  static_cast<uint8_t>(offer.type), static_cast<uint32_t>(days),
                                  static_cast<uint8_t>(offer.min_pow_difficulty),
                                  offer.application_required, id_time);
    uint8_t digest[32];
    korvalent::sha256(rec.data(), rec.size(), digest);
    std::copy(digest, digest + 16, offer.id.begin());
    ledger::insert_offer(db_, offer);
  }

  Db& db_;
  const KeyPair& node_key_;
  const NodeSettings& settings_;
  int64_t now_;
  std::map<std::string, ledger::ContentHash> refs_;
};

}  // namespace

webframe::Result<FixtureRefs> load_fixture(const std::filesystem::path& file, Store& store,
                                           const KeyPair& node_key, const NodeSettings& settings,
                                           const Clock& clock) {
  auto content = read_file(file);
  if (!content) {
    return webframe::make_error("cannot read fixture " + file.string() + ": " + content.error());
  }
  auto doc = Json::parse(*content, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    return webframe::make_error("fixture " + file.string() + " is not a JSON object");
  }
  std::optional<std::string> error;
  FixtureRefs refs;
  try {
    store.write(
        [&](Db& db) {
          try {
            Loader loader(db, node_key, settings, clock);
            loader.run(doc);
            refs = loader.refs();
          } catch (const FixtureError& e) {
            error = e.message;
          }
          return !error;
        },
        [](bool ok) { return ok; });
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (error) return webframe::make_error("fixture " + file.string() + ": " + *error);
  return refs;
}

}  // namespace devnode
