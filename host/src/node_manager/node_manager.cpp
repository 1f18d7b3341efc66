#include "node_manager/node_manager.h"

#include <chrono>
#include <utility>

#include "node_manager/network_table.h"

namespace lanternhub {

NodeManager NodeManager::for_network(std::filesystem::path exe_path, std::filesystem::path base_dir,
                                     std::string network) {
  NodeManager m;
  m.data_dir = data_dir_for_network(base_dir, network);
  m.rpc_port = rpc_port_for_network(network);
  m.exe_path = std::move(exe_path);
  m.base_dir = std::move(base_dir);
  m.network = std::move(network);
  return m;
}

webframe::Task<void> stop_node_on_exit(SharedNodeManager node_manager) {
  auto node = co_await node_manager->lock();
  if (!node->child) co_return;
  webframe::ChildProcess child = std::move(*node->child);
  node->child.reset();
  co_await webframe::run_blocking([&child] {
    if (child.terminate().ok()) {
      auto ended = child.wait_for(std::chrono::seconds(5));
      if (!ended.ok() || !ended->has_value()) {
        (void)child.kill();
        (void)child.wait();
      }
    }
    return 0;
  });
}

}  // namespace lanternhub
