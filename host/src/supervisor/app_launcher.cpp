#include "supervisor/app_launcher.h"

#include "supervisor/app_catalogue.h"
#include "webframe/files.h"

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;
using webframe::Task;

bool is_valid_app_id(std::string_view id) {
  if (id.empty() || id.size() > 32) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::vector<std::string> app_args(const std::string& id, const fs::path& data_dir) {
  return {"--app-id", id, "--data-dir", data_dir.string()};
}

fs::path app_lock_file(const fs::path& data_dir, const std::string& id) {
  return data_dir / (".app_" + id + ".lock");
}

fs::path raise_request_file(const fs::path& data_dir, const std::string& id) {
  return data_dir / (".raise_" + id);
}

namespace {

// A shell of the app runs on the folder: its lock is taken. Looking takes a
// free lock for an instant, which a shell starting meanwhile waits out.
bool shell_running(const fs::path& data_dir, const std::string& id) {
  auto lock = webframe::FileLock::try_acquire(app_lock_file(data_dir, id),
                                              webframe::FileLock::Open::kExisting);
  return lock && lock->state() == webframe::FileLock::State::kBusy;
}

// Steps that run under one hold of the running-app map, so that two
// overlapping launches of a single-instance app start one process.
Result<void> start_process(RunningApps& apps, const AppManifest& manifest, const fs::path& program,
                           const fs::path& data_dir) {
  webframe::SpawnOptions options;
  options.program = program;
  options.args = app_args(manifest.id, data_dir);
  options.drop_env = {"KORVALENT_PASSWORD"};
  options.new_session = true;
  // Apps outlive the host; a released handle only has its process reaped.
  options.kill_on_release = false;

  std::lock_guard lock(apps.mutex);
  if (manifest.single_instance) {
    auto it = apps.by_id.find(manifest.id);
    if (it != apps.by_id.end()) {
      auto state = it->second.try_wait();
      if (!state || !state->has_value()) return webframe::ok();  // still running, or unknown
      apps.by_id.erase(it);
    }
    // Started before this host: brought forward, as a route would bring it.
    if (shell_running(data_dir, manifest.id)) {
      return webframe::write_file_whole(raise_request_file(data_dir, manifest.id), "raise\n",
                                        webframe::Durability::kCheap);
    }
  }
  auto child = webframe::ChildProcess::spawn(options);
  if (!child) return std::move(child).take_error();
  apps.by_id.insert_or_assign(manifest.id, std::move(*child));
  return webframe::ok();
}

}  // namespace

Task<Result<void>> spawn_app(AppState& state, const Result<fs::path>& resource_dir,
                             std::string id) {
  auto apps = apps_dir(resource_dir);
  if (!apps) co_return std::move(apps).take_error();
  const std::string read_error = "Failed to read app.json for '" + id + "': ";
  // Ids from outside never leave the apps folder.
  if (!is_valid_app_id(id)) co_return make_error(read_error + "not a valid app id");
  const fs::path folder = *apps / id;

  auto read = [&folder] { return webframe::read_utf8_file(folder / kManifestFileName); };
  auto text = co_await webframe::run_blocking(std::move(read));
  if (!text) co_return make_error(read_error + text.error());
  auto manifest = parse_app_manifest(*text);
  if (!manifest) co_return std::move(manifest).take_error();
  const fs::path program = folder / manifest->exec;

  const fs::path data_dir = co_await current_data_dir(state);

  RunningApps& running = *state.running_apps;
  auto start = [&running, &manifest, &program, &data_dir] {
    return start_process(running, *manifest, program, data_dir);
  };
  auto started = co_await webframe::run_blocking(std::move(start));
  co_return started;
}

}  // namespace lanternhub
