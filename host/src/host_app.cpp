/*
 * Connects the web frame's callbacks to the host's commands, shared state and node shutdown.
 * setup_app builds an AppState, hands it to the app and then fills the HostHandle; until that is
 * done, window events and the exit step return without acting. Page calls enter through
 * handle_invoke, which runs a command in place or spawns it as a task, and both routes answer
 * through send. The app handle is copied into closures and tasks, so they do not depend on the
 * call that made them.
 */
#include "host_app.h"

#include <cstdio>
#include <cstdlib>
#include <future>

#include "app_state.h"
#include "commands.h"
#include "deep_link.h"
#include "host_paths.h"
#include "nav/nav_broker.h"
#include "settings.h"
#include "supervisor/app_catalogue.h"
#include "supervisor/app_icons.h"
#include "webframe/paths.h"
#include "webframe/plugins.h"
#include "webframe/screen.h"
#include "window_size.h"

namespace lanternhub {

using webframe::AppHandle;
using webframe::Json;
using webframe::Result;
using webframe::Task;

namespace {

// A broken invariant: the host does not try to recover.
[[noreturn]] void internal_fault(const char* what) {
  std::fprintf(stderr, "internal error: %s\n", what);
  // std::abort runs no destructors and need not flush streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

// Lets a command that runs as a task do work on the UI thread. Awaiting run also waits for
// call_on_ui to complete.
class AppUiThread : public UiThread {
 public:
  explicit AppUiThread(AppHandle app) : app_(std::move(app)) {}
  Task<void> run(std::function<void()> fn) override { co_await app_.call_on_ui(std::move(fn)); }

 private:
  AppHandle app_;
};

// Leaves two fields for the callers: handle_invoke takes log_turn, and run_command_task sets ui,
// so a command run in place gets no ui from here.
CommandEnv command_env(const webframe::Invocation& call) {
  CommandEnv env;
  // Null until setup_app has managed the state, which is why handle_invoke tests it before taking
  // a log turn.
  env.state = call.app.try_state<AppState>();
  env.window = call.window;
  env.runtime = &call.app.runtime();
  env.resource_dir = [app = call.app] { return app.resource_dir(); };
  env.open_url = [app = call.app](const std::string& url) -> Result<void> {
    auto* shell = app.plugin<webframe::ShellPlugin>();
    if (shell == nullptr) internal_fault("the shell plug-in is not registered");
    return shell->open(url);
  };
  env.screen.list_displays = [] { return webframe::list_displays(); };
  env.screen.capture = [](const webframe::Monitor& display, int32_t x, int32_t y, uint32_t w,
                          uint32_t h) {
    return webframe::capture_display_area(display, x, y, w, h);
  };
  env.screen.write_png = [](const std::filesystem::path& file, const webframe::RgbaImage& image) {
    return webframe::write_png(file, image);
  };
  return env;
}

void send(webframe::Reply& reply, CommandResult result) {
  if (result) {
    reply.resolve_ordered(*result);
  } else {
    reply.reject_text(result.error());
  }
}

// A runtime command's task. Its inputs are parameters, so they live in the
// coroutine frame for as long as the task runs.
Task<void> run_command_task(const CommandInfo* command, AppHandle app, CommandEnv env, Json args,
                            webframe::Reply reply) {
  // This object lives in the coroutine frame and env.ui points at it. The pointer holds because
  // the command is awaited here, not detached.
  AppUiThread ui(app);
  env.ui = &ui;
  auto result = co_await run_runtime_command(*command, std::move(env), std::move(args));
  send(reply, std::move(result));
}

}  // namespace

// True means the name was found, not that the command succeeded: a failure travels through the
// reply. On false the reply is untouched.
bool handle_invoke(webframe::Invocation& call) {
  const CommandInfo* command = find_command(call.name);
  if (command == nullptr) return false;
  CommandEnv env = command_env(call);
  // Calls arrive here in the page's order; the log keeps that order.
  if (command->name == "write_client_log" && env.state != nullptr) {
    // The turn is taken before the spawn, since tasks may start in another order than their calls
    // came.
    env.log_turn = env.state->client_log_order->next_turn();
  }
  if (command->thread == CommandThread::kUi) {
    send(call.reply, run_ui_command(*command, env, call.args));
  } else {
    // args and reply are moved out of the call, so neither may be used afterwards. The command
    // entry goes by pointer and must outlive the task.
    call.app.runtime().spawn(run_command_task(command, call.app, std::move(env),
                                              std::move(call.args), std::move(call.reply)));
  }
  return true;
}

Result<webframe::FileAnswer> serve_tile_icon(AppHandle app, const std::string& path) {
  auto icon = read_listed_icon(apps_dir(app.resource_dir()), path);
  if (!icon) return std::move(icon).take_error();
  return webframe::FileAnswer{std::move(icon->bytes), std::move(icon->content_type)};
}

// An error can be returned only before the listener and state exist, so a failed setup leaves the
// handle unset.
Result<void> setup_app(AppHandle app, HostHandle& handle) {
  if (auto commands = check_command_table(); !commands) return commands;
  auto paths = resolve_host_paths(app.resource_dir(), webframe::roaming_dir());
  if (!paths) return std::move(paths).take_error();

  const std::string network = startup_network(load_settings(paths->settings_path));

  // Shared by the listener below and the AppState, so a link stored by one is visible to the
  // other.
  auto pending = std::make_shared<PendingDeepLink>();
  auto* deep_links = app.plugin<webframe::DeepLinkPlugin>();
  if (deep_links == nullptr) internal_fault("the deep-link plug-in is not registered");
  // A link given at start is stored before the listener is added, so it goes in ahead of later
  // ones.
  if (auto current = deep_links->current(); current) {
    if (auto link = first_start_link(*current)) pending->store(std::move(*link));
  }
  app.listen(webframe::DeepLinkPlugin::kNewUrlEvent, [pending, app](const std::string& payload) {
    on_deep_link_urls(*pending, payload);
    // The link was opened elsewhere: the window that will take it comes forward.
    if (auto window = app.get_window("main")) {
      (void)window->unminimize();
      (void)window->show();
      (void)window->set_focus();
    }
  });
  // A second host (another configuration folder's) may listen already; this
  // one then takes only the links it was started with.
  (void)deep_links->listen_for_hand_overs(deep_link_channel(*paths));
  (void)deep_links->register_scheme("korvalent");

  AppState state = AppState::create(paths->exe_path, paths->base_dir, paths->settings_path, network,
                                    std::move(pending));
  auto main_window = app.get_window("main");
  // Must run before the state is moved into manage below. The window pointer is null if there is
  // no main window.
  restore_window_size(state, app.runtime(), main_window.get());

  if (!app.manage(std::move(state))) {
    internal_fault("the host's state was managed twice");
  }
  // Set after manage has succeeded, so a valid handle implies that the state was handed over.
  handle.app = app;
  // Last: the poller looks the state up on every pass.
  app.runtime().spawn(poll_nav_requests([app] { return app.try_state<AppState>(); },
                                        [app] { return app.resource_dir(); }));
  return webframe::ok();
}

namespace {

Task<void> stop_node_then_signal(SharedNodeManager node_manager,
                                 std::shared_ptr<std::promise<void>> done) {
  // The signal follows the awaited stop, so the thread blocked in finish_before_exit resumes only
  // once the node stop has ended.
  co_await stop_node_on_exit(std::move(node_manager));
  done->set_value();
}

}  // namespace

// Blocks the calling thread with no time limit, so the runtime must still be running its tasks
// when this is called.
void finish_before_exit(const HostHandle& handle) {
  if (!handle.app.valid()) return;
  const AppState* state = handle.app.try_state<AppState>();
  if (state == nullptr) return;
  // Queued behind the stop that Destroyed started, if any: the lock is held
  // through a stop, so this ends after it.
  auto done = std::make_shared<std::promise<void>>();
  auto ended = done->get_future();
  handle.app.runtime().spawn(stop_node_then_signal(state->node_manager, std::move(done)));
  ended.wait();
}

void handle_window_event(const HostHandle& handle, webframe::Window& window,
                         const webframe::WindowEvent& event) {
  // Events may come before setup_app has finished; they are dropped here.
  if (!handle.app.valid()) return;
  const AppState* state = handle.app.try_state<AppState>();
  if (state == nullptr) return;
  on_window_event(*state, handle.app.runtime(), window, event);
}

}  // namespace lanternhub
