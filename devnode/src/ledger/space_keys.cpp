/*
 * Seals space keys into node_space_keys and opens them again. Both directions derive the same
 * wrapping key from the node's seed on each call, so it is not stored, and both pass the space id
 * to the cipher, so a sealed key moved to another space's row does not open.
 */
#include "ledger/space_keys.h"

#include <sodium.h>

#include <algorithm>
#include <string_view>

namespace devnode::ledger {
namespace {

// Part of the key derivation: changing it makes the rows already stored unreadable.
constexpr std::string_view kWrapLabel = "korvalent-node-space-keys:v1";

// HMAC-SHA-256 keyed with the node's seed over a fixed label.
void wrap_key(const KeyPair& node_key, SecretKey* out) {
  Seed seed = node_key.seed();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, seed.data(), seed.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const uint8_t*>(kWrapLabel.data()),
                                kWrapLabel.size());
  crypto_auth_hmacsha256_final(&state, out->bytes.data());
  sodium_memzero(seed.data(), seed.size());
  sodium_memzero(&state, sizeof state);
}

}  // namespace

bool put_space_key(Db& db, const KeyPair& node_key, const SpaceId& space, const SecretKey& key,
                   int64_t now_seconds) {
  SecretKey wrap;
  wrap_key(node_key, &wrap);
  auto sealed = gcm_seal(wrap, key.bytes, space);
  // Returning before the write leaves an earlier key for the space in place. On a replacement
  // created_at keeps its first value.
  if (!sealed) return false;
  db.query(
        "INSERT INTO node_space_keys (space_id, node, sealed_key, created_at) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (space_id, node) DO UPDATE SET sealed_key = excluded.sealed_key;")
      .bind(1, space)
      .bind(2, node_key.public_key())
      .bind_blob(3, *sealed)
      .bind(4, now_seconds)
      .run();
  return true;
}

SpaceKeyRead find_space_key(Db& db, const KeyPair& node_key, const SpaceId& space, SecretKey* out) {
  // This identity's own row first, then one from before keys named their
  // identity, which opens only for the node that sealed it.
  auto q = db.query(
      "SELECT sealed_key FROM node_space_keys WHERE space_id = ?1 AND (node = ?2 OR node = "
      "zeroblob(32)) ORDER BY node = ?2 DESC;");
  q.bind(1, space).bind(2, node_key.public_key());
  SecretKey wrap;
  wrap_key(node_key, &wrap);
  SpaceKeyRead result = SpaceKeyRead::kMissing;
  while (q.step()) {
    const auto sealed = q.blob(0);
    auto key = gcm_open(wrap, sealed, space);
    if (!key || key->size() != kAesKeyBytes) {
      if (key) sodium_memzero(key->data(), key->size());
      // A row that fails does not end the search: the older row may still open and give kFound.
      // `out` is written on success alone.
      result = SpaceKeyRead::kUnreadable;
      continue;
    }
    std::copy(key->begin(), key->end(), out->bytes.begin());
    sodium_memzero(key->data(), key->size());
    return SpaceKeyRead::kFound;
  }
  return result;
}

}  // namespace devnode::ledger
