// Node-managed content encryption for private spaces: the node holds the
// 32-byte key of every private space it belongs to and makes or opens the
// "[PRIVATE:v1:" envelope (base64 of a 12-byte IV and the AES-256-GCM
// ciphertext with its tag) for the clients that run on its identity.
//
// Space keys are kept in the store sealed under a key derived from the node
// identity's seed, bound to their space id, so that a copy of qn.sqlite
// alone does not give them away.
#include <openssl/evp.h>
#include <sodium.h>

#include <memory>

#include "encoding.h"
#include "rpc/action_checks.h"
#include "rpc/methods.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

constexpr std::string_view kPrivatePrefix = "[PRIVATE:v1:";
constexpr std::string_view kWrapLabel = "korvalent-node-space-keys:v1";
constexpr size_t kKeyBytes = 32;
constexpr size_t kIvBytes = 12;
constexpr size_t kTagBytes = 16;

// 32 bytes that are wiped when they go out of scope.
struct SecretKey {
  std::array<uint8_t, kKeyBytes> bytes{};
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// iv | ciphertext | tag, or nothing when the platform refuses.
std::optional<Bytes> seal(const SecretKey& key, std::span<const uint8_t> plain,
                          std::span<const uint8_t> aad) {
  Bytes out(kIvBytes + plain.size() + kTagBytes);
  randombytes_buf(out.data(), kIvBytes);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), out.data()) !=
          1 ||
      (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(),
                                         static_cast<int>(aad.size())) != 1) ||
      EVP_EncryptUpdate(ctx.get(), out.data() + kIvBytes, &len, plain.data(),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + kIvBytes + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          out.data() + kIvBytes + plain.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

// The plaintext of iv | ciphertext | tag, or nothing when the tag fails.
std::optional<Bytes> open(const SecretKey& key, std::span<const uint8_t> sealed,
                          std::span<const uint8_t> aad) {
  if (sealed.size() < kIvBytes + kTagBytes) return std::nullopt;
  const size_t body = sealed.size() - kIvBytes - kTagBytes;
  Bytes out(body);
  Bytes tag(sealed.end() - kTagBytes, sealed.end());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), sealed.data()) !=
          1 ||
      (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(),
                                         static_cast<int>(aad.size())) != 1) ||
      EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data() + kIvBytes,
                        static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &len) != 1) {
    sodium_memzero(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

// HMAC-SHA-256 keyed with the node's seed over a fixed label.
void wrap_key(const NodeContext& node, SecretKey* out) {
  Seed seed = node.key.seed();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, seed.data(), seed.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const uint8_t*>(kWrapLabel.data()),
                                kWrapLabel.size());
  crypto_auth_hmacsha256_final(&state, out->bytes.data());
  sodium_memzero(seed.data(), seed.size());
  sodium_memzero(&state, sizeof state);
}

RpcError not_a_member() {
  return RpcError{kContentNotFound, "Space key not found: this node is not a member of the space"};
}

// The space key the node holds for `id`, or nothing.
std::optional<RpcError> load_space_key(const NodeContext& node, const SpaceId& id, SecretKey* out) {
  const auto sealed = node.store.read([&](Db& db) -> std::optional<Bytes> {
    auto q = db.query("SELECT sealed_key FROM node_space_keys WHERE space_id = ?;");
    q.bind(1, id);
    if (!q.step()) return std::nullopt;
    return q.blob(0);
  });
  if (!sealed) return not_a_member();
  SecretKey wrap;
  wrap_key(node, &wrap);
  auto key = open(wrap, *sealed, id);
  if (!key || key->size() != kKeyBytes) {
    return RpcError{kInternalError, "Internal error: a stored space key cannot be opened"};
  }
  std::copy(key->begin(), key->end(), out->bytes.begin());
  sodium_memzero(key->data(), key->size());
  return std::nullopt;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::span<const uint8_t> s) {
  static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = s[i];
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xe0) == 0xc0) {
      n = 1, cp = c & 0x1fu;
    } else if ((c & 0xf0) == 0xe0) {
      n = 2, cp = c & 0x0fu;
    } else if ((c & 0xf8) == 0xf0) {
      n = 3, cp = c & 0x07u;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) return false;
      cp = cp << 6 | (s[i + k] & 0x3fu);
    }
    if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n + 1;
  }
  return true;
}

Outcome encrypt_private_content(const CallContext& c, const Json& p) {
  SpaceId id;
  std::string content;
  if (auto e = read_space_id(p, "space_id", &id)) return Outcome::fail(*e);
  if (auto e = read_text(p, "content", &content)) return Outcome::fail(*e);
  SecretKey key;
  if (auto e = load_space_key(c.node, id, &key)) return Outcome::fail(*e);
  auto sealed = seal(key, as_bytes(content), {});
  if (!sealed) return Outcome::fail(kInternalError, "Internal error: encryption failed");
  OrderedJson r;
  r["content"] = std::string(kPrivatePrefix) + base64_encode(*sealed) + "]";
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
  if (!text.starts_with(kPrivatePrefix)) {
    if (const size_t sep = text.find("\n\n"); sep != std::string_view::npos) {
      text.remove_prefix(sep + 2);
    }
  }
  const size_t end = text.find(']');
  if (!text.starts_with(kPrivatePrefix) || end == std::string_view::npos) {
    return Outcome::fail(invalid_params("content must be a \"[PRIVATE:v1:\" envelope"));
  }
  const auto sealed =
      base64_decode(text.substr(kPrivatePrefix.size(), end - kPrivatePrefix.size()));
  if (!sealed || sealed->size() < kIvBytes + kTagBytes) {
    return Outcome::fail(invalid_params("content: the envelope is damaged"));
  }
  SecretKey key;
  if (auto e = load_space_key(c.node, id, &key)) return Outcome::fail(*e);
  auto plain = open(key, *sealed, {});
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
  auto raw = from_hex_exact(key_hex, kKeyBytes);
  sodium_memzero(key_hex.data(), key_hex.size());
  if (!raw) return Outcome::fail(invalid_params("key must be 64 hex digits"));
  SecretKey key;
  std::copy(raw->begin(), raw->end(), key.bytes.begin());
  sodium_memzero(raw->data(), raw->size());
  SecretKey wrap;
  wrap_key(c.node, &wrap);
  auto sealed = seal(wrap, key.bytes, id);
  if (!sealed) return Outcome::fail(kInternalError, "Internal error: sealing failed");
  const int64_t now = c.node.clock.now_seconds();
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        db.query(
              "INSERT INTO node_space_keys (space_id, sealed_key, created_at) VALUES (?, ?, ?)"
              " ON CONFLICT (space_id) DO UPDATE SET sealed_key = excluded.sealed_key;")
            .bind(1, id)
            .bind_blob(2, *sealed)
            .bind(3, now)
            .run();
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
  table["encrypt_private_content"] = {Access::kNodeIdentity, false, encrypt_private_content};
  table["decrypt_private_content"] = {Access::kNodeIdentity, false, decrypt_private_content};
}

void register_regtest_private_content_methods(MethodTable& table) {
  table["regtest_add_space_key"] = {Access::kNodeIdentity, true, regtest_add_space_key};
}

}  // namespace devnode::rpc
