// The apps installed beside the host: one folder per app under `apps` in the
// resource folder, each with its manifest `app.json`. Read afresh on every
// use; nothing is kept in memory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/json.h"
#include "webframe/result.h"

namespace lanternhub {

inline constexpr std::string_view kManifestFileName = "app.json";

struct AppManifest {
  std::string id;
  std::string name;
  std::optional<std::string> icon;  // relative to the app's folder
  std::string exec;                 // relative to the app's folder
  std::optional<std::string> version;
  std::optional<std::string> deeplink;
  bool single_instance = true;

  bool operator==(const AppManifest&) const = default;
};

// <resource dir>/apps, or "Failed to get resource directory: " + cause.
webframe::Result<std::filesystem::path> apps_dir(
    const webframe::Result<std::filesystem::path>& resource_dir);

// The manifest's text to the record, or the reader's description of the
// first fault with its line and column.
webframe::Result<AppManifest> parse_app_manifest(std::string_view text);

// One app folder with a manifest that reads: the folder as the apps folder
// joined with the entry's name, links not resolved.
struct InstalledApp {
  std::filesystem::path folder;
  AppManifest manifest;
};

// Every app folder under `apps` whose manifest reads, in listing order.
// Faults drop the app, or empty the list.
std::vector<InstalledApp> installed_apps(const webframe::Result<std::filesystem::path>& apps);

// The path an app's icon has in list_apps: its folder joined with the
// manifest's `icon`, when something exists there.
std::optional<std::filesystem::path> listed_icon_path(const InstalledApp& app);

// Every readable app under `apps` as {id, name, icon, version}, sorted by the
// names' bytes (stably). Faults drop the app, or empty the list; never fails.
webframe::OrderedJson list_apps(const webframe::Result<std::filesystem::path>& apps);

}  // namespace lanternhub
