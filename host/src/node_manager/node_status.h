// The node status the desktop UI polls: whether the host holds a node, its
// RPC port and network, and the peer count the node itself reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app_state.h"
#include "webframe/json.h"
#include "webframe/runtime.h"

namespace lanternhub {

// The whole exchange with the node: connecting, sending, the whole answer.
inline constexpr std::chrono::milliseconds kNodeStatusLimit{5000};

struct NodeStatus {
  bool running = false;
  uint16_t rpc_port = 0;
  uint64_t peer_count = 0;
  std::string network;

  // {running, rpc_port, peer_count, network}, in that order.
  webframe::OrderedJson to_json() const;
  bool operator==(const NodeStatus&) const = default;
};

// The number of elements of get_peers' "result" array, whatever the HTTP
// status; 0 when anything fails or `limit` runs out. One connection, made
// and closed here.
webframe::Task<uint64_t> query_peer_count(uint16_t port, std::string credential,
                                          std::chrono::milliseconds limit);

// Holds the node_manager lock through the exchange, so status queries queue.
// Never fails. Reads `.cookie` afresh; the cached credential is not used.
webframe::Task<NodeStatus> get_node_status(AppState& state,
                                           std::chrono::milliseconds limit = kNodeStatusLimit);

}  // namespace lanternhub
