#include "host_paths.h"

#include "node_manager/network_table.h"

namespace lanternhub {

webframe::Result<HostPaths> resolve_host_paths(
    const webframe::Result<std::filesystem::path>& resource_dir,
    const webframe::Result<std::filesystem::path>& roaming_dir) {
  if (!resource_dir) {
    return webframe::make_error("Failed to get resource directory: " + resource_dir.error() +
                                ". Please reinstall the application.");
  }
  if (!roaming_dir) {
    return webframe::make_error(
        "Failed to get config directory. Please ensure your system has a valid config "
        "directory.");
  }
  HostPaths p;
  p.exe_path = *resource_dir / "binaries" / "qn";
  p.base_dir = *roaming_dir / "korvalent";
  p.settings_path = *roaming_dir / "lanternhub" / "settings.json";
  p.webview_dir = *roaming_dir / "lanternhub" / "webview";
  return p;
}

std::string startup_network(const DesktopSettings& settings) {
  if (settings.network && is_known_network(*settings.network)) return *settings.network;
  return std::string(kDefaultNetwork);
}

}  // namespace lanternhub
