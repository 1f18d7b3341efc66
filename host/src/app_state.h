// The host's managed state: created once by start-up and read by every
// command and background task. Shared fields are reference-counted handles
// that tasks outliving a call keep their own copy of.
//
// Lock order: `node_manager` before `rpc_auth`; nothing takes `node_manager`
// while it holds `rpc_auth`.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "async_shared.h"
#include "client_log.h"
#include "deep_link.h"
#include "node_manager/node_manager.h"
#include "settings.h"
#include "webframe/process.h"
#include "webframe/runtime.h"

namespace lanternhub {

// For each app id, the process last started for it.
struct RunningApps {
  std::mutex mutex;
  std::map<std::string, webframe::ChildProcess> by_id;
};

struct AppState {
  std::filesystem::path exe_path;       // <resource dir>/binaries/qn
  std::filesystem::path base_dir;       // <roaming>/korvalent
  std::filesystem::path settings_path;  // <roaming>/lanternhub/settings.json
  SharedNodeManager node_manager;
  std::shared_ptr<AsyncShared<std::optional<std::string>>> rpc_auth;
  SharedPendingDeepLink pending_deep_link;
  std::shared_ptr<RunningApps> running_apps;
  std::shared_ptr<std::atomic<bool>> resize_save_suppressed;
  // Serialises the settings file's load-change-save updates.
  std::shared_ptr<SettingsUpdates> settings_updates;
  // Keeps the client log lines in the order the pages sent them.
  std::shared_ptr<ClientLogOrder> client_log_order;

  // A fresh state for `network`, with no node, no credential and no apps.
  static AppState create(std::filesystem::path exe_path, std::filesystem::path base_dir,
                         std::filesystem::path settings_path, std::string network,
                         SharedPendingDeepLink pending_deep_link);
};

// The current network's data folder: copied under the node_manager lock,
// which is released at once.
webframe::Task<std::filesystem::path> current_data_dir(const AppState& state);
webframe::Task<std::string> current_network(const AppState& state);

}  // namespace lanternhub
