// The chain tip and the memory of accepted signatures. On this stand-in
// every accepted action goes straight into a block of its own, so nothing
// stays pending and a replayed signature can be refused for good.
#pragma once

#include <cstdint>
#include <optional>

#include "db.h"
#include "verify/signature.h"

namespace devnode::ledger {

struct ChainTip {
  int64_t height = 0;
  std::optional<int64_t> last_block_time;  // seconds
};

ChainTip chain_tip(Db& db);

// Seals the accepted action into a new block; returns the new tip.
ChainTip append_block(Db& db, int64_t now_seconds);

// False when the signature was accepted before.
bool remember_signature(Db& db, const Signature& signature, int64_t now_seconds);

}  // namespace devnode::ledger
