// The bodies of the shell's four commands, as plain functions of the state
// and the files in the data folder. The web-view side only carries calls in
// and answers out.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app_state.h"
#include "webframe/files.h"
#include "webframe/json.h"
#include "webframe/result.h"
#include "webframe/window.h"

namespace framelet {

inline constexpr const char* kRpcAddrMissing = "node not running: .rpc_addr missing";
inline constexpr const char* kCookieMissing = "node not running: .cookie missing";

struct NodeRpc {
  std::string endpoint;  // "http://" + the trimmed address
  std::string cookie;    // trimmed
};

// Reads `.rpc_addr`, then `.cookie`, in `data_dir`.
webframe::Result<NodeRpc> read_node_rpc(const std::filesystem::path& data_dir);

// {endpoint, auth, nodeAddress, nodeDisplayName}, in that order.
webframe::Result<webframe::OrderedJson> get_rpc_config(const AppState& state);

// The exact bytes of `.nav_request`: {"app":...,"path":...}, no white space.
std::string nav_request_text(const std::string& app, const std::string& path);

// Replaces `.nav_request` in the data folder; the error is the system's text.
webframe::Result<void> request_navigate(const AppState& state, const std::string& app,
                                        const std::string& path);

// Collects this app's route file: the trimmed path, or nothing.
std::optional<std::string> poll_route(const AppState& state);

// The lock a running shell holds in its data folder for its app, by which a
// host that did not start it (one started again since) finds it, and the
// file by which that host asks it to come forward.
std::filesystem::path app_lock_file(const std::filesystem::path& data_dir,
                                    const std::string& app_id);
std::filesystem::path raise_request_file(const std::filesystem::path& data_dir,
                                         const std::string& app_id);
// Takes the app's lock for the life of the returned object (nothing held
// when another shell of the app has the folder, or the file cannot be made).
webframe::FileLock hold_app_lock(const std::filesystem::path& data_dir, const std::string& app_id);
// Takes this app's raise request: true when one was waiting.
bool take_raise_request(const AppState& state);

// Restores, shows and focuses the window; every failure is ignored.
void focus_self(webframe::Window& window);

// Whether a link the client frame handed over may leave the shell: an
// absolute http or https URL with a host, and nothing a handler could read
// as more than one argument (no white space or control characters).
bool is_openable_web_url(std::string_view url);

// Opens a link of the client frame with the desktop's handler through
// `open`; anything but an http or https URL is refused before it is handed on.
webframe::Result<void> open_external_url(
    const std::string& url, const std::function<webframe::Result<void>(const std::string&)>& open);

}  // namespace framelet
