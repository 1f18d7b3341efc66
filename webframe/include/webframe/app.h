// The web-view application framework: builder, compiled-in context, managed
// state, command handler, hooks, app-level events and plug-ins.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "webframe/assets.h"
#include "webframe/json.h"
#include "webframe/result.h"
#include "webframe/runtime.h"
#include "webframe/window.h"

namespace webframe {

// The origin every page of every program is served from.
inline constexpr std::string_view kAppScheme = "korvalent-app";
inline constexpr std::string_view kAppOrigin = "korvalent-app://localhost";
// What every web view draws before its page has painted: the suite's
// background, which the shell page also has.
inline constexpr const char* kSuiteBackground = "#202225";

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";  // asset key without the leading "/"
  std::string title;
  double width = 800, height = 600;  // inner size, logical pixels
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focused = true;
  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool file_drop = true;
  bool devtools = false;
};

struct ProductInfo {
  std::string name;
  std::string version;     // semantic version text
  std::string identifier;  // reverse-domain application identifier
};

// Everything compiled into a program: built once, before the app exists.
struct AppContext {
  ProductInfo product;
  std::vector<WindowConfig> windows;
  std::string csp;
  Json plugins = Json::object();  // settings per plug-in name
  AssetTable assets;
  // Extension-less paths under a folder that holds an index.html are answered
  // with that index.html (a reload after history.pushState).
  bool spa_fallback = true;
  std::vector<uint8_t> icon_rgba;  // window icon, icon_size x icon_size RGBA
  uint32_t icon_size = 0;
};

// Builds the context on a thread with an 8 MiB stack and waits for it.
// Errors: the thread could not be created ("unable to create thread with
// 8MiB stack: " + cause), or `build` threw (its message).
Result<AppContext> build_context_on_large_stack(std::function<AppContext()> build);

class AppCore;  // the GTK side
class Reply;

// A copyable handle on the running application; valid from plug-in set-up
// until the process ends. Unless a method says otherwise, any thread.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // Managed state: one value per type. manage() returns false (and stores
  // nothing) when a value of that type exists.
  template <class T>
  bool manage(T value) {
    return manage_any(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
  }
  template <class T>
  T* try_state() const {
    return static_cast<T*>(state_any(std::type_index(typeid(T))));
  }

  Runtime& runtime() const;
  // Queues `fn` on the UI thread.
  void run_on_ui(std::function<void()> fn) const;
  // Awaits `fn` run on the UI thread, returning its result to the task.
  template <class F>
  auto call_on_ui(F fn) const -> Task<decltype(fn())>;

  // UI thread only.
  std::shared_ptr<Window> get_window(std::string_view label) const;

  // App-level events with a text payload. Listeners run on the UI thread.
  using EventListener = std::function<void(const std::string& payload)>;
  uint64_t listen(std::string event, EventListener listener) const;
  void unlisten(uint64_t id) const;
  void emit(std::string event, std::string payload) const;

  Result<std::filesystem::path> resource_dir() const;
  const AppContext& context() const;
  void exit(int code) const;

  template <class P>
  P* plugin() const {
    return static_cast<P*>(plugin_any(std::type_index(typeid(P))));
  }

  bool valid() const { return core_ != nullptr; }
  AppCore* core() const { return core_.get(); }

 private:
  bool manage_any(std::type_index type, std::shared_ptr<void> value) const;
  void* state_any(std::type_index type) const;
  void* plugin_any(std::type_index type) const;

  std::shared_ptr<AppCore> core_;
};

// The answer to one command call: used once, from any thread. An unused
// reply rejects the call when it is destroyed, so no page waits forever.
class Reply {
 public:
  // Receives the answer as JSON text, so that key order chosen by the
  // command (an ordered_json result) reaches the page unchanged.
  using Sink = std::function<void(bool ok, std::string json_text)>;
  Reply() = default;
  // `dropped_message` is the rejection sent when the reply is destroyed
  // unused.
  explicit Reply(Sink sink, std::string dropped_message = "Command dropped its reply");
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&&) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void resolve(const Json& value);
  // For results whose key order is part of the contract.
  void resolve_ordered(const OrderedJson& value);
  void reject(const Json& value);
  // Rejects with the text as a JSON string.
  void reject_text(std::string text) { reject(Json(std::move(text))); }
  bool used() const { return !sink_; }

 private:
  void send(bool ok, std::string json_text);

  Sink sink_;
  std::string dropped_message_;
};

struct Invocation {
  std::string name;
  Json args;                       // the page's argument object
  std::shared_ptr<Window> window;  // the calling web view's window
  AppHandle app;
  Reply reply;
};

// Returns false when the name is not one of the program's commands; the
// framework then rejects the call with "Command " + name + " not found".
using InvokeHandler = std::function<bool(Invocation& call)>;
using SetupHook = std::function<Result<void>(AppHandle app)>;

// One local file that the program lets its pages load.
struct FileAnswer {
  std::string body;
  std::string content_type;
};
// Decides a request of the program's file scheme, given the decoded path
// that "<scheme>://localhost/<percent-encoded path>" names. Every error is
// answered 404, with nothing of the file; the scheme serves no file that
// this refuses. UI thread.
using FileServer = std::function<Result<FileAnswer>(AppHandle app, const std::string& path)>;
using WindowEventHandler = std::function<void(Window& window, const WindowEvent& event)>;
// Runs on the main thread once the event loop has ended, before run()
// returns: the last chance to wait for work that must finish before the
// process ends. The quit signals stay caught meanwhile.
using ExitHook = std::function<void(AppHandle app)>;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Runs before the setup hook, with this plug-in's settings from the
  // context (null when it has none). An error aborts the run.
  virtual Result<void> setup(AppHandle app, const Json& settings) = 0;
};

class Builder {
 public:
  Builder(int argc, char** argv);
  ~Builder();

  template <class P>
  Builder& plugin(std::unique_ptr<P> p) {
    return add_plugin(std::type_index(typeid(P)), std::move(p));
  }
  template <class T>
  Builder& manage(T value) {
    pre_managed_.emplace_back(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& on_exit(ExitHook hook);
  // The web view's website-data folder (storage, caches). Required.
  Builder& website_data_dir(std::filesystem::path dir);
  Builder& runtime_threads(unsigned n);
  // Registers `scheme` (secure, so that pages of the app origin may load
  // from it) answered by `server` alone. Without it no file scheme exists.
  Builder& file_protocol(std::string scheme, FileServer server);

  // Sets up the plug-ins, creates the configured windows, runs the setup
  // hook, then the event loop until the last window is gone or exit() is
  // called. An error means the app could not be built or set up.
  Result<int> run(AppContext context);

 private:
  Builder& add_plugin(std::type_index type, std::unique_ptr<Plugin> p);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> pre_managed_;
};

// The process's command-line arguments as the builder received them.
const std::vector<std::string>& process_args();

}  // namespace webframe

#include "webframe/app_inl.h"
