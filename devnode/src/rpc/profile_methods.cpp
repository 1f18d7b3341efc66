// Profiles decoded from profile posts, achievements, and media objects.
#include <sodium.h>

#include <algorithm>
#include <array>

#include "encoding.h"
#include "korvalent/sha256.h"
#include "ledger/media.h"
#include "ledger/profiles.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/node_space_keys.h"
#include "rpc/params.h"
#include "rpc/records.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

// The node's cap on one media object before encoding.
constexpr size_t kMaxImageBytes = 1024 * 1024;
// What one identity may store on this node in all.
constexpr int64_t kMaxMediaBytesPerIdentity = 32 * 1024 * 1024;
constexpr std::array<std::string_view, 4> kImageTypes = {"image/jpeg", "image/png", "image/gif",
                                                         "image/webp"};

// Answers JSON null only when there is neither a stored profile nor, for the node's own key, an
// identity name. A bad user_id is an error instead.
Outcome get_user_profile(const CallContext& c, const Json& p) {
  PublicKey user{};
  if (auto e = read_user(p, "user_id", &user)) return Outcome::fail(*e);
  const bool own = user == c.node.key.public_key();
  std::optional<ledger::Profile> profile;
  std::optional<std::string> own_name;
  c.node.store.read([&](Db& db) {
    profile = ledger::find_profile(db, user);
    return 0;
  });
  if (own) {
    auto name = c.node.store.identity_name(user);
    if (name) own_name = *name;
  }
  if (!profile && !own_name) return Outcome::ok(OrderedJson(nullptr));
  // A node that has a name but no profile still gets a full object, built from an empty Profile.
  const ledger::Profile pr = profile.value_or(ledger::Profile{});
  OrderedJson r;
  r["display_name"] = optional_text(pr.display_name);
  r["bio"] = optional_text(pr.bio);
  r["website"] = optional_text(pr.website);
  r["avatar_url"] = nullptr;
  r["avatar_content_id"] = optional_text(pr.avatar_content_id);
  // The newer of the two times, cut from milliseconds to whole seconds; an unset time counts as 0.
  // With info_at 5000 and avatar_at 7999 the result is 7.
  r["updated_at"] = std::max(pr.info_at.value_or(0), pr.avatar_at.value_or(0)) / 1000;
  if (own_name) r["name"] = *own_name;
  return Outcome::ok(std::move(r));
}

Outcome get_achievements(const CallContext&, const Json& p) {
  PublicKey user{};
  if (auto e = read_user(p, "user_id", &user)) return Outcome::fail(*e);
  OrderedJson r;
  r["user_id"] = to_hex(user);
  r["achievements"] = OrderedJson::array();
  return Outcome::ok(std::move(r));
}

// The match is exact, letter case included. One "encrypted:" prefix of 10 characters is cut off
// first, so "encrypted:image/png" passes while a doubled prefix does not.
bool media_type_allowed(std::string_view type) {
  if (type.starts_with("encrypted:")) type.remove_prefix(10);
  return std::find(kImageTypes.begin(), kImageTypes.end(), type) != kImageTypes.end();
}

// Checks run from cheap to costly: type, space and text length come before decoding, and keys are
// looked up only for data that passed. With a space_id the bytes are sealed before they are hashed
// and stored; without one they are stored as sent, whatever prefix the type carries.
Outcome upload_media(const CallContext& c, const Json& p) {
  std::string data, type;
  if (auto e = read_text(p, "data", &data)) return Outcome::fail(*e);
  if (auto e = read_text(p, "media_type", &type)) return Outcome::fail(*e);
  if (!media_type_allowed(type)) {
    return Outcome::fail(invalid_params(
        "media_type must be image/jpeg, image/png, image/gif or image/webp, optionally after "
        "encrypted:"));
  }
  std::optional<SpaceId> space;
  if (auto e = read_optional_space_id(p, "space_id", &space)) return Outcome::fail(*e);
  if (space) {
    // Sealing under a space key acts with the node identity's keys.
    if (!c.caller_is_node()) {
      return Outcome::fail(RpcError{kAuthRequired,
                                    "Authentication required: uploading into a private space "
                                    "needs the node cookie or a request signed by the node key"});
    }
    const std::string_view cls = space_class_name(*space);
    if (cls != "private" && cls != "dm") {
      return Outcome::fail(
          invalid_params("space_id must be a private or direct-message space; public media "
                         "are uploaded without it"));
    }
  }
  // At most 4/3 of the cap in base64, checked before decoding.
  if (data.size() > (kMaxImageBytes + 2) / 3 * 4) {
    return Outcome::fail(invalid_params("the media is larger than the node's cap of " +
                                        std::to_string(kMaxImageBytes) + " bytes"));
  }
  auto bytes = base64_decode(data);
  if (!bytes) return Outcome::fail(invalid_params("data must be standard base64"));
  if (bytes->empty()) return Outcome::fail(invalid_params("data must not be empty"));
  // The length check above admits 1,398,104 characters, which can decode to 1,048,578 bytes, two
  // more than the cap. The exact size is known only now.
  if (bytes->size() > kMaxImageBytes) {
    return Outcome::fail(invalid_params("the media is larger than the node's cap of " +
                                        std::to_string(kMaxImageBytes) + " bytes"));
  }
  if (space) {
    // The stored object is iv | ciphertext | tag under the space's newest
    // key, so the node keeps no readable copy of a members-only image.
    const auto ring =
        c.node.store.read([&](Db& db) { return node_space_keys(db, c.node, *space); });
    if (ring.empty()) {
      return Outcome::fail(invalid_params(
          "space_id: the node's identity holds no key for this space (it is not a member)"));
    }
    auto sealed = seal_with_newest(ring, *bytes);
    // Wiped before the result is checked, so the decoded image is cleared from this buffer on the
    // failure path too.
    sodium_memzero(bytes->data(), bytes->size());
    if (!sealed) return Outcome::fail(kInternalError, "Internal error: encryption failed");
    *bytes = std::move(*sealed);
    // Marks the stored type as sealed. A type that came with the prefix keeps just the one.
    if (!type.starts_with("encrypted:")) type = "encrypted:" + type;
  }
  ledger::Media media;
  // Taken after sealing, so for a space upload the hash names the sealed object and get_media
  // finds it under that value. The size counted and reported below is the sealed size as well.
  korvalent::sha256(bytes->data(), bytes->size(), media.hash.data());
  media.media_type = type;
  media.data = std::move(*bytes);
  const size_t size = media.data.size();
  // Dereferenced without a check: this counts on the kAuthenticated access set at registration to
  // turn away callers that have no identity.
  const PublicKey uploader = *c.caller_identity();
  // The duplicate lookup, the quota sum and the insert share one write callback, so the decision
  // and the insert stay together.
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        // A duplicate is a success: the caller gets the usual reply, the existing entry keeps its
        // media type, and the quota is not consulted.
        if (ledger::find_media(db, media.hash)) return std::nullopt;  // stored already
        // Reaching the cap exactly is allowed. With 33,000,000 bytes stored, an object of 554,432
        // bytes still fits under 33,554,432, and one of 554,433 is refused.
        if (ledger::media_bytes_of(db, uploader) + static_cast<int64_t>(size) >
            kMaxMediaBytesPerIdentity) {
          return invalid_params("this identity already stores " +
                                std::to_string(ledger::media_bytes_of(db, uploader)) +
                                " bytes of media; the node's cap per identity is " +
                                std::to_string(kMaxMediaBytesPerIdentity) + " bytes");
        }
        ledger::put_media(db, media, uploader, c.node.clock.now_seconds());
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["media_hash"] = to_hex(media.hash);
  r["size_bytes"] = size;
  r["success"] = true;
  return Outcome::ok(std::move(r));
}

// Hands the object back as stored. Nothing is opened here: a sealed image goes out as base64 of
// its sealed bytes, and the "encrypted:" in media_type tells the client to decrypt it.
Outcome get_media(const CallContext& c, const Json& p) {
  std::string text;
  if (auto e = read_text(p, "media_hash", &text)) return Outcome::fail(*e);
  auto hash = parse_content_id(text, false);
  if (!hash) return Outcome::fail(invalid_params("media_hash must be 64 hex digits"));
  auto media = c.node.store.read([&](Db& db) { return ledger::find_media(db, *hash); });
  // A well-formed but unknown hash gets its own error code, so clients can tell it from a
  // malformed one.
  if (!media) return Outcome::fail(RpcError{kContentNotFound, "Media not found"});
  OrderedJson r;
  r["media_hash"] = to_hex(media->hash);
  r["media_type"] = media->media_type;
  r["data"] = base64_encode(media->data);
  r["size_bytes"] = media->data.size();
  return Outcome::ok(std::move(r));
}

}  // namespace

// The three lookups leave access and refuse_replay at their defaults; the upload, the one method
// here that writes, sets both.
void register_profile_methods(MethodTable& table) {
  add_method(table, "get_user_profile", {.run = get_user_profile});
  add_method(table, "get_achievements", {.run = get_achievements});
  // Media are stored for good: only a caller with the cookie or a signed
  // request, and within caps, may add them.
  add_method(table, "upload_media",
             {.access = Access::kAuthenticated, .run = upload_media, .refuse_replay = true});
  add_method(table, "get_media", {.run = get_media});
}

}  // namespace devnode::rpc
