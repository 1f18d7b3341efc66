// The record that owns the node process and the paths, network and RPC port
// every node-related operation reads. Start-up fills it in; the node's life
// cycle (start, stop, status) builds on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "async_shared.h"
#include "webframe/process.h"
#include "webframe/runtime.h"

namespace lanternhub {

struct NodeManager {
  std::optional<webframe::ChildProcess> child;
  std::filesystem::path exe_path;
  std::filesystem::path base_dir;
  std::filesystem::path data_dir;
  std::string network;
  uint16_t rpc_port = 0;

  // No child; data folder and RPC port derived from the network.
  static NodeManager for_network(std::filesystem::path exe_path, std::filesystem::path base_dir,
                                 std::string network);
};

using SharedNodeManager = std::shared_ptr<AsyncShared<NodeManager>>;

// Ends the node when the host's window goes away: SIGTERM, at most 5 s for it
// to end, then SIGKILL. Never fails; afterwards `child` is absent.
webframe::Task<void> stop_node_on_exit(SharedNodeManager node_manager);

}  // namespace lanternhub
