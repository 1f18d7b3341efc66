/*
 * Holds what a running application shares and carries calls between pages, program and plug-ins.
 * AppHandle methods forward to the core or post to the UI thread. Managed state and listeners have
 * a mutex each; windows and plug-ins have none. Events and exit requests are posted to the UI
 * thread, where the task holds only a weak reference and does nothing once the core is gone or
 * finished.
 */
#include "app_core.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <exception>

#include "automation_server.h"
#include "ui_thread.h"
#include "web_window.h"
#include "webframe/paths.h"

namespace webframe {

AppCore::AppCore(AppContext context, Runtime& runtime)
    : context_(std::move(context)), runtime_(runtime) {}

// Defined here because the header only declares AutomationServer, and destroying its unique_ptr
// needs the complete type.
AppCore::~AppCore() = default;

// The first value of a type stays: emplace does not overwrite, and false tells the caller that the
// type was taken.
bool AppCore::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(state_mutex_);
  return states_.emplace(type, std::move(value)).second;
}

// The pointer is used after the lock is released. It stays valid as long as the core does, because
// entries are neither replaced nor removed.
void* AppCore::state(std::type_index type) const {
  std::lock_guard lock(state_mutex_);
  auto it = states_.find(type);
  return it == states_.end() ? nullptr : it->second.get();
}

// Does not check for duplicates; with two plug-ins of one type, a lookup finds the one added
// first.
void AppCore::add_plugin(std::type_index type, std::unique_ptr<Plugin> plugin) {
  plugins_.emplace_back(type, std::move(plugin));
}

void* AppCore::plugin(std::type_index type) const {
  for (const auto& [t, p] : plugins_) {
    if (t == type) return p.get();
  }
  return nullptr;
}

// Runs in the order of adding and stops at the first failure, so later plug-ins are not set up.
// The core must already be owned by a shared_ptr, since handle() calls shared_from_this. Nothing
// may be added to plugins_ during the loop, as growth would invalidate its iterators.
Result<void> AppCore::setup_plugins() {
  auto app = handle();
  for (const auto& [type, plugin] : plugins_) {
    const std::string name = plugin->name();
    // A plug-in without an entry under its name still gets set up, with a default-constructed
    // Json.
    const Json settings = context_.plugins.is_object() && context_.plugins.contains(name)
                              ? context_.plugins.at(name)
                              : Json();
    auto r = plugin->setup(app, settings);
    if (!r) return make_error("Failed to set up plug-in " + name + ": " + r.error());
  }
  return ok();
}

void AppCore::add_window(std::shared_ptr<gtk::WebWindow> window) {
  windows_.push_back(std::move(window));
}

void AppCore::remove_window(const gtk::WebWindow* window) {
  std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
  // Closing the last window ends the application. The level test is there because gtk_main_quit is
  // only valid while a main loop runs.
  if (windows_.empty() && !finished_ && gtk_main_level() > 0) gtk_main_quit();
}

std::shared_ptr<gtk::WebWindow> AppCore::find_window(std::string_view label) const {
  for (const auto& w : windows_) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

void AppCore::deliver_window_event(Window& window, const WindowEvent& event) {
  if (finished_ || !window_event_handler) return;
  window_event_handler(window, event);
}

// A failure here is not fatal: it is printed and the application goes on without the server.
void AppCore::start_automation(std::string socket_path) {
  auto server = gtk::AutomationServer::start(*this, std::move(socket_path));
  if (!server) {
    std::fprintf(stderr, "webframe: automation socket: %s\n", server.error().c_str());
    return;
  }
  automation_ = std::move(server.value());
}

void AppCore::dispatch(Invocation call) {
  // Copied so that the error texts below do not depend on what the handler does with `call`.
  const std::string name = call.name;
  // Tested before the program's handler, which therefore never sees a name with this prefix.
  if (name.starts_with("plugin:")) {
    // No page is granted any framework or plug-in command.
    call.reply.reject_text("Command " + name + " not allowed");
    return;
  }
  bool handled = false;
  if (invoke_handler) {
    try {
      handled = invoke_handler(call);
    } catch (const std::exception& e) {
      // The handler may have answered before it threw; used() prevents a second answer.
      if (!call.reply.used()) call.reply.reject_text("Command " + name + " failed: " + e.what());
      return;
    }
  }
  // Covers both a missing handler and one that returned false. A handler that returns true has
  // taken over the duty to answer, as nothing is sent for it here.
  if (!handled && !call.reply.used()) call.reply.reject_text("Command " + name + " not found");
}

uint64_t AppCore::listen(std::string event, AppHandle::EventListener listener) {
  std::lock_guard lock(listener_mutex_);
  // Ids start at 1 and are not reused, so an id kept by a pending emit cannot come to mean another
  // listener.
  const uint64_t id = next_listener_++;
  listeners_.emplace(id, Listener{std::move(event),
                                  std::make_shared<AppHandle::EventListener>(std::move(listener))});
  return id;
}

void AppCore::unlisten(uint64_t id) {
  std::lock_guard lock(listener_mutex_);
  listeners_.erase(id);
}

void AppCore::emit(std::string event, std::string payload) {
  // Fixes the recipients at the time of the call: a listener added before the posted task runs
  // does not get this event. The map is ordered by id, so they run in order of registration.
  std::vector<uint64_t> ids;
  {
    std::lock_guard lock(listener_mutex_);
    for (const auto& [id, l] : listeners_) {
      if (l.event == event) ids.push_back(id);
    }
  }
  if (ids.empty()) return;
  // Listeners run on the UI thread, later, even when emit is called there:
  // a listener never runs inside the code that emitted.
  gtk::post_to_ui([weak = weak_from_this(), ids = std::move(ids), payload = std::move(payload)] {
    auto self = weak.lock();
    if (!self || self->finished_) return;
    for (uint64_t id : ids) {
      std::shared_ptr<AppHandle::EventListener> fn;
      {
        std::lock_guard lock(self->listener_mutex_);
        auto it = self->listeners_.find(id);
        if (it == self->listeners_.end()) continue;  // unlistened meanwhile
        // The shared pointer keeps the function alive if the listener removes itself while
        // running. The lock is released before the call, so a listener may call listen, unlisten
        // or emit without a deadlock.
        fn = it->second.fn;
      }
      (*fn)(payload);
    }
  });
}

void AppCore::request_exit(int code) {
  // Stored before the task is posted, so the code is in place when the loop ends.
  exit_code_ = code;
  gtk::post_to_ui([weak = weak_from_this()] {
    auto self = weak.lock();
    if (self && !self->finished_ && gtk_main_level() > 0) gtk_main_quit();
  });
}

// --- AppHandle ---------------------------------------------------------------

bool AppHandle::manage_any(std::type_index type, std::shared_ptr<void> value) const {
  return core_->manage(type, std::move(value));
}
void* AppHandle::state_any(std::type_index type) const {
  return core_->state(type);
}
void* AppHandle::plugin_any(std::type_index type) const {
  return core_->plugin(type);
}
Runtime& AppHandle::runtime() const {
  return core_->runtime();
}
// The function is posted as it is, without the finished_ test that emit applies to its listeners.
void AppHandle::run_on_ui(std::function<void()> fn) const {
  gtk::post_to_ui(std::move(fn));
}

std::shared_ptr<Window> AppHandle::get_window(std::string_view label) const {
  return core_->find_window(label);
}

uint64_t AppHandle::listen(std::string event, EventListener listener) const {
  return core_->listen(std::move(event), std::move(listener));
}
void AppHandle::unlisten(uint64_t id) const {
  core_->unlisten(id);
}
void AppHandle::emit(std::string event, std::string payload) const {
  core_->emit(std::move(event), std::move(payload));
}

Result<std::filesystem::path> AppHandle::resource_dir() const {
  return webframe::resource_dir();
}
const AppContext& AppHandle::context() const {
  return core_->context();
}
// Returns to the caller; the loop is ended later by the posted task.
void AppHandle::exit(int code) const {
  core_->request_exit(code);
}

}  // namespace webframe
