// How the node was started: its network, ports and the regtest switches.
#pragma once

#include <cstdint>
#include <vector>

#include "network.h"
#include "verify/signature.h"

namespace devnode {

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

}  // namespace devnode
