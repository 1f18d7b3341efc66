// Node-managed content encryption for private spaces: the node holds the
// 32-byte key of every private space it belongs to (kept sealed by the
// store, see ledger/space_keys.h) and makes or opens the "[PRIVATE:v1:"
// envelope (base64 of a 12-byte IV and the AES-256-GCM ciphertext with its
// tag) for the clients that run on its identity.
#include <sodium.h>

#include "aes_gcm.h"
#include "encoding.h"
#include "ledger/space_keys.h"
#include "rpc/action_gates.h"
#include "rpc/methods.h"
#include "rpc/node_space_keys.h"
#include "rpc/params.h"
#include "rpc/space_access.h"
#include "text_util.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

constexpr std::string_view kPrivateEnvelopePrefix = "[PRIVATE:v1:";

// Every key of `id` the node's identity holds (newest first), or the
// refusal: a member whose key boxes do not open is told so, not that it
// is no member.
std::optional<RpcError> load_space_keys(const NodeContext& node, const SpaceId& id,
                                        SpaceKeyRing* out) {
  bool member = false;
  *out = node.store.read([&](Db& db) {
    member = is_members_only(id) && is_space_member(db, id, node.key.public_key());
    return node_space_keys(db, node, id);
  });
  if (!out->empty()) return std::nullopt;
  if (member) {
    return RpcError{kContentNotFound,
                    "Space key not found: the key box this node holds for the space does not "
                    "open (damaged, or sealed for another key)"};
  }
  return RpcError{kContentNotFound, "Space key not found: this node is not a member of the space"};
}

Outcome encrypt_private_content(const CallContext& c, const Json& p) {
  SpaceId id;
  std::string content;
  if (auto e = read_space_id(p, "space_id", &id)) return Outcome::fail(*e);
  if (auto e = read_text(p, "content", &content)) return Outcome::fail(*e);
  SpaceKeyRing ring;
  if (auto e = load_space_keys(c.node, id, &ring)) return Outcome::fail(*e);
  auto sealed = seal_with_newest(ring, as_bytes(content));
  if (!sealed) return Outcome::fail(kInternalError, "Internal error: encryption failed");
  OrderedJson r;
  r["content"] = std::string(kPrivateEnvelopePrefix) + base64_encode(*sealed) + "]";
  return Outcome::ok(std::move(r));
}

Outcome decrypt_private_content(const CallContext& c, const Json& p) {
  SpaceId id;
  std::string content;
  if (auto e = read_space_id(p, "space_id", &id)) return Outcome::fail(*e);
  if (auto e = read_text(p, "content", &content)) return Outcome::fail(*e);
  // A stored private post reads back as its empty title, "\n\n" and the
  // envelope; the feed passes such bodies unchanged.
  std::string_view text = content;
  if (!text.starts_with(kPrivateEnvelopePrefix)) {
    if (const size_t sep = text.find("\n\n"); sep != std::string_view::npos) {
      text.remove_prefix(sep + 2);
    }
  }
  const size_t end = text.find(']');
  if (!text.starts_with(kPrivateEnvelopePrefix) || end == std::string_view::npos) {
    return Outcome::fail(invalid_params("content must be a \"[PRIVATE:v1:\" envelope"));
  }
  const auto sealed = base64_decode(
      text.substr(kPrivateEnvelopePrefix.size(), end - kPrivateEnvelopePrefix.size()));
  if (!sealed || sealed->size() < kGcmIvBytes + kGcmTagBytes) {
    return Outcome::fail(invalid_params("content: the envelope is damaged"));
  }
  // Items from before a rotation open with the key of their time.
  SpaceKeyRing ring;
  if (auto e = load_space_keys(c.node, id, &ring)) return Outcome::fail(*e);
  auto plain = open_with_any(ring, *sealed);
  if (!plain) {
    return Outcome::fail(invalid_params("content: decryption failed (another key, or damaged)"));
  }
  if (!is_utf8(*plain)) {
    sodium_memzero(plain->data(), plain->size());
    return Outcome::fail(invalid_params("content: the decrypted content is not UTF-8 text"));
  }
  OrderedJson r;
  r["content"] = std::string(plain->begin(), plain->end());
  sodium_memzero(plain->data(), plain->size());
  return Outcome::ok(std::move(r));
}

// Test tooling: makes the node a member of a private or direct-message
// space with the given key, until a method that creates such spaces exists.
Outcome regtest_add_space_key(const CallContext& c, const Json& p) {
  SpaceId id;
  std::string key_hex;
  if (auto e = read_space_id(p, "space_id", &id)) return Outcome::fail(*e);
  const std::string_view cls = space_class_name(id);
  if (cls != "private" && cls != "dm") {
    return Outcome::fail(invalid_params("space_id must be a private or direct-message space"));
  }
  if (auto e = read_text(p, "key", &key_hex)) return Outcome::fail(*e);
  auto raw = from_hex_exact(key_hex, kAesKeyBytes);
  sodium_memzero(key_hex.data(), key_hex.size());
  if (!raw) return Outcome::fail(invalid_params("key must be 64 hex digits"));
  SecretKey key;
  std::copy(raw->begin(), raw->end(), key.bytes.begin());
  sodium_memzero(raw->data(), raw->size());
  const int64_t now = c.node.clock.now_seconds();
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        if (!ledger::put_space_key(db, c.node.key, id, key, now)) {
          return RpcError{kInternalError, "Internal error: sealing failed"};
        }
        return std::nullopt;
      })) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["space_id"] = to_hex(id);
  r["space_id_bech32"] = encode_space_id(id);
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_private_content_methods(MethodTable& table) {
  // Reads: a client decrypts the same envelope again on every refresh.
  add_method(table, "encrypt_private_content",
             {.access = Access::kNodeIdentity, .run = encrypt_private_content});
  add_method(table, "decrypt_private_content",
             {.access = Access::kNodeIdentity, .run = decrypt_private_content});
}

void register_regtest_private_content_methods(MethodTable& table) {
  add_method(
      table, "regtest_add_space_key",
      {.access = Access::kNodeIdentity, .run = regtest_add_space_key, .refuse_replay = true});
}

}  // namespace devnode::rpc
