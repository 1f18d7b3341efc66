/*
 * Builds a GTK window around one WebKit view and connects both to the application core. Page
 * messages arrive through the content manager, are parsed with the window's own secret and are
 * dispatched as commands, whose replies are posted back to the UI thread. GTK signals become
 * window events, with the last size and position remembered so that only changes are sent. Once
 * the GTK window is destroyed its pointers are null, and the operations that need it return an
 * error. The core is held weakly, so it is locked for each use and may be gone.
 */
#include "web_window.h"

#include <gdk/gdkx.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <tuple>

#include "app_core.h"
#include "bridge_call.h"
#include "context_menu.h"
#include "navigation_policy.h"
#include "ui_thread.h"
#include "webframe/plugins.h"

namespace webframe::gtk {

namespace {

constexpr const char* kClosed = "The window has been closed";

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int logical_px(double v) {
  return static_cast<int>(std::lround(v));
}

// Zero and negative lengths give 0, since a negative value would wrap to a huge unsigned one. 800
// at scale 2 gives 1600.
uint32_t physical_extent(int logical, double scale) {
  return logical <= 0 ? 0 : static_cast<uint32_t>(std::lround(logical * scale));
}

// The sign is kept, as a monitor or window can lie left of or above the origin: -1920 at scale 2
// gives -3840.
int32_t physical_coord(int logical, double scale) {
  return static_cast<int32_t>(std::lround(logical * scale));
}

bool operator==(const PhysicalSize& a, const PhysicalSize& b) {
  return a.width == b.width && a.height == b.height;
}
bool operator==(const PhysicalPosition& a, const PhysicalPosition& b) {
  return a.x == b.x && a.y == b.y;
}

// A reply WebKit waits for, with the JavaScript context its value is made
// in. Released on the UI thread only.
struct PendingReply {
  // Takes its own references, because the answer is often sent after the signal handler that
  // received these objects has returned.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(GObjectPtr<JSCContext>::share(c)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  // A copy would release the same reply twice.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
};

void send_reply(PendingReply& pending, bool ok, const std::string& json) {
  if (ok) {
    // Sent as JSON text, which the page script parses: a value crossing to
    // the web process as an object would lose its key order.
    auto value =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_string(pending.context.get(), json.c_str()));
    webkit_script_message_reply_return_value(pending.reply, value.get());
    return;
  }
  // Carried as JSON text; the page script turns it back into the value.
  webkit_script_message_reply_return_error_message(pending.reply, json.c_str());
}

// Makes a sink that sends the answer from the main loop, whichever thread calls it. The shared
// pointer is needed because std::function must be copyable and PendingReply is not. The first call
// moves the pointer on, so a sink may be called once only.
Reply::Sink reply_sink(std::shared_ptr<PendingReply> pending) {
  return [pending = std::move(pending)](bool ok, std::string json) mutable {
    post_to_ui([pending = std::move(pending), ok, json = std::move(json)]() mutable {
      send_reply(*pending, ok, json);
      // Lets go here, on the UI thread, instead of whenever the posted task is destroyed.
      pending.reset();
    });
  };
}

}  // namespace

// GDK gives the geometry in logical pixels, and the result is in physical ones: 1280 x 720 at
// scale 2 becomes 2560 x 1440. The model can be null, which gives an empty name.
Monitor monitor_info(GdkMonitor* monitor) {
  GdkRectangle g{};
  gdk_monitor_get_geometry(monitor, &g);
  const double scale = gdk_monitor_get_scale_factor(monitor);
  Monitor m;
  const char* model = gdk_monitor_get_model(monitor);
  m.name = model ? model : "";
  m.position = {physical_coord(g.x, scale), physical_coord(g.y, scale)};
  m.size = {physical_extent(g.width, scale), physical_extent(g.height, scale)};
  m.scale_factor = scale;
  return m;
}

WebWindow::WebWindow(Key, std::weak_ptr<AppCore> core, std::string label)
    : core_(std::move(core)), label_(std::move(label)) {}

WebWindow::~WebWindow() {
  // Empty when build failed before making it, and then no handler was connected either.
  if (!content_manager_) return;
  // The handlers hold a bare pointer to this window, and WebKit may keep the manager alive for
  // longer.
  g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
  // A task may hold the last handle on a window; WebKit objects are only
  // released on the UI thread.
  if (!g_main_context_is_owner(g_main_context_default())) {
    post_to_ui([manager = std::move(content_manager_)]() mutable { manager = {}; });
  }
}

Result<std::shared_ptr<WebWindow>> WebWindow::create(AppCore& core, const WindowConfig& config) {
  // The shared pointer has to exist before build connects signals, because their handlers call
  // shared_from_this.
  auto window = std::make_shared<WebWindow>(Key{}, core.weak_from_this(), config.label);
  auto built = window->build(core, config);
  if (!built) return std::move(built).take_error();
  return window;
}

Result<void> WebWindow::build(AppCore& core, const WindowConfig& config) {
  try {
    // Done before any GTK or WebKit object exists, so a failure here leaves nothing to take apart.
    secret_ = generate_bridge_secret();
  } catch (const std::exception& e) {
    return make_error(std::string("Failed to create the command bridge: ") + e.what());
  }

  content_manager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Only pages of the app origin get the bridge, so a top frame navigated
  // elsewhere never holds the secret.
  const std::string origin_pattern = std::string(kAppOrigin) + "/*";
  // The list ends with a null pointer, as WebKit expects. The script goes into the top frame only,
  // and at document start, so the bridge is there before the page's own scripts run.
  const char* allow[] = {origin_pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(secret_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), script);
  webkit_user_script_unref(script);
  // The part after the two colons limits the signal to messages for this one handler name. It is
  // connected before the handler is registered, so that no message can arrive in between unheard.
  const std::string signal =
      std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(content_manager_.get(), signal.c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->on_message(message, reply);
                     // TRUE tells WebKit that the reply is taken care of, even if it is sent
                     // later.
                     return TRUE;
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_manager_.get(), kBridgeHandlerName, nullptr);

  // Both properties can be set only while the view is constructed, so they are passed here and not
  // through setters.
  webview_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core.web_context.get(),
                                   "user-content-manager", content_manager_.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(webview_);
  webkit_settings_set_enable_developer_extras(settings, config.devtools);
  webkit_settings_set_enable_javascript(settings, TRUE);
  // The apps' pages are lists and forms: drawn on the CPU they look the same,
  // and each web process is spared a GL context and its buffers (some 70 MiB
  // where GL is software, as on a machine without a GPU).
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The view stops being a drop target altogether, not just for files.
  if (!config.file_drop) gtk_drag_dest_unset(GTK_WIDGET(webview_));
  // Until the page's first paint, which comes a second or more after the
  // window shows, the view draws its own background: the suite's dark one,
  // not WebKit's white, so that a window never flashes light before its page.
  GdkRGBA background{};
  if (gdk_rgba_parse(&background, kSuiteBackground)) {
    webkit_web_view_set_background_color(webview_, &background);
  }

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  // The window itself shows until the web view's first frame, which waits
  // for its web process: it too has the suite's background, not the
  // theme's off-white.
  {
    auto css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    const std::string rule = std::string("window { background-color: ") + kSuiteBackground + "; }";
    // No error is asked for: if the rule does not parse, the window simply keeps the theme's
    // background.
    if (gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr)) {
      gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                     GTK_STYLE_PROVIDER(css.get()),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
  }
  gtk_window_set_title(w, config.title.c_str());
  gtk_window_set_default_size(w, logical_px(config.width), logical_px(config.height));
  GdkGeometry hints{};
  int hint_flags = 0;
  // GTK reads only the fields named in the flags, but a flag covers width and height together. A
  // side that was not given therefore gets a value that does not limit it: a minimum width of 400
  // alone becomes 400 x 0, and a maximum width of 900 alone becomes 900 x 32767.
  if (config.min_width || config.min_height) {
    hints.min_width = config.min_width ? logical_px(*config.min_width) : 0;
    hints.min_height = config.min_height ? logical_px(*config.min_height) : 0;
    hint_flags |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = config.max_width ? logical_px(*config.max_width) : G_MAXSHORT;
    hints.max_height = config.max_height ? logical_px(*config.max_height) : G_MAXSHORT;
    hint_flags |= GDK_HINT_MAX_SIZE;
  }
  if (hint_flags)
    gtk_window_set_geometry_hints(w, nullptr, &hints, static_cast<GdkWindowHints>(hint_flags));
  gtk_window_set_resizable(w, config.resizable);
  gtk_window_set_decorated(w, config.decorations);
  if (!config.focused) gtk_window_set_focus_on_map(w, FALSE);
  if (config.always_on_top) gtk_window_set_keep_above(w, TRUE);
  if (config.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  if (config.maximized) gtk_window_maximize(w);
  if (config.fullscreen) gtk_window_fullscreen(w);
  const AppContext& context = core.context();
  // The icon is used only if the bytes fit its size exactly, as the pixbuf reads side * side * 4
  // of them: 64 needs 16384. The product is made in size_t so that a large side does not overflow.
  if (context.icon_size > 0 &&
      context.icon_rgba.size() == size_t{context.icon_size} * context.icon_size * 4) {
    // g_bytes_new copies the pixels, so the icon does not depend on the context staying alive.
    GBytesPtr bytes(g_bytes_new(context.icon_rgba.data(), context.icon_rgba.size()));
    const int side = static_cast<int>(context.icon_size);
    auto icon = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4));
    gtk_window_set_icon(w, icon.get());
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview_));

  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<WebWindow*>(self)->on_destroyed();
                   }),
                   this);
  g_signal_connect(window_, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     // The event only announces the close. FALSE then lets GTK go on and destroy
                     // the window, so a listener cannot stop it through this handler.
                     static_cast<WebWindow*>(self)->deliver(WindowCloseRequested{});
                     return FALSE;
                   }),
                   this);
  // "map" rather than "map-event": the window counts as shown from the
  // moment it is asked to show, so a resize asked for right after is one.
  g_signal_connect_after(window_, "map", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                           static_cast<WebWindow*>(self)->on_mapped();
                         }),
                         this);
  // This and size-allocate below both lead to on_configured, which compares with the last values,
  // so a change seen by both is sent once.
  g_signal_connect(window_, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->on_configured();
                     return FALSE;
                   }),
                   this);
  g_signal_connect_after(window_, "size-allocate",
                         G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
                           static_cast<WebWindow*>(self)->on_configured();
                         }),
                         this);
  g_signal_connect(window_, "focus-in-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->deliver(WindowFocused{true});
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "focus-out-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->deliver(WindowFocused{false});
                     return FALSE;
                   }),
                   this);
  g_signal_connect(webview_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     // WebKit also reports this after a load that failed, so waiters are released
                     // then too.
                     if (event == WEBKIT_LOAD_FINISHED)
                       static_cast<WebWindow*>(self)->on_load_finished();
                   }),
                   this);
  g_signal_connect(webview_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                     return static_cast<WebWindow*>(self)->on_decide_policy(decision, type);
                   }),
                   this);
  g_signal_connect(webview_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer) -> gboolean {
                     // True: the menu is not shown at all.
                     return !trim_context_menu(menu, webkit_hit_test_result_context_is_editable(hit),
                                               webkit_hit_test_result_context_is_selection(hit));
                   }),
                   nullptr);
  g_signal_connect(
      webview_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
        std::fprintf(stderr, "webframe: the web process of window %s ended (%s)\n",
                     static_cast<WebWindow*>(self)->label_.c_str(),
                     reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ran out of memory");
      }),
      this);

  // Showing a GTK window does not show its children, so the view is made visible by itself, even
  // when the window stays hidden for now.
  gtk_widget_show(GTK_WIDGET(webview_));
  const std::string uri = std::string(kAppOrigin) + "/" + config.page;
  // Started after the signals are connected, so no load or policy decision is missed. A hidden
  // window loads its page as well.
  webkit_web_view_load_uri(webview_, uri.c_str());
  if (config.visible) gtk_window_present(w);
  return ok();
}

// Gives the live GTK window or the closed error; most operations below start with it.
Result<GtkWindow*> WebWindow::gtk_window() const {
  if (!window_) return make_error(kClosed);
  return GTK_WINDOW(window_);
}

// An event is dropped quietly when the core is already gone.
void WebWindow::deliver(const WindowEvent& event) {
  auto core = core_.lock();
  if (core) core->deliver_window_event(*this, event);
}

void WebWindow::on_mapped() {
  // Only the first map sets the starting point; later ones must not hide a change that has not
  // been reported.
  if (shown_) return;
  // The size and place the window opened with are its starting point, not
  // a change the user made.
  shown_ = true;
  if (auto size = inner_size()) last_size_ = *size;
  if (auto position = outer_position()) last_position_ = *position;
}

void WebWindow::on_configured() {
  // Sizes that GTK settles before the first map are not changes, so nothing is measured or sent
  // until then.
  if (!shown_ || !window_) return;
  int logical_w = 0, logical_h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &logical_w, &logical_h);
  // The resize asked for by set_size counts as done once GTK reports that same logical size.
  if (pending_size_ && *pending_size_ == std::make_pair(logical_w, logical_h))
    pending_size_.reset();
  // Decorations are measured only while no resize is pending. A frame of 810 x 635 around a window
  // of 800 x 600 gives 10 and 35; a frame reported smaller than the window counts as 0.
  if (!pending_size_) {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk && gtk_widget_get_realized(window_)) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk, &frame);
      decoration_ = {std::max(0, frame.width - gdk_window_get_width(gdk)),
                     std::max(0, frame.height - gdk_window_get_height(gdk))};
    }
  }
  auto size = inner_size();
  // Compared in physical pixels, so a window of unchanged logical size still sends an event when
  // its scale goes from 1 to 2.
  if (size && !(*size == last_size_)) {
    // Stored before the event goes out, so a listener that causes another configure does not get
    // the same size again.
    last_size_ = *size;
    deliver(WindowResized{*size});
  }
  auto position = outer_position();
  // Checked again because a listener for the resize may have destroyed the window.
  if (window_ && position && !(*position == last_position_)) {
    last_position_ = *position;
    deliver(WindowMoved{*position});
  }
}

void WebWindow::on_destroyed() {
  // Keeps this object alive to the end of the method, since the core may drop the last other
  // handle in remove_window.
  auto self = shared_from_this();
  // Cleared before the event below, so a listener that calls a window operation gets the closed
  // error and not a dying widget.
  window_ = nullptr;
  webview_ = nullptr;
  if (content_manager_) {
    g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
    webkit_user_content_manager_unregister_script_message_handler(content_manager_.get(),
                                                                  kBridgeHandlerName);
  }
  // Sent before the window is removed from the core at the end.
  deliver(WindowDestroyed{});
  // Nobody waits for a page that will never finish loading.
  load_waiters_.clear();
  if (auto core = core_.lock()) core->remove_window(this);
}

// FALSE leaves a decision to WebKit; TRUE says it was made here. Only an allowed navigation in the
// view itself goes ahead.
gboolean WebWindow::on_decide_policy(WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's own handling
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* raw = request ? webkit_uri_request_get_uri(request) : nullptr;
  // A request without an address is judged as an empty string.
  const std::string uri = raw ? raw : "";
  const NavigationVerdict verdict = top_level_navigation_verdict(uri);
  // A new window is never opened: its page goes where a top frame may go.
  if (verdict == NavigationVerdict::kAllow &&
      type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  // Reached for a refused address, for one that belongs outside, and for any new window, even to
  // an allowed address.
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::kOpenExternally) {
    auto core = core_.lock();
    // The cast relies on the core returning the plug-in stored under this very type. A missing
    // core or plug-in becomes an ordinary error, so the log below covers those cases too.
    auto* shell = core ? static_cast<ShellPlugin*>(core->plugin(typeid(ShellPlugin))) : nullptr;
    auto opened = shell ? shell->open(uri) : Result<void>(make_error("no shell plug-in"));
    if (!opened) {
      std::fprintf(stderr, "webframe: not opening %s: %s\n", uri.c_str(), opened.error().c_str());
    }
  }
  return TRUE;
}

void WebWindow::on_load_finished() {
  // Set before the waiters run, so one that calls when_loaded again is served at once.
  loaded_ = true;
  // The list is moved out first: a waiter may then change load_waiters_ without disturbing this
  // loop, and a later load does not run the same ones twice.
  auto waiters = std::move(load_waiters_);
  load_waiters_.clear();
  for (auto& fn : waiters) fn();
}

// Runs the function inside this call if the page has loaded, otherwise from on_load_finished. If
// the window is destroyed first, the function is dropped without being called.
void WebWindow::when_loaded(std::function<void()> fn) {
  if (loaded_) {
    fn();
    return;
  }
  load_waiters_.push_back(std::move(fn));
}

// Goes through delete-event as the close button does, so WindowCloseRequested is sent first. GTK
// does this from the main loop, after the call has returned.
void WebWindow::request_close() {
  if (window_) gtk_window_close(GTK_WINDOW(window_));
}

// Destroys the window at once without delete-event, so listeners get WindowDestroyed but no close
// request. on_destroyed has run by the time this returns.
void WebWindow::destroy() {
  if (window_) gtk_widget_destroy(window_);
}

// Success means the close was asked for, not that the window is already gone.
Result<void> WebWindow::close() {
  if (!window_) return make_error(kClosed);
  request_close();
  return ok();
}

void WebWindow::on_message(JSCValue* message, WebKitScriptMessageReply* webkit_reply) {
  auto pending = std::make_shared<PendingReply>(webkit_reply, jsc_value_get_context(message));
  // This is null for a value JSON cannot express, such as undefined, and is then parsed as empty
  // text.
  GCharPtr json(jsc_value_to_json(message, 0));
  auto call =
      parse_bridge_message(json ? std::string_view(json.get()) : std::string_view(), secret_);
  if (!call) {
    // A refused message is answered too, or the page would wait for its reply.
    Reply(reply_sink(std::move(pending))).reject_text(call.error());
    return;
  }
  // This text is built now because the name is moved out of the call below.
  Reply reply(reply_sink(std::move(pending)), "Command " + call->name + " dropped its reply");
  auto core = core_.lock();
  // Commands are turned away with a reason once the application is ending, not just when the core
  // is gone.
  if (!core || core->finished()) {
    reply.reject_text("Command " + call->name + " refused: the application is ending");
    return;
  }
  // The invocation holds a handle on the window, so a command still running keeps this object
  // alive after the window closes. That is how the destructor can come to run on another thread.
  core->dispatch(Invocation{std::move(call->name), std::move(call->args), shared_from_this(),
                            core->handle(), std::move(reply)});
}

// --- Window operations -------------------------------------------------------

Result<double> WebWindow::scale_factor() const {
  if (!window_) return make_error(kClosed);
  // GTK gives a whole number here, so a fractional scale is not seen.
  return static_cast<double>(gtk_widget_get_scale_factor(window_));
}

Result<PhysicalPosition> WebWindow::outer_position() const {
  auto w = gtk_window();
  if (!w) return std::move(w).take_error();
  int x = 0, y = 0;
  // GTK's position is in logical pixels and is scaled for the result: 100, 50 at scale 2 becomes
  // 200, 100.
  gtk_window_get_position(*w, &x, &y);
  const double s = gtk_widget_get_scale_factor(window_);
  return PhysicalPosition{physical_coord(x, s), physical_coord(y, s)};
}

Result<PhysicalSize> WebWindow::outer_size() const {
  auto w = gtk_window();
  if (!w) return std::move(w).take_error();
  const double s = gtk_widget_get_scale_factor(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // The frame can be measured only once the window is realized. Before that the size without
  // decorations stands in for it.
  if (gdk && gtk_widget_get_realized(window_)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return PhysicalSize{physical_extent(frame.width, s), physical_extent(frame.height, s)};
  }
  int width = 0, height = 0;
  gtk_window_get_size(*w, &width, &height);
  return PhysicalSize{physical_extent(width, s), physical_extent(height, s)};
}

Result<PhysicalSize> WebWindow::inner_size() const {
  auto w = gtk_window();
  if (!w) return std::move(w).take_error();
  int width = 0, height = 0;
  // This size leaves out the decorations, and set_size takes the same measure in logical pixels.
  gtk_window_get_size(*w, &width, &height);
  const double s = gtk_widget_get_scale_factor(window_);
  return PhysicalSize{physical_extent(width, s), physical_extent(height, s)};
}

Result<std::optional<Monitor>> WebWindow::current_monitor() const {
  if (!window_) return make_error(kClosed);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // A closed window is an error, but one not yet realized, or on no known monitor, gives an empty
  // result.
  if (!gdk) return std::optional<Monitor>();
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), gdk);
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(monitor_info(monitor));
}

Result<std::vector<Monitor>> WebWindow::available_monitors() const {
  if (!window_) return make_error(kClosed);
  GdkDisplay* display = gtk_widget_get_display(window_);
  std::vector<Monitor> out;
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(monitor_info(m));
  }
  return out;
}

Result<std::optional<LogicalSize>> WebWindow::work_area_size() const {
  if (!window_) return make_error(kClosed);
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  // Without a GDK window, or a monitor for it, the primary monitor counts; X11 may have none, and
  // the result is then empty.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) return std::optional<LogicalSize>();
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);  // in logical pixels already
  if (area.width <= 0 || area.height <= 0) return std::optional<LogicalSize>();
  return std::optional<LogicalSize>(
      LogicalSize{static_cast<double>(area.width), static_cast<double>(area.height)});
}

Result<void> WebWindow::set_size(LogicalSize inner) {
  auto w = gtk_window();
  if (!w) return std::move(w).take_error();
  const int width = logical_px(inner.width), height = logical_px(inner.height);
  // Written as a negated test so that NaN fails it, since comparisons with NaN are false. A width
  // of 0.6 would round to 1 but is refused as well.
  if (!(inner.width >= 1 && inner.height >= 1) || width < 1 || height < 1) {
    return make_error("Invalid window size " + std::to_string(inner.width) + " x " +
                      std::to_string(inner.height));
  }
  gtk_window_resize(*w, width, height);
  // Remembered until on_configured sees this size, so that centring right after a resize uses it
  // and not the old one.
  pending_size_ = std::make_pair(width, height);
  return ok();
}

Result<void> WebWindow::set_position(LogicalPosition outer) {
  auto w = gtk_window();
  if (!w) return std::move(w).take_error();
  // Rounding NaN or infinity to an integer has no defined result. Negative places are allowed.
  if (!std::isfinite(outer.x) || !std::isfinite(outer.y))
    return make_error("Invalid window position");
  gtk_window_move(*w, logical_px(outer.x), logical_px(outer.y));
  return ok();
}

Result<void> WebWindow::center() {
  auto w = gtk_window();
  if (!w) return std::move(w).take_error();
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // Tries the window's own monitor, then the primary one, then the first in the list, so a window
  // that is not realized can be centred too.
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return make_error("No monitor to centre the window on");
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int inner_w = 0, inner_h = 0;
  gtk_window_get_size(*w, &inner_w, &inner_h);
  // A resize asked for just before may not have reached the window yet: the
  // size asked for counts, with the decorations measured while the window
  // was at rest (mid-resize, frame and window sizes disagree).
  if (pending_size_) std::tie(inner_w, inner_h) = *pending_size_;
  // In an area of 1920 x 1040 that starts at 0, 40, a window of 800 x 600 with decorations of 10
  // and 35 takes up 810 x 635. It goes to x = 1110 / 2 = 555 and y = 40 + 405 / 2 = 242, as the
  // division drops the half.
  const int width = inner_w + decoration_.first, height = inner_h + decoration_.second;
  gtk_window_move(*w, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  return ok();
}

Result<void> WebWindow::unminimize() {
  auto w = gtk_window();
  if (!w) return std::move(w).take_error();
  gtk_window_deiconify(*w);
  return ok();
}

Result<void> WebWindow::show() {
  auto w = gtk_window();
  if (!w) return std::move(w).take_error();
  gtk_widget_show(window_);
  // Beyond showing the window, this raises it and asks for focus, also when it was visible
  // already.
  gtk_window_present(*w);
  return ok();
}

Result<void> WebWindow::set_focus() {
  auto w = gtk_window();
  if (!w) return std::move(w).take_error();
  // Window managers may ignore a focus request without a recent time. Outside an event GTK has
  // none to give, so on X11 the server is asked for it, which takes a round trip.
  guint32 time = gtk_get_current_event_time();
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // The type is tested first because the server time call accepts X11 windows only; on another
  // backend the time stays as it was.
  if (time == GDK_CURRENT_TIME && gdk && GDK_IS_X11_WINDOW(gdk))
    time = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(*w, time);
  return ok();
}

}  // namespace webframe::gtk
