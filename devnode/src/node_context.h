// What every RPC method may use: the node's settings, its identity, its
// store, its event hub and its clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clock.h"
#include "events.h"
#include "network.h"
#include "store.h"
#include "verify/signature.h"

namespace devnode {

inline constexpr std::string_view kNodeVersion = "0.1.0";

struct NodeSettings {
  Network network = Network::kRegtest;
  uint16_t rpc_port = 0;
  uint16_t p2p_port = 0;
  int64_t started_at_ms = 0;
  // Test switches (regtest only; off unless given).
  bool regtest_methods = false;    // regtest_emit_event
  uint8_t min_pow_difficulty = 0;  // floor for action proofs on regtest
  bool auto_sponsor = false;       // every key counts as sponsored
  std::vector<PublicKey> genesis;  // keys that count as sponsored roots
};

struct NodeContext {
  NodeSettings settings;
  const KeyPair& key;
  Store& store;
  EventHub& events;
  const Clock& clock;
};

}  // namespace devnode
