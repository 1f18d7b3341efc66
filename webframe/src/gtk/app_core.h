// The state of one running application behind AppHandle: context, managed
// state, plug-ins, windows, event listeners and the hooks.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "gobject_ptr.h"
#include "webframe/app.h"

namespace webframe {

namespace gtk {
class WebWindow;
class AutomationServer;
}  // namespace gtk

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(AppContext context, Runtime& runtime);
  ~AppCore();

  AppHandle handle() { return AppHandle(shared_from_this()); }

  const AppContext& context() const { return context_; }
  Runtime& runtime() const { return runtime_; }

  // Managed state; refuses a second value of one type.
  bool manage(std::type_index type, std::shared_ptr<void> value);
  void* state(std::type_index type) const;

  void add_plugin(std::type_index type, std::unique_ptr<Plugin> plugin);
  void* plugin(std::type_index type) const;
  Result<void> setup_plugins();

  InvokeHandler invoke_handler;
  WindowEventHandler window_event_handler;

  // UI thread only.
  gtk::GObjectPtr<WebKitWebContext> web_context;
  void add_window(std::shared_ptr<gtk::WebWindow> window);
  void remove_window(const gtk::WebWindow* window);
  std::shared_ptr<gtk::WebWindow> find_window(std::string_view label) const;
  const std::vector<std::shared_ptr<gtk::WebWindow>>& windows() const { return windows_; }
  void deliver_window_event(Window& window, const WindowEvent& event);
  void start_automation(std::string socket_path);

  // Hands a command call from a page to the program's handler and makes
  // sure the page always gets an answer.
  void dispatch(Invocation call);

  uint64_t listen(std::string event, AppHandle::EventListener listener);
  void unlisten(uint64_t id);
  void emit(std::string event, std::string payload);

  // Ends the main loop; run() then returns `code`. Any thread.
  void request_exit(int code);
  int exit_code() const { return exit_code_.load(); }
  // Set once the main loop has ended: no hook or listener runs after it.
  void mark_finished() { finished_ = true; }
  bool finished() const { return finished_; }

 private:
  AppContext context_;
  Runtime& runtime_;

  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;

  std::vector<std::pair<std::type_index, std::unique_ptr<Plugin>>> plugins_;

  std::vector<std::shared_ptr<gtk::WebWindow>> windows_;
  std::unique_ptr<gtk::AutomationServer> automation_;

  struct Listener {
    std::string event;
    std::shared_ptr<AppHandle::EventListener> fn;
  };
  mutable std::mutex listener_mutex_;
  std::map<uint64_t, Listener> listeners_;
  uint64_t next_listener_ = 1;

  std::atomic<int> exit_code_{0};
  bool finished_ = false;
};

}  // namespace webframe
