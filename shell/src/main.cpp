// framelet: the web-view shell that shows one embedded web client in one
// window. Every build runs this same entry, compiled once; they differ in
// the asset table linked in.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "browser_storage.h"
#include "command_handler.h"
#include "data_folder_lock.h"
#include "shell_commands.h"
#include "shell_context.h"
#include "startup_options.h"
#include "webframe/app.h"
#include "webframe/paths.h"
#include "webframe/plugins.h"
#include "window_geom.h"

// The asset table of the build this entry is linked into.
extern const webframe::AssetTableData kFrameletAssets;

namespace {

using namespace framelet;

// The running app, for the window-event hook, which is handed only the
// window; set by the setup hook before the event loop starts.
struct AppSlot {
  webframe::AppHandle app;
};

framelet::StartupInputs startup_inputs(int argc, char** argv) {
  StartupInputs in;
  for (int i = 0; i < argc; ++i) in.args.emplace_back(argv[i] ? argv[i] : "");
  if (auto r = webframe::roaming_dir()) in.roaming = *r;
  if (auto e = webframe::executable_path()) in.executable = *e;
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = resolve_startup(startup_inputs(argc, argv));
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return 2;
  }
  if (auto commands = check_commands(); !commands) {
    std::fprintf(stderr, "framelet: %s\n", commands.error().c_str());
    return 101;
  }
  const AppState state(options->data_dir, options->app_id);
  const BrowserStorage storage(options->korvalent_dir);

  // Held until the process ends: no other shell opens this folder meanwhile.
  auto data_folder = DataFolderLock::acquire(options->korvalent_dir / "webview", options->app_id);
  if (!data_folder) {
    std::fprintf(stderr, "framelet: no website-data folder: %s\n", data_folder.error().c_str());
    return 1;
  }

  // Held until the process ends: a host started after this shell finds it
  // by this lock and brings it forward instead of starting a second one.
  const webframe::FileLock app_lock = hold_app_lock(options->data_dir, options->app_id);

  const std::filesystem::path restore_file = options->window_geom_file;
  auto saver = std::make_shared<GeomSaver>(options->window_geom_file);
  auto slot = std::make_shared<AppSlot>();

  webframe::Builder builder(argc, argv);
  builder.plugin(std::make_unique<webframe::ShellPlugin>())
      .manage(state)
      .manage(storage)
      .website_data_dir(data_folder->folder())
      .invoke_handler([state, storage](webframe::Invocation& call) {
        return handle_command(call, state, storage);
      })
      .setup([restore_file, slot](webframe::AppHandle app) -> webframe::Result<void> {
        slot->app = app;
        if (auto window = app.get_window("main")) restore_window_geom(*window, restore_file);
        return webframe::ok();
      })
      .on_window_event([saver, slot](webframe::Window& window, const webframe::WindowEvent& event) {
        if (!std::holds_alternative<webframe::WindowMoved>(event) &&
            !std::holds_alternative<webframe::WindowResized>(event)) {
          return;
        }
        auto geom = geometry_to_save(window);
        if (!geom) return;
        if (slot->app.valid()) {
          saver->save_later(slot->app.runtime(), *geom);
        } else {
          saver->save_numbered(saver->next_sequence(), *geom);
        }
      });

  auto context = webframe::build_context_on_large_stack(
      [] { return build_shell_context(webframe::AssetTable(&kFrameletAssets)); });
  if (!context) {
    std::fprintf(stderr, "framelet: %s\n", context.error().c_str());
    return 101;
  }
  auto code = builder.run(std::move(context.value()));
  if (!code) {
    std::fprintf(stderr, "error while running framelet: %s\n", code.error().c_str());
    return 101;
  }
  return *code;
}
