/*
 * Turns the command line, the roaming folder and the executable's path into start-up options.
 * resolve_startup looks up its two flags through arg_value and falls back to a default where no
 * value is found. The app id is settled before the geometry path is built, because it becomes that
 * file's name.
 */
#include "startup_options.h"

#include "webframe/paths.h"

namespace framelet {

namespace fs = std::filesystem;

std::optional<std::string> arg_value(const std::vector<std::string>& args, std::string_view flag) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == flag) {
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool is_safe_app_id(std::string_view id) {
  // An empty id passes, as there is no character to refuse; resolve_startup tests for empty before
  // it asks.
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

webframe::Result<StartupOptions> resolve_startup(const StartupInputs& in) {
  StartupOptions o;
  // Without a roaming folder, the same names resolve against the working folder.
  const fs::path base = in.roaming.value_or(fs::path());

  if (auto dir = arg_value(in.args, "--data-dir")) {
    o.data_dir = fs::path(*dir);
  } else {
    o.data_dir = base / "korvalent-testnet";
  }

  auto id = arg_value(in.args, "--app-id");
  if (id && !id->empty()) {
    if (!is_safe_app_id(*id)) {
      return webframe::make_error(
          "framelet: refusing --app-id \"" + webframe::utf8_lossy(*id) +
          "\": an app id may hold only the letters a-z, the digits 0-9 and \"-\"");
    }
    o.app_id = *id;
  } else if (in.executable && !in.executable->stem().empty()) {
    o.app_id = webframe::path_text(in.executable->stem());
  } else {
    o.app_id = "app";
  }

  // --data-dir has no effect here: the geometry file stays under the base folder.
  o.korvalent_dir = base / "korvalent";
  o.window_geom_file = o.korvalent_dir / "app-windows" / (o.app_id + ".json");
  return o;
}

}  // namespace framelet
