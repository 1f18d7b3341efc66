#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <set>

#include "app_core.h"
#include "asset_protocol.h"
#include "automation_server.h"
#include "web_window.h"
#include "webframe/app.h"

namespace webframe {

namespace {

// The memory pressure of each web process, in MiB, and how often it is read.
constexpr guint kWebProcessMemoryLimitMib = 1024;
constexpr double kConservativeShare = 0.15;
constexpr double kMemoryPollSeconds = 5;

struct SignalWatch {
  std::weak_ptr<AppCore> core;
  bool closing = false;
};

// The first signal asks every window to close, as its close button does; a
// second one, while they are still closing, ends the loop at once.
gboolean on_quit_signal(gpointer data) {
  auto& watch = **static_cast<std::shared_ptr<SignalWatch>*>(data);
  auto core = watch.core.lock();
  if (!core) return G_SOURCE_CONTINUE;
  if (watch.closing || core->windows().empty()) {
    core->request_exit(0);
    return G_SOURCE_CONTINUE;
  }
  watch.closing = true;
  auto windows = core->windows();
  for (auto& w : windows) w->request_close();
  return G_SOURCE_CONTINUE;
}

guint watch_signal(const std::shared_ptr<SignalWatch>& watch, int signum) {
  auto holder = std::make_unique<std::shared_ptr<SignalWatch>>(watch);
  return g_unix_signal_add_full(G_PRIORITY_HIGH, signum, on_quit_signal, holder.release(),
                                [](gpointer p) {
                                  std::unique_ptr<std::shared_ptr<SignalWatch>>(
                                      static_cast<std::shared_ptr<SignalWatch>*>(p));
                                });
}

// Process-wide facilities: one argument list, one task runtime. The runtime
// is never destroyed: tasks and the children they start live until the
// process ends.
std::vector<std::string>& args_storage() {
  static std::vector<std::string> args;
  return args;
}

Runtime& process_runtime(unsigned threads) {
  static Runtime* runtime = std::make_unique<Runtime>(threads).release();
  return *runtime;
}

}  // namespace

const std::vector<std::string>& process_args() {
  return args_storage();
}

struct Builder::Impl {
  int argc = 0;
  char** argv = nullptr;
  std::vector<std::pair<std::type_index, std::unique_ptr<Plugin>>> plugins;
  InvokeHandler invoke_handler;
  SetupHook setup_hook;
  WindowEventHandler window_event_handler;
  ExitHook exit_hook;
  std::filesystem::path website_data_dir;
  unsigned runtime_threads = 2;
  std::string file_scheme;
  FileServer file_server;
  std::shared_ptr<AppCore> core;
};

Builder::Builder(int argc, char** argv) : impl_(std::make_unique<Impl>()) {
  impl_->argc = argc;
  impl_->argv = argv;
  auto& args = args_storage();
  args.clear();
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
}

Builder::~Builder() {
  if (impl_ && impl_->core) {
    impl_->core->mark_finished();
    // Windows still open when the loop ended go now, quietly.
    auto windows = impl_->core->windows();
    for (auto& w : windows) w->destroy();
  }
}

Builder& Builder::add_plugin(std::type_index type, std::unique_ptr<Plugin> p) {
  impl_->plugins.emplace_back(type, std::move(p));
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  impl_->invoke_handler = std::move(handler);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  impl_->setup_hook = std::move(hook);
  return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
  impl_->window_event_handler = std::move(handler);
  return *this;
}
Builder& Builder::on_exit(ExitHook hook) {
  impl_->exit_hook = std::move(hook);
  return *this;
}
Builder& Builder::website_data_dir(std::filesystem::path dir) {
  impl_->website_data_dir = std::move(dir);
  return *this;
}
Builder& Builder::runtime_threads(unsigned n) {
  impl_->runtime_threads = n == 0 ? 1 : n;
  return *this;
}

Builder& Builder::file_protocol(std::string scheme, FileServer server) {
  impl_->file_scheme = std::move(scheme);
  impl_->file_server = std::move(server);
  return *this;
}

Result<int> Builder::run(AppContext context) {
  if (impl_->core) return make_error("The application has already run");
  if (impl_->website_data_dir.empty()) return make_error("No website-data folder was given");

  // Positions can only be read and set on X11.
  setenv("GDK_BACKEND", "x11", 0);
  // Pages are drawn on the CPU (see WebWindow), so WebKit's DMA-BUF renderer
  // has nothing to carry; without it each window's processes hold some 3 MiB
  // less. The web and network processes inherit the setting; a value the
  // user set is kept.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  if (!gtk_init_check(&impl_->argc, &impl_->argv)) {
    return make_error("Failed to initialise GTK: cannot open the display");
  }
  // Every page of the suite is dark; the native pop-ups a page opens (its
  // drop-down lists, the text fields' menu) and the controls the engine draws
  // take the theme's dark variant to match, instead of opening light on them.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  auto core =
      std::make_shared<AppCore>(std::move(context), process_runtime(impl_->runtime_threads));
  impl_->core = core;
  core->invoke_handler = std::move(impl_->invoke_handler);
  core->window_event_handler = std::move(impl_->window_event_handler);
  std::set<std::type_index> seen;
  for (auto& [type, value] : pre_managed_) {
    if (!core->manage(type, std::move(value)))
      return make_error("Two managed values of one type were given");
  }
  pre_managed_.clear();
  for (auto& [type, plugin] : impl_->plugins) {
    if (!seen.insert(type).second)
      return make_error("Plug-in " + plugin->name() + " was added twice");
    core->add_plugin(type, std::move(plugin));
  }
  impl_->plugins.clear();

  const std::string data = (impl_->website_data_dir / "data").string();
  const std::string cache = (impl_->website_data_dir / "cache").string();
  auto manager = gtk::GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // A web process gives back caches and collects its heap once it holds
  // 0.15 of the limit, some 150 MiB (an app's page with a few of its views
  // opened settles under that; mining and many images go above), and harder
  // past half; nothing is ever killed. It keeps giving back until it is under
  // the mark again, so the mark is where a process comes back to after a
  // mining: at a fifth of the limit it stayed some 12 MiB higher. A lower
  // limit keeps mining's workers under constant pressure and slows them.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMib);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, kConservativeShare);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
  core->web_context = gtk::GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                   "memory-pressure-settings", pressure, nullptr)));
  webkit_memory_pressure_settings_free(pressure);
  // One page per window that never navigates away: no page cache, and the
  // smallest memory cache of resources.
  webkit_web_context_set_cache_model(core->web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  gtk::register_asset_protocol(*core);
  if (impl_->file_server) {
    gtk::register_file_protocol(*core, impl_->file_scheme, std::move(impl_->file_server));
  }

  if (auto r = core->setup_plugins(); !r) return std::move(r).take_error();

  for (const WindowConfig& config : core->context().windows) {
    auto window = gtk::WebWindow::create(*core, config);
    if (!window)
      return make_error("Failed to create window " + config.label + ": " + window.error());
    core->add_window(std::move(window.value()));
  }

  if (const char* socket = std::getenv(gtk::kAutomationSocketEnv); socket && *socket) {
    core->start_automation(socket);
  }

  if (impl_->setup_hook) {
    auto r = impl_->setup_hook(core->handle());
    if (!r) return make_error("Setup failed: " + r.error());
  }

  // The end of a session (log-out, Ctrl+C in a terminal) closes the windows
  // as the user would, so the programs' Destroyed handlers run.
  auto signals = std::make_shared<SignalWatch>(SignalWatch{core, false});
  const guint term_source = watch_signal(signals, SIGTERM);
  const guint int_source = watch_signal(signals, SIGINT);
  if (!core->windows().empty()) gtk_main();
  core->mark_finished();
  // The signal sources stay attached (though no longer dispatched) while the
  // hook waits, so a further SIGTERM or Ctrl+C cannot end the process under it.
  if (impl_->exit_hook) impl_->exit_hook(core->handle());
  g_source_remove(term_source);
  g_source_remove(int_source);
  return core->exit_code();
}

}  // namespace webframe
