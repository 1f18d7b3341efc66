// The host commands of the node's life cycle: start and stop, the RPC
// endpoint and credential, the network switch and the log path. Plain
// functions of the host's state, so tests call them directly.
#pragma once

#include <chrono>
#include <string>

#include "app_state.h"
#include "webframe/result.h"
#include "webframe/runtime.h"

namespace lanternhub {

inline constexpr const char* kNodeExitedText =
    "The node process exited before it finished starting - check node.log";
inline constexpr const char* kCookieMissingText = "Cookie file not found - node may not be running";

// Deletes a leftover data_dir/.cookie unless a node holds the folder's
// `.lock`: a node of another host keeps its credential. Failures ignored.
void remove_stale_cookie(const std::filesystem::path& data_dir);

webframe::Task<webframe::Result<void>> start_node(AppState& state, std::string password,
                                                  webframe::Runtime& runtime);
webframe::Task<void> stop_node(AppState& state);

webframe::Task<std::string> get_rpc_endpoint(AppState& state);

// How get_rpc_auth waits for `.cookie`: `max_waits` pauses of `interval`,
// with a liveness check of the node before every fourth.
struct CookieWait {
  std::chrono::milliseconds interval{500};
  int max_waits = 240;
};
webframe::Task<webframe::Result<std::string>> get_rpc_auth(AppState& state, CookieWait wait = {});

webframe::Task<std::string> get_network(AppState& state);
// Stops the node, then switches network, port and folder and saves the name.
webframe::Task<webframe::Result<void>> set_network(AppState& state, std::string network);

webframe::Task<std::string> get_log_file_path(AppState& state);

}  // namespace lanternhub
