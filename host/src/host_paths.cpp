/*
 * Works out where the host keeps its files, which network it starts on and which links it was
 * started with. resolve_host_paths comes first, since deep_link_channel needs the settings path it
 * returns. The other two stand alone: startup_network takes the loaded settings, scheme_links the
 * raw command line.
 */
#include "host_paths.h"

#include <cctype>

#include "node_manager/network_table.h"
#include "webframe/link_handover.h"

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

std::string deep_link_channel(const HostPaths& paths) {
  // The folder that holds settings.json goes into the channel, so hosts with different roaming
  // folders ask for different ones.
  return webframe::link_channel("lanternhub", paths.settings_path.parent_path());
}

std::vector<std::string> scheme_links(int argc, char** argv) {
  constexpr std::string_view kScheme = "korvalent:";
  std::vector<std::string> links;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    // Skips a bare "korvalent:" and keeps arg[k] below in range. Case is ignored in the scheme,
    // yet the link is returned as typed.
    if (arg.size() <= kScheme.size()) continue;
    bool same = true;
    for (size_t k = 0; k < kScheme.size() && same; ++k) {
      same = std::tolower(static_cast<unsigned char>(arg[k])) == kScheme[k];
    }
    if (same) links.emplace_back(arg);
  }
  return links;
}

}  // namespace lanternhub
