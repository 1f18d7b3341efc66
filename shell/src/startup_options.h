// What the shell takes from its command line and environment at start-up:
// the data folder, the app id and the window-geometry file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/result.h"

namespace framelet {

// The argument after the first one (past the program name) that equals
// `flag` exactly; nothing when the flag is absent or is the last argument.
std::optional<std::string> arg_value(const std::vector<std::string>& args, std::string_view flag);

// True when `id` is made only of "a"-"z", "0"-"9" and "-" (it names files).
bool is_safe_app_id(std::string_view id);

// What the outside world supplies; each part may be missing.
struct StartupInputs {
  std::vector<std::string> args;                    // with the program name first
  std::optional<std::filesystem::path> roaming;     // the roaming folder, if known
  std::optional<std::filesystem::path> executable;  // this program's path, if known
};

struct StartupOptions {
  std::filesystem::path data_dir;
  std::string app_id;
  std::filesystem::path korvalent_dir;  // <roaming>/korvalent
  std::filesystem::path window_geom_file;
};

// Applies the defaults. Fails only for an "--app-id" value outside the safe
// characters, with the text to print.
webframe::Result<StartupOptions> resolve_startup(const StartupInputs& in);

}  // namespace framelet
