/*
 * Scans the app folders, parses their manifests and builds the JSON list from them. installed_apps
 * gathers the apps through parse_app_manifest, and list_apps shapes and sorts that result, asking
 * listed_icon_path for each icon. A failed apps path travels in as a Result and comes out as an
 * empty list. Nothing is kept between calls, so two calls can differ when the disk changes.
 */
#include "supervisor/app_catalogue.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include "supervisor/json_record.h"
#include "webframe/files.h"
#include "webframe/paths.h"

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::Json;
using webframe::make_error;
using webframe::OrderedJson;
using webframe::Result;

namespace {

// In the record's declaration order.
constexpr std::array<RecordField, 7> kManifestFields = {{
    {"id", FieldType::kString},
    {"name", FieldType::kString},
    {"icon", FieldType::kString, false, true},
    {"exec", FieldType::kString},
    {"version", FieldType::kString, false, true},
    {"deeplink", FieldType::kString, false, true},
    {"singleInstance", FieldType::kBoolean, false, false},
}};

// A JSON null would make get throw, so a null field has to arrive here as an empty optional, just
// like an absent one.
std::optional<std::string> optional_text(const std::optional<Json>& v) {
  if (!v) return std::nullopt;
  return v->get<std::string>();
}

// Keeps the name beside the finished entry, so that sorting compares plain strings without looking
// into the JSON.
struct Listed {
  std::string name;
  OrderedJson entry;
};

}  // namespace

Result<fs::path> apps_dir(const Result<fs::path>& resource_dir) {
  if (!resource_dir) return make_error("Failed to get resource directory: " + resource_dir.error());
  return *resource_dir / "apps";
}

Result<AppManifest> parse_app_manifest(std::string_view text) {
  auto values = read_json_record(text, "AppManifest", kManifestFields);
  if (!values) return std::move(values).take_error();
  const auto& v = *values;
  AppManifest m;
  // The indices follow the order of kManifestFields, so a change there must be matched here.
  // Fields 0, 1 and 3 are required and the reader fails without them, hence no check before the
  // dereference.
  m.id = v[0]->get<std::string>();
  m.name = v[1]->get<std::string>();
  m.icon = optional_text(v[2]);
  m.exec = v[3]->get<std::string>();
  m.version = optional_text(v[4]);
  m.deeplink = optional_text(v[5]);
  // An absent flag leaves the record's default, true.
  if (v[6]) m.single_instance = v[6]->get<bool>();
  return m;
}

std::vector<InstalledApp> installed_apps(const Result<fs::path>& apps) {
  std::vector<InstalledApp> out;
  if (!apps) return out;
  std::error_code ec;
  fs::directory_iterator it(*apps, ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    fs::path folder = *apps / it->path().filename();
    std::error_code type_ec;
    // Follows links, so a linked folder counts and a dangling link is skipped. The separate error
    // code keeps one bad entry from ending the scan.
    if (!fs::is_directory(folder, type_ec)) continue;
    auto text = webframe::read_utf8_file(folder / kManifestFileName);
    if (!text) continue;
    auto manifest = parse_app_manifest(*text);
    if (!manifest) continue;
    out.push_back({std::move(folder), std::move(*manifest)});
  }
  return out;
}

std::optional<fs::path> listed_icon_path(const InstalledApp& app) {
  if (!app.manifest.icon) return std::nullopt;
  // A plain join: ".." stays in the path and an absolute icon replaces the folder, so
  // read_listed_icon checks the real location before reading.
  fs::path icon = app.folder / *app.manifest.icon;
  std::error_code ec;
  // A link is judged by its target, and a folder counts as existing too.
  const auto st = fs::status(icon, ec);
  if (ec || st.type() == fs::file_type::not_found) return std::nullopt;
  return icon;
}

OrderedJson list_apps(const Result<fs::path>& apps) {
  OrderedJson out = OrderedJson::array();
  std::vector<Listed> listed;
  for (const InstalledApp& app : installed_apps(apps)) {
    const AppManifest& manifest = app.manifest;
    OrderedJson entry = OrderedJson::object();
    entry["id"] = manifest.id;
    entry["name"] = manifest.name;
    // Null first, so the key is present, between name and version, even without an icon.
    entry["icon"] = nullptr;
    if (auto icon = listed_icon_path(app)) entry["icon"] = webframe::path_text(*icon);
    entry["version"] = manifest.version ? OrderedJson(*manifest.version) : OrderedJson(nullptr);
    listed.push_back({manifest.name, std::move(entry)});
  }
  // std::string compares as unsigned bytes: upper case before lower case,
  // a prefix before the longer name.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Listed& a, const Listed& b) { return a.name < b.name; });
  for (auto& l : listed) out.push_back(std::move(l.entry));
  return out;
}

}  // namespace lanternhub
