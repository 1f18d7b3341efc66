/*
 * Builds the state that commands and background tasks share, and reads two node settings out of
 * it. create() gives each shared field a fresh object, but keeps a pending deep link the caller
 * passes in. The two readers wait for the node manager's lock and return copies, so callers use
 * the result without holding it.
 */
#include "app_state.h"

namespace lanternhub {

AppState AppState::create(std::filesystem::path exe_path, std::filesystem::path base_dir,
                          std::filesystem::path settings_path, std::string network,
                          SharedPendingDeepLink pending_deep_link) {
  AppState s;
  // Comes before the moves below because it still needs both paths intact.
  s.node_manager = std::make_shared<AsyncShared<NodeManager>>(
      NodeManager::for_network(exe_path, base_dir, std::move(network)));
  s.exe_path = std::move(exe_path);
  s.base_dir = std::move(base_dir);
  s.settings_path = std::move(settings_path);
  s.rpc_auth = std::make_shared<AsyncShared<std::optional<std::string>>>(std::nullopt);
  // A null handle is replaced, so the field is never null.
  s.pending_deep_link =
      pending_deep_link ? std::move(pending_deep_link) : std::make_shared<PendingDeepLink>();
  s.running_apps = std::make_shared<RunningApps>();
  s.resize_save_suppressed = std::make_shared<std::atomic<bool>>(false);
  s.settings_updates = std::make_shared<SettingsUpdates>();
  s.client_log_order = std::make_shared<ClientLogOrder>();
  return s;
}

webframe::Task<std::filesystem::path> current_data_dir(const AppState& state) {
  auto node = co_await state.node_manager->lock();
  co_return node->data_dir;
}

webframe::Task<std::string> current_network(const AppState& state) {
  auto node = co_await state.node_manager->lock();
  co_return node->network;
}

}  // namespace lanternhub
