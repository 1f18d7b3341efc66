/*
 * Serves an icon's bytes and content type for a path the page asks for. The path is never opened
 * as given: it is only compared with the paths that a fresh scan by installed_apps and
 * listed_icon_path yields. A match is then resolved, checked for place and kind, and read from its
 * resolved location.
 */
#include "supervisor/app_icons.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "supervisor/app_catalogue.h"
#include "webframe/files.h"
#include "webframe/paths.h"

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;

namespace {

// Whether `inner` is `outer` or lies below it; both canonical.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  // Compares whole path components, so /apps/forum2 does not count as below /apps/forum.
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return o == outer.end();
}

}  // namespace

std::string_view icon_content_type(const fs::path& file) {
  std::string ext = file.extension().string();
  // Takes unsigned char because tolower is undefined for negative values.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".webp") return "image/webp";
  if (ext == ".gif") return "image/gif";
  if (ext == ".ico") return "image/x-icon";
  return {};
}

Result<IconFile> read_listed_icon(const Result<fs::path>& apps, std::string_view path) {
  if (!apps) return make_error(apps.error());
  for (const InstalledApp& app : installed_apps(apps)) {
    const auto icon = listed_icon_path(app);
    // Exact text only, so "forum//icon.svg" does not match. The first match decides: a later
    // failure returns its error without trying other apps.
    if (!icon || webframe::path_text(*icon) != path) continue;

    std::error_code ec;
    const fs::path real = fs::canonical(*icon, ec);
    if (ec) return make_error("icon cannot be resolved: " + ec.message());
    const fs::path real_folder = fs::canonical(app.folder, ec);
    if (ec) return make_error("app folder cannot be resolved: " + ec.message());
    const fs::path real_apps = fs::canonical(*apps, ec);
    if (ec) return make_error("apps folder cannot be resolved: " + ec.message());
    // The second test refuses an app folder that is itself a link out of the apps folder; the last
    // refuses an icon such as ".".
    if (!lies_within(real, real_folder) || !lies_within(real, real_apps) || real == real_folder)
      return make_error("icon lies outside its app's folder");
    if (!fs::is_regular_file(real, ec)) return make_error("icon is not a file");
    // Judged by the resolved name, so a link's own extension does not count.
    const std::string_view type = icon_content_type(real);
    if (type.empty()) return make_error("icon is not of an image type");
    auto bytes = webframe::read_file_bytes(real);
    if (!bytes) return std::move(bytes).take_error();
    return IconFile{std::move(*bytes), std::string(type)};
  }
  return make_error("not the icon of an installed app");
}

}  // namespace lanternhub
