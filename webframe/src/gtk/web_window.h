// A GTK window holding one WebKit web view: the Window operations, the
// window events, and the command bridge of its page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gobject_ptr.h"
#include "webframe/app.h"
#include "webframe/window.h"

namespace webframe {
class AppCore;
}

namespace webframe::gtk {

// One monitor as the layer reports it: geometry in physical pixels.
Monitor monitor_info(GdkMonitor* monitor);

class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
  struct Key {};

 public:
  // Creates the window and its web view and starts loading the page.
  // UI thread.
  static Result<std::shared_ptr<WebWindow>> create(AppCore& core, const WindowConfig& config);

  WebWindow(Key, std::weak_ptr<AppCore> core, std::string label);
  ~WebWindow() override;

  std::string label() const override { return label_; }
  bool has_webview() const override { return webview_ != nullptr; }

  Result<double> scale_factor() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<std::vector<Monitor>> available_monitors() const override;
  Result<std::optional<LogicalSize>> work_area_size() const override;

  Result<void> set_size(LogicalSize inner) override;
  Result<void> set_position(LogicalPosition outer) override;
  Result<void> center() override;
  Result<void> unminimize() override;
  Result<void> show() override;
  Result<void> set_focus() override;

  WebKitWebView* webview() const { return webview_; }
  // Runs `fn` once the page's first load has finished (at once if it has).
  void when_loaded(std::function<void()> fn);
  Result<void> close() override;
  // Asks the window to close as its close button does (CloseRequested,
  // then Destroyed).
  void request_close();
  // Destroys the window at once; it reports Destroyed like any other.
  void destroy();

 private:
  Result<void> build(AppCore& core, const WindowConfig& config);
  Result<GtkWindow*> gtk_window() const;
  void deliver(const WindowEvent& event);
  void on_mapped();
  void on_configured();
  void on_destroyed();
  void on_load_finished();
  gboolean on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void on_message(JSCValue* message, WebKitScriptMessageReply* reply);

  std::weak_ptr<AppCore> core_;
  std::string label_;
  std::string secret_;
  GtkWidget* window_ = nullptr;  // owned by GTK as a toplevel until destroyed
  WebKitWebView* webview_ = nullptr;
  GObjectPtr<WebKitUserContentManager> content_manager_;

  bool shown_ = false;
  PhysicalSize last_size_;
  PhysicalPosition last_position_;
  bool loaded_ = false;
  // The inner size (logical) last asked for that the window has not taken
  // yet: centring right after a resize centres the size that is coming.
  std::optional<std::pair<int, int>> pending_size_;
  // What the frame adds to the inner size (logical), measured at rest.
  std::pair<int, int> decoration_{0, 0};
  std::vector<std::function<void()>> load_waiters_;
};

}  // namespace webframe::gtk
