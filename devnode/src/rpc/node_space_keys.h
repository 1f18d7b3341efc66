// The space keys the node's own identity holds, found through the normal
// flows: the key boxes it was handed as a member of a private space (at
// creation, by an accepted invitation or code, at every rotation), the key
// shares of the direct-message requests it is a party to, and keys stored
// for it directly. Each opens only with this identity's X25519 secret, so
// two nodes over one store each read their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db.h"
#include "ledger/private_spaces.h"
#include "node_context.h"

namespace devnode::rpc {

// Keys newest first; wiped when the ring goes.
class SpaceKeyRing {
 public:
  SpaceKeyRing() = default;
  SpaceKeyRing(const SpaceKeyRing&) = delete;
  SpaceKeyRing& operator=(const SpaceKeyRing&) = delete;
  SpaceKeyRing(SpaceKeyRing&&) = default;
  SpaceKeyRing& operator=(SpaceKeyRing&&) = default;
  ~SpaceKeyRing();
  bool empty() const { return keys_.empty(); }
  const std::array<uint8_t, 32>& newest() const { return keys_.front(); }
  const std::vector<std::array<uint8_t, 32>>& all() const { return keys_; }
  void add(std::span<const uint8_t> key);

 private:
  std::vector<std::array<uint8_t, 32>> keys_;
};

SpaceKeyRing node_space_keys(Db& db, const NodeContext& node, const SpaceId& space);

// AES-256-GCM iv | ciphertext | tag under the newest key; nothing without one.
std::optional<std::vector<uint8_t>> seal_with_newest(const SpaceKeyRing& ring,
                                                     std::span<const uint8_t> plain);
// Tries every key of the ring; nothing when none opens it.
std::optional<std::vector<uint8_t>> open_with_any(const SpaceKeyRing& ring,
                                                  std::span<const uint8_t> sealed);

// The name of a private space this node can open (null otherwise).
std::optional<std::string> open_space_name(Db& db, const NodeContext& node,
                                           const ledger::PrivateSpace& space);
// Its description, likewise.
std::optional<std::string> open_space_description(Db& db, const NodeContext& node,
                                                  const ledger::PrivateSpace& space);

// Seals under the space key every description that an older store kept in
// the clear, for the spaces whose key this node holds; the count sealed.
size_t seal_clear_descriptions(const NodeContext& node);

}  // namespace devnode::rpc
