// Keys of the private and direct-message spaces the node belongs to. Each
// is kept sealed (AES-256-GCM) under a key derived from the node identity's
// seed and bound to its space id, so that a copy of qn.sqlite alone does
// not give them away.
#pragma once

#include <cstdint>

#include "aes_gcm.h"
#include "db.h"
#include "verify/address.h"
#include "verify/signature.h"

namespace devnode::ledger {

// Stores or replaces this node identity's key for `space`; other
// identities' keys for it stay. False when sealing fails.
bool put_space_key(Db& db, const KeyPair& node_key, const SpaceId& space, const SecretKey& key,
                   int64_t now_seconds);

enum class SpaceKeyRead {
  kFound,
  kMissing,     // the node holds no key for the space
  kUnreadable,  // a stored key does not open under this node's identity
};
SpaceKeyRead find_space_key(Db& db, const KeyPair& node_key, const SpaceId& space, SecretKey* out);

}  // namespace devnode::ledger
