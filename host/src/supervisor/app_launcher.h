// Starting apps: the app's `framelet` build from its folder, told its app id
// and the current network's data folder, at most one process at a time for
// single-instance apps. The host never ends an app's process.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app_state.h"
#include "webframe/result.h"
#include "webframe/runtime.h"

namespace lanternhub {

// 1 to 32 characters, each "a"-"z", "0"-"9" or "-": the only app ids that
// ever name a file or folder.
bool is_valid_app_id(std::string_view id);

// "--app-id" id "--data-dir" folder.
std::vector<std::string> app_args(const std::string& id, const std::filesystem::path& data_dir);

// The lock a running shell holds in its data folder for its app, and the
// file that asks that shell to bring its window forward.
std::filesystem::path app_lock_file(const std::filesystem::path& data_dir, const std::string& id);
std::filesystem::path raise_request_file(const std::filesystem::path& data_dir,
                                         const std::string& id);

// Starts the app in apps/<id>, unless it is single-instance and its last
// process still runs (then nothing happens), or a shell of it that this host
// did not start (before a restart of the host) holds the app's lock in the
// data folder (then that shell is asked to come forward). Errors: the resource folder's,
// "Failed to read app.json for '<id>': " + cause, the manifest reader's, or
// the system's text for a process that cannot be created.
webframe::Task<webframe::Result<void>> spawn_app(
    AppState& state, const webframe::Result<std::filesystem::path>& resource_dir, std::string id);

}  // namespace lanternhub
