// Starts webframe_smoke under Xvfb and drives its real window through the
// automation socket.
#include <arpa/inet.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <set>
#include <thread>

#include "webframe/testing/automation.h"
#include "webframe/testing/temp_dir.h"

namespace {

using namespace webframe;
using namespace webframe::testing;

// A loopback HTTP server that answers every request with a fixed text and
// the CORS header the app origin needs.
class LoopbackServer {
 public:
  // Port 0 lets the system pick a free port, which getsockname then reads back, so test runs side
  // by side do not collide. If bind or listen fails, the port stays 0 and no thread is started.
  LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
      return;
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once the socket listens and the port is stored, because serve() uses the
    // socket at once.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // The order matters: the flag ends the loop, join waits for the thread to leave it, and only
    // then is the socket closed, so the thread does not poll a closed descriptor. After a failed
    // start there is no thread to join.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The short timeout brings the loop back to the stop flag at least every 100 ms while no one
      // connects.
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      char buf[4096];
      pollfd q{c, POLLIN, 0};
      // Waits up to 2 s for the request so that a silent client cannot hold the thread for good.
      // What it says is not looked at: the reply is the same either way.
      if (::poll(&q, 1, 2000) > 0) (void)::recv(c, buf, sizeof buf, 0);
      // Counted before the reply goes out, so a page that has the text is already in the count the
      // test reads.
      ++requests_;
      // The Content-Length of 8 is the length of "loopback"; the two have to change together. The
      // allowed origin must be the page's own, or the browser engine would withhold the text from
      // it.
      const std::string reply =
          "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: korvalent-app://localhost\r\n"
          "Content-Type: text/plain\r\nContent-Length: 8\r\nConnection: close\r\n\r\nloopback";
      (void)::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  // Atomic, as is the counter below, because the test's thread and the server's thread both use
  // it.
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
};

// Starts the program and returns it once its page is usable. A failed start or load records a test
// failure and gives null, so callers assert on the result before using it.
std::unique_ptr<AutomatedProgram> start_smoke(std::vector<std::string> args = {},
                                              std::map<std::string, std::string> env = {}) {
  auto program = AutomatedProgram::start({WEBFRAME_SMOKE_PROGRAM, std::move(args), std::move(env)});
  EXPECT_TRUE(program) << program.error();
  if (!program) return nullptr;
  auto loaded = (*program)->client().wait_loaded();
  EXPECT_TRUE(loaded) << loaded.error() << (*program)->stderr_text();
  if (!loaded) return nullptr;
  // The page's own script may still be on its way when the first load is
  // reported on a busy machine: wait for what it sets up.
  auto& client = (*program)->client();
  EXPECT_TRUE(eventually([&] {
    auto r = client.eval("return typeof window.smoke;");
    return r && *r == "object";
  })) << (*program)->stderr_text();
  return std::move(program.value());
}

// Runs an awaited page expression and returns its JSON value.
Json page(AutomatedProgram& p, const std::string& expression) {
  // The parentheses let an expression of several parts be awaited as one; a value that is no
  // promise passes through await unchanged. On failure the caller gets null after the failure is
  // recorded with the expression.
  auto r = p.client().eval("return await (" + expression + ");");
  EXPECT_TRUE(r) << expression << ": " << r.error();
  return r ? *r : Json();
}

// The page's text in #id once it has left "waiting".
std::string settled_text(AutomatedProgram& p, const std::string& id) {
  // Keeps the last text read, even when the wait runs out, so the caller's own comparison fails
  // with what the page really showed.
  std::string text;
  eventually([&] {
    auto r = p.client().eval("return document.getElementById('" + id + "').textContent;");
    text = r && r->is_string() ? r->get<std::string>() : "";
    return !text.empty() && text != "waiting";
  });
  return text;
}

class Smoke : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display)
        << "these tests need an X display: run them under Xvfb (scripts/run-tests)";
    // The server is a member and so is listening before SetUp runs; the page learns its port from
    // the query string.
    program_ = start_smoke({"--page", "index.html?port=" + std::to_string(server_.port())});
    ASSERT_TRUE(program_);
  }
  void TearDown() override {
    // Null when SetUp failed, as TearDown runs then too. Otherwise a non-zero exit code fails the
    // test, even if its body passed.
    if (program_) {
      auto code = program_->quit();
      EXPECT_TRUE(code) << code.error();
      if (code) {
        EXPECT_EQ(*code, 0) << program_->stderr_text();
      }
    }
  }
  Json invoke(const std::string& name, const Json& args) {
    // dump() turns the name into a quoted literal and the arguments into JSON, both of which are
    // valid script. The answer is an object with "ok" and either "value" or "error"; a rejected
    // command is thus a value to compare, not a failed call.
    return page(*program_, "window.smoke.invoke(" + Json(name).dump() + ", " + args.dump() + ")");
  }

  // Declared before the program so that it is destroyed after it: the page keeps its server for as
  // long as it runs.
  LoopbackServer server_;
  std::unique_ptr<AutomatedProgram> program_;
};

TEST_F(Smoke, PageCallsACommandAndShowsTheReply) {
  // The page makes this call itself while loading; the calls below come from the test.
  EXPECT_EQ(settled_text(*program_, "reply"), "hello");
  EXPECT_EQ(invoke("slow_echo", {{"text", "later"}}), Json({{"ok", true}, {"value", "later"}}));
  // 7 is the first int the program manages. Its setup tries to add 8, which must not replace it.
  EXPECT_EQ(invoke("managed_count", Json::object())["value"], 7);
  // A result's key order reaches the page as the command wrote it.
  EXPECT_EQ(
      page(*program_, "window.__WEBFRAME__.invoke('ordered', {}).then(v => Object.keys(v).join())"),
      "zeta,alpha,mid");
  auto labels = program_->client().windows();
  ASSERT_TRUE(labels);
  EXPECT_EQ(*labels, std::vector<std::string>{"main"});
}

TEST_F(Smoke, BadCallsRejectWithTheirOwnText) {
  // Three sources of refusal: an unknown name (with "Echo" showing that case counts), the
  // command's own argument checks, and the framework's rules on dropped replies, permissions and
  // URL patterns.
  struct Case {
    const char* name;
    Json args;
    const char* error;
  } cases[] = {
      {"nope", Json::object(), "Command nope not found"},
      {"Echo", Json::object(), "Command Echo not found"},
      {"echo", Json::object(), "command echo missing required key text"},
      {"echo",
       {{"text", 5}},
       "command echo: invalid type for key text: expected a string, got number"},
      {"slow_echo", Json::object(), "command slow_echo missing required key text"},
      {"drop_reply", Json::object(), "Command drop_reply dropped its reply"},
      {"plugin:deep-link|get_current", Json::object(),
       "Command plugin:deep-link|get_current not allowed"},
      {"open",
       {{"url", "http://a"}},
       "Refused to open \"http://a\": it does not match the allowed pattern"},
  };
  for (const auto& c : cases) {
    // Comparing the whole object also catches a reply that carries a value beside its error.
    EXPECT_EQ(invoke(c.name, c.args), Json({{"ok", false}, {"error", c.error}})) << c.name;
  }
  // Errors of any JSON type come back as that value; a missing argument
  // object is an empty one.
  EXPECT_EQ(invoke("echo", nullptr)["error"], "command echo missing required key text");
  EXPECT_EQ(page(*program_, "window.smoke.invoke('echo', [1])")["error"],
            "Command echo refused: its arguments must be a JSON object");

  EXPECT_EQ(invoke("open", {{"url", "https://example.org/x"}}),
            Json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(invoke("opened", Json::object())["value"], Json::array({"https://example.org/x"}));

  // The bridge object cannot be replaced by the page.
  EXPECT_EQ(
      page(*program_,
           "(() => { window.__WEBFRAME__ = 1; return typeof window.__WEBFRAME__.invoke; })()"),
      "function");
}

TEST_F(Smoke, PolicyAllowsLoopbackAndRefusesOtherHosts) {
  Json loopback = page(*program_, "window.smoke.fetchLoopback()");
  EXPECT_EQ(loopback["ok"], true) << loopback.dump();
  EXPECT_EQ(loopback["text"], "loopback");
  // At least one, since the count covers any request that reached the server, not just this one.
  EXPECT_GE(server_.requests(), 1);

  Json foreign = page(*program_, "window.smoke.fetchForeign()");
  EXPECT_EQ(foreign["ok"], false) << foreign.dump();
  // Refused by the policy, not by a failed name lookup: the violation event
  // names the URL and the directive.
  Json violations = page(*program_, "window.smoke.violations");
  bool refused = false;
  // Prefixes are compared because the report may carry a path after the host, or more after the
  // directive's name.
  for (const auto& v : violations) {
    if (v["blockedURI"].get<std::string>().starts_with("http://example.invalid") &&
        v["directive"].get<std::string>().starts_with("connect-src")) {
      refused = true;
    }
  }
  EXPECT_TRUE(refused) << violations.dump();
}

TEST_F(Smoke, AssetsAreServedWithTypesAndThePolicy) {
  // The page computes this in WebAssembly, so it also needs the policy to allow that and the
  // module to arrive intact.
  EXPECT_EQ(settled_text(*program_, "wasm"), "42");

  Json html = page(*program_, "window.smoke.fetchText('/index.html')");
  EXPECT_EQ(html["status"], 200);
  EXPECT_TRUE(html["type"].get<std::string>().starts_with("text/html")) << html["type"];
  // The header is null when absent; an empty string then fails the check below with a readable
  // message instead of an exception.
  const std::string policy = html["policy"].is_string() ? html["policy"].get<std::string>() : "";
  EXPECT_TRUE(
      policy.starts_with("default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-"))
      << policy;

  Json wasm = page(*program_, "window.smoke.fetchText('/add.wasm')");
  EXPECT_EQ(wasm["type"], "application/wasm");
  // The policy goes with the HTML page and not with the other assets, here and for the large text.
  EXPECT_TRUE(wasm["policy"].is_null());

  // Decoded off the UI thread, whole.
  Json large = page(
      *program_, "window.smoke.fetchText('/large.txt').then(r => ({...r, text: r.text.length}))");
  EXPECT_EQ(large["status"], 200);
  // The page sends back the length instead of the text itself: 1024 * 1024 = 1048576 characters,
  // so a cut-off body would show.
  EXPECT_EQ(large["text"], 1024 * 1024);
  EXPECT_TRUE(large["policy"].is_null());

  // A plain miss, a name in the wrong case and a route-like path. The last shows that unknown
  // paths do not fall back to index.html.
  for (const char* missing : {"/nope.txt", "/INDEX.HTML", "/route/deeper"}) {
    Json r = page(*program_, std::string("window.smoke.fetchText('") + missing + "')");
    EXPECT_EQ(r["status"], 404) << missing << " " << r.dump();
  }
}

// The top frame stays on its origin: a web page asked for goes to the
// system's handler (here the recording opener) and the window stays put;
// other schemes go nowhere.
TEST_F(Smoke, TopLevelNavigationStaysOnItsOrigin) {
  const Json before = page(*program_, "location.href");
  ASSERT_TRUE(before.is_string() &&
              before.get<std::string>().starts_with("korvalent-app://localhost/"))
      << before;
  // A successful eval only says that the assignment ran; whether the window moved is checked
  // below. The file URL goes first, so by the time the web one is recorded, a list of exactly one
  // entry shows the file URL was not handed over.
  ASSERT_TRUE(program_->client().eval("location.href = 'file:///etc/passwd';").ok());
  ASSERT_TRUE(program_->client().eval("location.href = 'https://example.org/away';").ok());
  EXPECT_TRUE(eventually([&] {
    return invoke("opened", Json::object())["value"] == Json::array({"https://example.org/away"});
  })) << invoke("opened", Json::object()).dump();
  EXPECT_EQ(page(*program_, "location.href"), before);

  // The link must not have opened a second window either.
  EXPECT_EQ(*program_->client().windows(), std::vector<std::string>{"main"});
}

TEST_F(Smoke, AFrameCannotCallACommand) {
  // Parsed without exceptions: text that is not JSON, such as "waiting" after a timeout, gives a
  // value that is no object and stops the test on the next line.
  Json report = Json::parse(settled_text(*program_, "frame-report"), nullptr, false);
  ASSERT_TRUE(report.is_object()) << report;
  EXPECT_EQ(report["bridge"], "undefined");
  EXPECT_NE(report["parent"], "object");
  for (const char* key : {"guessed", "nosecret"}) {
    const std::string r = report[key];
    // Two outcomes are fine: the frame finds no message handler, or its message is refused by the
    // native side. Both mean no command ran.
    EXPECT_TRUE(r == "no handler" ||
                r.find("Command refused: the caller is not the window's page") != std::string::npos)
        << key << ": " << r;
    EXPECT_EQ(r.find("resolved"), std::string::npos) << r;
  }
}

// Distinct colours of a PNG (sampled), or 0 when it cannot be read.
size_t colours_in(const std::string& file, int expect_width, int expect_height) {
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), &error);
  EXPECT_NE(image, nullptr) << (error ? error->message : "");
  if (!image) return 0;
  // The loop below steps 4 bytes a pixel, which holds only with an alpha channel.
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image));
  EXPECT_EQ(gdk_pixbuf_get_width(image), expect_width);
  EXPECT_EQ(gdk_pixbuf_get_height(image), expect_height);
  std::set<uint32_t> colours;
  const guchar* px = gdk_pixbuf_read_pixels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  // Every fourth pixel in both directions: 200 x 150 = 30000 samples for an 800 x 600 image,
  // enough to tell a drawn page from a blank one.
  for (int y = 0; y < gdk_pixbuf_get_height(image); y += 4) {
    for (int x = 0; x < gdk_pixbuf_get_width(image); x += 4) {
      // Rows are found through the stride, as they may be padded beyond width * 4 bytes.
      const guchar* p = px + y * stride + x * 4;
      // Red, green and blue packed into one number, alpha left out: 0x20, 0x22, 0x25 become
      // 0x202225.
      colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
  }
  g_object_unref(image);
  return colours.size();
}

TEST_F(Smoke, ScreenshotOfTheWindowIsNotBlank) {
  ASSERT_EQ(settled_text(*program_, "reply"), "hello");
  // The page has drawn a frame; the window may reach the screen a little
  // later, so a blank first capture is taken again.
  page(*program_, "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))");
  const std::string file = (program_->home() / "shot.png").string();
  size_t colours = 0;
  eventually(
      [&] {
        Json shot = invoke("screenshot", {{"path", file}});
        EXPECT_EQ(shot, Json({{"ok", true}, {"value", file}}));
        colours = shot["ok"] == true ? colours_in(file, 800, 600) : 0;
        // A single colour means a blank capture and another try. A failed screenshot ends the wait
        // at once, since the check above has already recorded it.
        return colours > 1 || shot["ok"] != true;
      },
      10s);
  EXPECT_GT(colours, 1u);
}

// Where no page paints, the view's own background shows, as it does before
// a page's first paint: the suite's dark one, never WebKit's white.
TEST_F(Smoke, TheViewBehindAPageIsTheSuitesBackground) {
  ASSERT_EQ(settled_text(*program_, "reply"), "hello");
  // Clears both backgrounds and the content, then waits two animation frames so that the empty
  // page has been drawn before the first capture.
  page(*program_,
       "(document.documentElement.style.background = 'transparent', "
       "document.body.style.background = 'transparent', document.body.replaceChildren(), "
       "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))))");
  const std::string file = (program_->home() / "bare.png").string();
  uint32_t drawn = 0;
  eventually(
      [&] {
        Json shot = invoke("screenshot", {{"path", file}});
        // Ends the wait after a failed capture; `drawn` then keeps its last value, 0 if there was
        // none, and the check after the loop decides.
        if (shot["ok"] != true) return true;
        GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
        if (!image) return false;
        // The pixel at row 300, column 400: the middle of the 800 x 600 window, away from its
        // edges.
        const guchar* p = gdk_pixbuf_read_pixels(image) + 300 * gdk_pixbuf_get_rowstride(image) +
                          400 * gdk_pixbuf_get_n_channels(image);
        drawn = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        g_object_unref(image);
        return drawn == 0x202225;
      },
      10s);
  EXPECT_EQ(drawn, 0x202225u) << std::hex << drawn;
}

TEST_F(Smoke, DeepLinksAnnouncedReachTheListenerAsAJsonArray) {
  EXPECT_EQ(
      invoke("announce", {{"urls", {"korvalent-smoke://invite/abc", "korvalent-smoke://x"}}})["ok"],
      true);
  Json payloads;
  // The command's reply does not promise that the listener has run, so the test polls until the
  // payload is there.
  eventually([&] {
    payloads = invoke("deep_link_payloads", Json::object())["value"];
    return payloads.size() == 1;
  });
  ASSERT_EQ(payloads.size(), 1u) << payloads.dump();
  // Both links come in one payload, which is JSON text inside a JSON string and needs a second
  // parse.
  EXPECT_EQ(Json::parse(payloads[0].get<std::string>()),
            Json::array({"korvalent-smoke://invite/abc", "korvalent-smoke://x"}));
  // Started without a link, the program has none.
  EXPECT_EQ(invoke("deep_link_current", Json::object())["value"], Json::array());

  // The automation hook's emit reaches the same listener.
  ASSERT_TRUE(program_->client().emit("deep-link://new-url", "[\"korvalent-smoke://y\"]"));
  // Two payloads: the announcement above and this emitted one, appended by the same listener.
  EXPECT_TRUE(eventually(
      [&] { return invoke("deep_link_payloads", Json::object())["value"].size() == 2; }));
}

// At scale 2 every size the layer reports is twice the logical one.
TEST(SmokeScaled, ResizedEventsArriveInPhysicalPixels) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display && *display)
      << "these tests need an X display: run them under Xvfb (scripts/run-tests)";
  // "--other" is no link and must not be reported as one at the end of the test. GDK_SCALE makes
  // GTK count two physical pixels for each logical one.
  auto program = start_smoke({"korvalent-smoke://invite/started", "--other"}, {{"GDK_SCALE", "2"}});
  ASSERT_TRUE(program);
  Json state = page(*program, "window.smoke.invoke('window_state', {})")["value"];
  EXPECT_EQ(state["scale"], 2.0) << state.dump();
  // The configured width of 800 times the scale of 2.
  EXPECT_EQ(state["width"], 1600) << state.dump();
  // Opening the window is no resize.
  const Json opened = page(*program, "window.smoke.invoke('window_events', {})")["value"];
  for (const auto& e : opened) EXPECT_NE(e["type"], "resized") << e.dump();

  ASSERT_EQ(page(*program, "window.smoke.invoke('set_size', {width: 500, height: 400})")["ok"],
            true);
  Json resized;
  EXPECT_TRUE(eventually([&] {
    const Json events = page(*program, "window.smoke.invoke('window_events', {})")["value"];
    for (const auto& e : events) {
      // Keeps the latest resize seen, as more than one may be recorded before the poll comes
      // round.
      if (e["type"] == "resized") resized = e;
    }
    return !resized.is_null();
  }));
  // The 500 x 400 asked for, doubled.
  EXPECT_EQ(resized, Json({{"type", "resized"}, {"width", 1000}, {"height", 800}}));

  // Asks the program afresh on each call, so it can be polled; the result keeps the order in which
  // the events came.
  auto events_of = [&](const char* type) {
    const Json events = page(*program, "window.smoke.invoke('window_events', {})")["value"];
    Json found = Json::array();
    for (const auto& e : events) {
      if (e["type"] == type) found.push_back(e);
    }
    return found;
  };
  ASSERT_EQ(page(*program, "window.smoke.invoke('set_position', {x: 100, y: 50})")["ok"], true);
  EXPECT_TRUE(eventually([&] { return !events_of("moved").empty(); }));
  // The last move counts, since the window may have reported others on its way: 100, 50 logical is
  // 200, 100 physical.
  EXPECT_EQ(events_of("moved").back(), Json({{"type", "moved"}, {"x", 200}, {"y", 100}}));

  const Json monitors = page(*program, "window.smoke.invoke('monitors', {})")["value"];
  // The size of the virtual screen the tests run on, in physical pixels; the positions worked out
  // below depend on it.
  const Json screen = {{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}, {"scale", 2.0}};
  EXPECT_EQ(monitors["all"], Json::array({screen})) << monitors.dump();
  EXPECT_EQ(monitors["current"], screen);

  // 500 x 400 logical on a 960 x 540 logical screen.
  ASSERT_EQ(page(*program, "window.smoke.invoke('center', {})")["ok"], true);
  EXPECT_TRUE(eventually([&] {
    const Json s = page(*program, "window.smoke.invoke('window_state', {})")["value"];
    // Physical: (1920 - 1000) / 2 = 460 and (1080 - 800) / 2 = 140.
    return s["x"] == 460 && s["y"] == 140;
  }));
  // Centring right after a resize centres the size asked for, not the old one.
  ASSERT_EQ(page(*program,
                 "window.smoke.invoke('set_size', {width: 600, height: 300})"
                 ".then(() => window.smoke.invoke('center', {}))")["ok"],
            true);
  Json centred;
  EXPECT_TRUE(eventually([&] {
    centred = page(*program, "window.smoke.invoke('window_state', {})")["value"];
    // 600 x 300 is 1200 x 600 physical, so (1920 - 1200) / 2 = 360 and (1080 - 600) / 2 = 240.
    // Centring with the old size would give 460 and 140 again.
    return centred["x"] == 360 && centred["y"] == 240;  // physical, at scale 2
  })) << centred.dump();
  EXPECT_EQ(page(*program, "window.smoke.invoke('focus', {})"),
            Json({{"ok", true}, {"value", nullptr}}));

  // The link from the command line is still the current one, without the "--other" that followed
  // it.
  EXPECT_EQ(page(*program, "window.smoke.invoke('deep_link_current', {})")["value"],
            Json::array({"korvalent-smoke://invite/started"}));
  auto code = program->quit();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
}

// Runs the program to its end without automation; its exit code and output.
std::pair<int, std::string> run_to_end(std::vector<std::string> args,
                                       std::map<std::string, std::string> env,
                                       std::vector<std::string> drop_env = {}) {
  // A home of its own keeps the run away from the user's settings. It lives until this function
  // returns, after the wait for the program.
  const webframe::testing::TempDir home("webframe-smoke");
  EXPECT_FALSE(home.path().empty());
  env["HOME"] = home.path().string();
  env["XDG_CONFIG_HOME"] = home.path().string() + "/config";
  SpawnOptions options{WEBFRAME_SMOKE_PROGRAM, std::move(args)};
  options.extra_env = std::move(env);
  options.drop_env = std::move(drop_env);
  // Keeps a socket path in the test's own environment from reaching the program. The socket test
  // below sets the same variable through `env`, and that value has to win over this removal.
  options.drop_env.push_back("WEBFRAME_AUTOMATION_SOCKET");
  options.pipe_output = true;
  auto child = ChildProcess::spawn(options);
  EXPECT_TRUE(child) << child.error();
  if (!child) return {-1, ""};
  const int out = child->take_stdout(), err = child->take_stderr();
  std::string text;
  // Stderr comes first in the text, then stdout, whatever order they were written in. Reading
  // stops when the program's end of the pipe is closed.
  for (int fd : {err, out}) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
  }
  // Two layers: the outer result says whether waiting worked, the inner value is there only if the
  // program ended within 30 s.
  auto code = child->wait_for(30s);
  EXPECT_TRUE(code && code->has_value());
  // -1 stands for a program that gave no exit code, a value the callers' checks for 1 do not
  // accept.
  return {code && code->has_value() ? **code : -1, text};
}

// Closing the window, and the end of a session (SIGTERM, SIGINT), all close
// it as its close button does: CloseRequested, Destroyed, exit code 0.
TEST(SmokeStart, ClosingTheLastWindowOrASignalEndsTheRun) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display && *display)
      << "these tests need an X display: run them under Xvfb (scripts/run-tests)";
  for (const char* how : {"close", "SIGTERM", "SIGINT"}) {
    SCOPED_TRACE(how);
    auto program = start_smoke();
    ASSERT_TRUE(program);
    // A view, because == on two plain C strings would compare addresses and not text.
    const std::string_view way(how);
    if (way == "close") {
      ASSERT_TRUE(program->client().close());
    } else {
      ASSERT_EQ(::kill(program->process().pid(), way == "SIGTERM" ? SIGTERM : SIGINT), 0);
    }
    // Waits without calling quit(), since the close or the signal alone has to end the program.
    auto code = program->process().wait_for(20s);
    ASSERT_TRUE(code && code->has_value()) << program->stderr_text();
    EXPECT_EQ(**code, 0);
    const std::string out = program->stderr_text();
    const auto requested = out.find("webframe_smoke: window main close-requested");
    const auto destroyed = out.find("webframe_smoke: window main destroyed");
    // Both lines must be found before their places are compared: npos is the largest value, so a
    // missing "destroyed" line would otherwise pass the order check.
    ASSERT_NE(requested, std::string::npos) << out;
    ASSERT_NE(destroyed, std::string::npos) << out;
    EXPECT_LT(requested, destroyed);
  }
}

TEST(SmokeStart, AFailingSetupHookOrAMissingDisplayEndsTheRun) {
  // The hook fails before the program settles into its run, so it ends by itself and needs no
  // automation to close it.
  auto [code, text] = run_to_end({"--fail-setup"}, {});
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find("webframe_smoke: Setup failed: asked to fail"), std::string::npos) << text;

  // Both variables go, because GTK could otherwise still find a Wayland display.
  auto [no_display_code, no_display_text] = run_to_end({}, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(no_display_code, 1);
  EXPECT_NE(no_display_text.find("Failed to initialise GTK"), std::string::npos) << no_display_text;
}

// Whoever reaches the automation socket runs script in the pages: a folder
// that others may enter gets no socket.
TEST(SmokeStart, NoAutomationSocketInAFolderOthersMayEnter) {
  const webframe::testing::TempDir dir("webframe-socket");
  const std::filesystem::path open = dir.path() / "open";
  std::filesystem::create_directories(open);
  // Set explicitly because the mode of a new folder depends on the umask. 0755 lets group and
  // others enter, which is the case to be refused.
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  auto [code, text] =
      run_to_end({"--fail-setup"}, {{"WEBFRAME_AUTOMATION_SOCKET", (open / "a.sock").string()}});
  // This code comes from --fail-setup, which just makes the run end; the refusal itself shows in
  // the text and in the missing socket file.
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find("refusing the automation socket"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(open / "a.sock"));
}

}  // namespace
