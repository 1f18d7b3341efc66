// webframe_smoke: a small program on webframe that the smoke test and the
// benchmark drive. One window on the embedded smoke page, a handful of
// commands that expose what the test needs to see.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kSmokeAssets.h"
#include "webframe/app.h"
#include "webframe/paths.h"
#include "webframe/plugins.h"
#include "webframe/screen.h"

namespace {

using namespace webframe;

// What the test asks about later: events seen, links announced, URLs opened.
struct Observed {
  // Guards the three arrays below. The callbacks in main that append and the commands in handle
  // that read both take it.
  std::mutex mutex;
  Json window_events = Json::array();
  // Holds payloads as the text the listener received, unparsed, so a reader has to parse an entry
  // to get at its URLs.
  Json deep_link_payloads = Json::array();
  Json opened = Json::array();
};

// Tells a missing key from one of the wrong type, with the command and key named in both texts;
// the smoke test compares them word for word. A JSON null counts as the wrong type, while an empty
// string passes.
Result<std::string> text_arg(const Invocation& call, const char* key) {
  auto it = call.args.find(key);
  if (it == call.args.end())
    return make_error("command " + call.name + " missing required key " + key);
  if (!it->is_string()) {
    return make_error("command " + call.name + ": invalid type for key " + key +
                      ": expected a string, got " + it->type_name());
  }
  return it->get<std::string>();
}

// The counterpart of text_arg for numbers. Integers and fractions both come back as double, but a
// number written as a string, "5" say, is refused.
Result<double> number_arg(const Invocation& call, const char* key) {
  auto it = call.args.find(key);
  if (it == call.args.end())
    return make_error("command " + call.name + " missing required key " + key);
  if (!it->is_number()) {
    return make_error("command " + call.name + ": invalid type for key " + key +
                      ": expected a number, got " + it->type_name());
  }
  return it->get<double>();
}

// Turns a Result into the command's one answer: the value moved into Json, or the error as a plain
// text rejection. T has to be convertible to Json.
template <class T>
void answer(Reply& reply, Result<T> r) {
  if (r) {
    reply.resolve(Json(std::move(r.value())));
  } else {
    reply.reject_text(r.error());
  }
}

// There is no value to pass on here, so success reaches the page as null. For a Result<void> the
// compiler prefers this overload to the template.
void answer(Reply& reply, Result<void> r) {
  if (r) {
    reply.resolve(nullptr);
  } else {
    reply.reject_text(r.error());
  }
}

// The window's outer rectangle, captured from main-loop time and saved.
Result<std::string> screenshot(Window& window, const std::string& path) {
  // Each step needs the ones before it, and returns under its own text on failure, so the reply
  // tells which one broke.
  auto pos = window.outer_position();
  if (!pos) return make_error("Failed to get window position: " + pos.error());
  auto size = window.outer_size();
  if (!size) return make_error("Failed to get window size: " + size.error());
  auto displays = list_displays();
  if (!displays) return make_error("Failed to get screens: " + displays.error());
  // An empty list is a success for list_displays, but front() below needs at least one entry.
  if (displays->empty()) return make_error("No screens found");
  auto image = capture_display_area(displays->front(), pos->x, pos->y, size->width, size->height);
  if (!image) return make_error("Failed to capture: " + image.error());
  if (auto w = write_png(path, *image); !w)
    return make_error("Failed to save screenshot: " + w.error());
  // The caller gets its own path back as the command's value, which the tests compare with the one
  // they sent.
  return path;
}

// Gives the page a "type" to tell the events apart, plus the fields of that event. The last branch
// takes whatever alternative remains and reads its `focused`, so an alternative added to
// WindowEvent without that member stops the build here until it gets a branch.
Json event_json(const WindowEvent& event) {
  return std::visit(
      [](const auto& e) -> Json {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, WindowResized>) {
          return {{"type", "resized"}, {"width", e.size.width}, {"height", e.size.height}};
        } else if constexpr (std::is_same_v<E, WindowMoved>) {
          return {{"type", "moved"}, {"x", e.position.x}, {"y", e.position.y}};
        } else if constexpr (std::is_same_v<E, WindowCloseRequested>) {
          return {{"type", "close-requested"}};
        } else if constexpr (std::is_same_v<E, WindowDestroyed>) {
          return {{"type", "destroyed"}};
        } else {
          return {{"type", "focused"}, {"focused", e.focused}};
        }
      },
      event);
}

// Coroutines take their inputs by value: a lambda's captures would not
// outlive the first suspension.
Task<void> slow_echo(Reply reply, std::string text) {
  // The pause makes the answer come after handle() has returned, which shows that a reply can
  // outlive the call it came with.
  co_await sleep_for(std::chrono::milliseconds(50));
  reply.resolve(text);
}

Task<void> screenshot_task(AppHandle app, std::shared_ptr<Window> window, Reply reply,
                           std::string path) {
  co_await sleep_for(std::chrono::milliseconds(100));
  // Capturing by reference works because the coroutine waits for the call to finish: window and
  // path are parameters kept in its frame until then.
  auto shot = co_await app.call_on_ui([&] { return screenshot(*window, path); });
  answer(reply, std::move(shot));
}

// Runs one command by its exact, case-sensitive name. True means the name was known, even if the
// command was rejected; false leaves the answer to the framework, which rejects with "Command nope
// not found" for "nope". Branches that answer later move the reply into a task.
bool handle(const std::shared_ptr<Observed>& seen, Invocation& call) {
  const std::string& name = call.name;
  if (name == "echo") {
    answer(call.reply, text_arg(call, "text"));
  } else if (name == "ordered") {
    // The keys are deliberately not in alphabetical order: the test expects zeta, alpha, mid, so
    // sorting on the way would show.
    call.reply.resolve_ordered(webframe::OrderedJson{{"zeta", 1}, {"alpha", 2}, {"mid", 3}});
  } else if (name == "slow_echo") {
    auto text = text_arg(call, "text");
    if (!text) {
      // Rejected here, while the reply still belongs to the call; past this check it is moved into
      // the task.
      call.reply.reject_text(text.error());
      return true;
    }
    call.app.runtime().spawn(slow_echo(std::move(call.reply), *text));
  } else if (name == "set_size") {
    auto width = number_arg(call, "width");
    auto height = number_arg(call, "height");
    // Both values are read before either is judged. If both are bad, the page hears about the
    // width.
    if (!width || !height) {
      call.reply.reject_text(!width ? width.error() : height.error());
      return true;
    }
    // The size is a logical one: at scale 2 a request for 500 x 400 comes back as a resize to 1000
    // x 800.
    answer(call.reply, call.window->set_size({*width, *height}));
  } else if (name == "set_position") {
    auto x = number_arg(call, "x");
    auto y = number_arg(call, "y");
    if (!x || !y) {
      call.reply.reject_text(!x ? x.error() : y.error());
      return true;
    }
    answer(call.reply, call.window->set_position({*x, *y}));
  } else if (name == "center") {
    answer(call.reply, call.window->center());
  } else if (name == "focus") {
    // As a shell brings itself forward: each step's failure ignored.
    (void)call.window->unminimize();
    (void)call.window->show();
    answer(call.reply, call.window->set_focus());
  } else if (name == "monitors") {
    auto all = call.window->available_monitors();
    auto current = call.window->current_monitor();
    // Checks that both queries worked. A window that is on no known monitor is not a failure; it
    // shows as a null "current" in the reply.
    if (!all || !current) {
      call.reply.reject_text("Failed to list monitors");
      return true;
    }
    auto monitor_json = [](const Monitor& m) {
      return Json{{"x", m.position.x},
                  {"y", m.position.y},
                  {"width", m.size.width},
                  {"height", m.size.height},
                  {"scale", m.scale_factor}};
    };
    Json list = Json::array();
    for (const auto& m : *all) list.push_back(monitor_json(m));
    call.reply.resolve({{"all", list}, {"current", *current ? monitor_json(**current) : Json()}});
  } else if (name == "window_state") {
    auto inner = call.window->inner_size();
    auto scale = call.window->scale_factor();
    auto pos = call.window->outer_position();
    // One failed reading rejects the whole command, so the page does not get a partial state.
    if (!inner || !scale || !pos) {
      call.reply.reject_text("Failed to read the window");
      return true;
    }
    call.reply.resolve({{"width", inner->width},
                        {"height", inner->height},
                        {"scale", *scale},
                        {"x", pos->x},
                        {"y", pos->y},
                        {"label", call.window->label()}});
  } else if (name == "window_events") {
    std::lock_guard lock(seen->mutex);
    call.reply.resolve(seen->window_events);
  } else if (name == "announce") {
    auto it = call.args.find("urls");
    if (it == call.args.end() || !it->is_array()) {
      call.reply.reject_text("command announce missing required key urls");
      return true;
    }
    std::vector<std::string> urls;
    // An entry that is not a string is passed on as its JSON text, so the number 5 becomes "5" and
    // is not refused here.
    for (const auto& u : *it) urls.push_back(u.is_string() ? u.get<std::string>() : u.dump());
    // The announcement comes back through the event listener set up in main, which stores its
    // payload for deep_link_payloads.
    call.app.plugin<DeepLinkPlugin>()->announce(urls);
    call.reply.resolve(nullptr);
  } else if (name == "deep_link_payloads") {
    std::lock_guard lock(seen->mutex);
    call.reply.resolve(seen->deep_link_payloads);
  } else if (name == "deep_link_current") {
    answer(call.reply, call.app.plugin<DeepLinkPlugin>()->current());
  } else if (name == "open") {
    auto url = text_arg(call, "url");
    if (!url) {
      call.reply.reject_text(url.error());
      return true;
    }
    // The plugin checks the URL before the opener given to it in main runs, so a refused URL does
    // not turn up under "opened".
    answer(call.reply, call.app.plugin<ShellPlugin>()->open(*url));
  } else if (name == "opened") {
    std::lock_guard lock(seen->mutex);
    call.reply.resolve(seen->opened);
  } else if (name == "screenshot") {
    auto path = text_arg(call, "path");
    if (!path) {
      call.reply.reject_text(path.error());
      return true;
    }
    // As a program takes one: from a task, after a pause, with the capture
    // itself on the UI thread while its loop runs.
    call.app.runtime().spawn(screenshot_task(call.app, call.window, std::move(call.reply), *path));
  } else if (name == "drop_reply") {
    // Handled, but never answered: the framework must answer for it.
  } else if (name == "managed_count") {
    // Looks the state up by its type, int. The page gets null when none is managed, and 7 in a
    // normal run.
    auto* count = call.app.try_state<int>();
    call.reply.resolve(count ? Json(*count) : Json(nullptr));
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string page = "index.html";
  bool fail_setup = false;
  for (int i = 1; i < argc; ++i) {
    // Needs a value after it; a trailing --page is ignored and index.html stays. Arguments unknown
    // here, such as a deep link, are skipped and reach the builder through argv.
    if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) page = argv[i + 1];
    if (std::strcmp(argv[i], "--fail-setup") == 0) fail_setup = true;
  }

  // The lambda reads `page` by reference and returns a finished context. A failure comes back as
  // an error, checked before anything else is built.
  auto context = build_context_on_large_stack([&] {
    AppContext c;
    c.product = {"webframe smoke", "0.1.0", "org.korvalent.webframe-smoke"};
    WindowConfig w;
    // setup looks the window up by this label, and the tests expect it in the window list and in
    // the closing lines on stderr.
    w.label = "main";
    w.page = page;
    w.title = "webframe smoke";
    // Logical pixels. The screenshot test expects an 800 x 600 image at scale 1, the scaled test a
    // width of 1600 at scale 2.
    w.width = 800;
    w.height = 600;
    w.min_width = 320;
    w.min_height = 240;
    c.windows.push_back(w);
    // The loopback entry leaves the port open because the test's server gets a different one on
    // each start. 'wasm-unsafe-eval' lets the page run its WebAssembly. The test checks how the
    // served policy begins, up to the script hashes added after 'wasm-unsafe-eval', so the order
    // of the first directives matters.
    c.csp =
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
        "'unsafe-inline'; "
        "img-src 'self' data: blob:; connect-src 'self' http://127.0.0.1:*; frame-src 'self'; "
        "worker-src 'self' blob:";
    // The scheme has to match the links the tests announce and start the program with.
    c.plugins = Json::parse(
        R"({"shell": {"open": true}, "deep-link": {"desktop": {"schemes": ["korvalent-smoke"]}}})");
    c.assets = AssetTable(&kSmokeAssets);
    return c;
  });
  if (!context) {
    std::fprintf(stderr, "webframe_smoke: %s\n", context.error().c_str());
    return 1;
  }

  // Shared, because the callbacks below each hold a copy; the record lives as long as the last of
  // them.
  auto seen = std::make_shared<Observed>();
  auto data_dir = roaming_dir();
  Builder builder(argc, argv);
  builder
      .plugin(std::make_unique<ShellPlugin>([seen](const std::string& url) -> Result<void> {
        // Nothing is launched from a test run: the URL is only recorded.
        std::lock_guard lock(seen->mutex);
        seen->opened.push_back(url);
        return ok();
      }))
      .plugin(std::make_unique<DeepLinkPlugin>())
      .manage(7)
      .website_data_dir((data_dir ? *data_dir : std::filesystem::temp_directory_path()) /
                        "webframe-smoke" / "webview")
      .invoke_handler([seen](Invocation& call) { return handle(seen, call); })
      .on_window_event([seen](Window& window, const WindowEvent& event) {
        Json e = event_json(event);
        // The last events of a run are only seen in the program's output.
        if (e["type"] == "close-requested" || e["type"] == "destroyed") {
          std::fprintf(stderr, "webframe_smoke: window %s %s\n", window.label().c_str(),
                       e["type"].get<std::string>().c_str());
        }
        // The lock covers just the append. The event was converted before it, and its type is read
        // above because `e` is moved away here.
        std::lock_guard lock(seen->mutex);
        seen->window_events.push_back(std::move(e));
      })
      .setup([seen, fail_setup](AppHandle app) -> Result<void> {
        // Reaches stderr as "webframe_smoke: Setup failed: asked to fail" with exit code 1, which
        // the test looks for.
        if (fail_setup) return make_error("asked to fail");
        // An int is already managed (7, above), so this second one must be turned down. Were it
        // accepted, setup would fail and with it the start.
        if (app.manage(8)) return make_error("a second int was accepted as managed state");
        app.listen(DeepLinkPlugin::kNewUrlEvent, [seen](const std::string& payload) {
          std::lock_guard lock(seen->mutex);
          seen->deep_link_payloads.push_back(payload);
        });
        // Setup relies on the configured windows existing by the time it runs.
        if (!app.get_window("main")) return make_error("the main window does not exist at setup");
        return ok();
      });
  // Takes the context over and returns when the program ends, with its exit code or the reason it
  // could not run.
  auto code = builder.run(std::move(context.value()));
  if (!code) {
    std::fprintf(stderr, "webframe_smoke: %s\n", code.error().c_str());
    return 1;
  }
  return *code;
}
