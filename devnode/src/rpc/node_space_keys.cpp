#include "rpc/node_space_keys.h"

#include <sodium.h>

#include "aes_gcm.h"
#include "encoding.h"
#include "ledger/space_keys.h"
#include "verify/key_box.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

// Opens a 72-byte box sealed between this identity and `other`.
void add_opened(SpaceKeyRing& ring, const Seed& seed, std::string_view box_hex,
                const PublicKey& other) {
  const auto box = from_hex_exact(box_hex, kKeyBoxBytes);
  if (!box) return;
  auto key = open_from(*box, seed, other);
  if (!key || key->size() != kSpaceKeyBytes) return;
  ring.add(*key);
  sodium_memzero(key->data(), key->size());
}

}  // namespace

SpaceKeyRing::~SpaceKeyRing() {
  for (auto& k : keys_) sodium_memzero(k.data(), k.size());
}

void SpaceKeyRing::add(std::span<const uint8_t> key) {
  if (key.size() != kSpaceKeyBytes) return;
  std::array<uint8_t, 32> k{};
  std::copy(key.begin(), key.end(), k.begin());
  for (const auto& have : keys_) {
    if (sodium_memcmp(have.data(), k.data(), k.size()) == 0) {
      sodium_memzero(k.data(), k.size());
      return;
    }
  }
  keys_.push_back(k);
  sodium_memzero(k.data(), k.size());
}

SpaceKeyRing node_space_keys(Db& db, const NodeContext& node, const SpaceId& space) {
  SpaceKeyRing ring;
  const PublicKey me = node.key.public_key();
  Seed seed = node.key.seed();
  if (static_cast<SpaceClass>(space[0]) == SpaceClass::kPrivate) {
    for (const auto& box : ledger::key_boxes(db, space, me)) {
      add_opened(ring, seed, box.box, box.sharer);
    }
  } else if (static_cast<SpaceClass>(space[0]) == SpaceClass::kDm) {
    // The requester's share and the acceptor's answer seal the same key
    // under the same pair; the answer alone carries it where the request
    // shared an X25519 key only.
    auto q = db.query(
        "SELECT requester, recipient, key_share, accept_key_share FROM dm_requests "
        "WHERE space_id = ?1 AND status != 'declined' AND (requester = ?2 OR recipient = ?2) "
        "ORDER BY status = 'accepted' DESC, created_at DESC;");
    q.bind(1, space).bind(2, me);
    while (q.step()) {
      const PublicKey requester = q.fixed<32>(0), recipient = q.fixed<32>(1);
      const PublicKey& other = requester == me ? recipient : requester;
      add_opened(ring, seed, q.text(2), other);
      if (const auto answer = q.opt_text(3)) add_opened(ring, seed, *answer, other);
    }
  }
  SecretKey stored;
  if (ledger::find_space_key(db, node.key, space, &stored) == ledger::SpaceKeyRead::kFound) {
    ring.add(stored.bytes);
  }
  sodium_memzero(seed.data(), seed.size());
  return ring;
}

std::optional<std::vector<uint8_t>> seal_with_newest(const SpaceKeyRing& ring,
                                                     std::span<const uint8_t> plain) {
  if (ring.empty()) return std::nullopt;
  SecretKey key;
  key.bytes = ring.newest();
  return gcm_seal(key, plain);
}

std::optional<std::vector<uint8_t>> open_with_any(const SpaceKeyRing& ring,
                                                  std::span<const uint8_t> sealed) {
  for (const auto& k : ring.all()) {
    SecretKey key;
    key.bytes = k;
    if (auto plain = gcm_open(key, sealed)) return plain;
  }
  return std::nullopt;
}

namespace {

std::optional<std::string> open_hex(Db& db, const NodeContext& node, const SpaceId& space,
                                    const std::optional<std::string>& sealed_hex) {
  if (!sealed_hex) return std::nullopt;
  const auto sealed = from_hex(*sealed_hex);
  if (!sealed) return std::nullopt;
  const auto ring = node_space_keys(db, node, space);
  auto plain = open_with_any(ring, *sealed);
  if (!plain) return std::nullopt;
  std::string text(plain->begin(), plain->end());
  sodium_memzero(plain->data(), plain->size());
  return text;
}

}  // namespace

std::optional<std::string> open_space_name(Db& db, const NodeContext& node,
                                           const ledger::PrivateSpace& space) {
  return open_hex(db, node, space.id, space.encrypted_name);
}

std::optional<std::string> open_space_description(Db& db, const NodeContext& node,
                                                  const ledger::PrivateSpace& space) {
  return open_hex(db, node, space.id, space.encrypted_description);
}

size_t seal_clear_descriptions(const NodeContext& node) {
  const size_t sealed = node.store.write(
      [&](Db& db) {
        // The clear text must not linger in freed pages of the file.
        db.query("PRAGMA secure_delete = ON;").step();
        size_t sealed = 0;
        for (const auto& space : ledger::spaces_with_clear_description(db)) {
          const auto ring = node_space_keys(db, node, space.id);
          const auto box = seal_with_newest(ring, as_bytes(*space.clear_description));
          if (!box) continue;  // another identity's space: its node seals it
          ledger::seal_clear_description(db, space.id, to_hex(*box));
          ++sealed;
        }
        return sealed;
      },
      [](size_t) { return true; });
  if (sealed > 0) {
    // The rewrite went to the write-ahead log; until a checkpoint the main
    // file keeps the pages that held the clear text, and the log keeps them
    // too where an earlier write left them there. Moving the log into the
    // file and truncating it leaves the clear text in neither.
    node.store.read([](Db& db) { return db.query("PRAGMA wal_checkpoint(TRUNCATE);").step(); });
  }
  return sealed;
}

}  // namespace devnode::rpc
