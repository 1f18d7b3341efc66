// The host's fixed paths and its network at start-up, from the resource
// folder, the roaming folder and the saved settings.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "settings.h"
#include "webframe/result.h"

namespace lanternhub {

struct HostPaths {
  std::filesystem::path exe_path;       // <resource>/binaries/qn
  std::filesystem::path base_dir;       // <roaming>/korvalent
  std::filesystem::path settings_path;  // <roaming>/lanternhub/settings.json
  std::filesystem::path webview_dir;    // <roaming>/lanternhub/webview
};

// Fails with the start-up texts: the resource folder first, then the
// roaming folder.
webframe::Result<HostPaths> resolve_host_paths(
    const webframe::Result<std::filesystem::path>& resource_dir,
    const webframe::Result<std::filesystem::path>& roaming_dir);

// The channel on which the running host takes the links of later starts
// with the same configuration folder.
std::string deep_link_channel(const HostPaths& paths);

// The links of the host's scheme among the command-line arguments.
std::vector<std::string> scheme_links(int argc, char** argv);

// The saved network when it is one of the three names, else "testnet".
std::string startup_network(const DesktopSettings& settings);

}  // namespace lanternhub
