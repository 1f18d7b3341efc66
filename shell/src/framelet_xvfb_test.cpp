// Starts the real shell builds under Xvfb, each with temporary folders, and
// drives them through the automation socket and xdotool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "data_folder_lock.h"
#include "webframe/files.h"
#include "webframe/testing/automation.h"
#include "webframe/testing/files.h"
#include "webframe/testing/temp_dir.h"
#include "webframe/text.h"

namespace framelet {
namespace {

namespace fs = std::filesystem;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::eventually;
using webframe::testing::read_file;
using webframe::testing::TempDir;
using webframe::testing::write_file;
using namespace std::chrono_literals;

const fs::path kDist = FRAMELET_DIST_DIR;

// An empty id means the plain build, <dist>/framelet; "forum" gives
// <dist>/apps/forum/framelet-forum.
fs::path build_of(const std::string& id) {
  return id.empty() ? kDist / "framelet" : kDist / "apps" / id / ("framelet-" + id);
}

// `config` (XDG_CONFIG_HOME) may be shared by several programs; by default
// each program has its own.
std::unique_ptr<AutomatedProgram> start(const fs::path& program, std::vector<std::string> args,
                                        const fs::path& config = {}) {
  // An empty bus address makes load_protection_key skip the Secret Service and use the key file,
  // so the shells under test leave the user's real keyring alone.
  std::map<std::string, std::string> env = {{"DBUS_SESSION_BUS_ADDRESS", ""}};
  if (!config.empty()) env["XDG_CONFIG_HOME"] = config.string();
  auto p = AutomatedProgram::start({program, std::move(args), env});
  EXPECT_TRUE(p) << p.error();
  if (!p) return nullptr;
  // Waiting for the page here lets callers evaluate script at once. A failure is recorded with the
  // shell's stderr and answered with null, so callers must check the pointer before using it.
  auto loaded = (*p)->client().wait_loaded();
  EXPECT_TRUE(loaded) << loaded.error() << (*p)->stderr_text();
  return loaded ? std::move(p.value()) : nullptr;
}

// {"ok": true, "value": ...} or {"ok": false, "error": ...}, as the page sees it.
Json invoke(AutomatedProgram& p, const std::string& name, const Json& args = Json::object()) {
  // Name and arguments are pasted in as JSON, which JavaScript reads as literals, so a quote
  // inside a path needs no further escaping. A rejected command is caught in the page and comes
  // back as a value; `r` itself fails when the evaluation does.
  auto r = p.client().eval("try { return {ok: true, value: await window.__WEBFRAME__.invoke(" +
                           Json(name).dump() + ", " + args.dump() +
                           ")}; } catch (e) { return {ok: false, error: e}; }");
  EXPECT_TRUE(r) << name << ": " << r.error();
  return r ? *r : Json();
}

// The whole answer expected from invoke, so that one comparison checks both the outcome and the
// value.
Json ok(const Json& value) {
  return {{"ok", true}, {"value", value}};
}
Json failed(const Json& error) {
  return {{"ok", false}, {"error", error}};
}

// Returns what the command prints on standard output. A command that prints nothing or cannot be
// started gives an empty string, and the exit status is dropped, so callers judge by the text.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

// The window id stays text because it is pasted into further xdotool commands; the numbers are
// pixels and stay 0 when xdotool does not report them.
struct XGeometry {
  std::string window;
  int x = 0, y = 0, width = 0, height = 0;
};

// The program's visible top-level X window, as the X server places it.
std::optional<XGeometry> x_geometry(AutomatedProgram& p) {
  std::istringstream ids(run("xdotool search --onlyvisible --pid " +
                             std::to_string(p.process().pid()) + " 2>/dev/null"));
  std::string id;
  // The first id printed is taken. No id means that no visible window exists yet, which callers
  // handle by polling.
  if (!(ids >> id)) return std::nullopt;
  XGeometry g{id};
  std::istringstream shell(run("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
  std::string line;
  while (std::getline(shell, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    // For "X=210" `eq` is 1, so the number is read from "210". Keys not named below are ignored.
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// A failed evaluation gives a null value, which equals no size, so a polling caller simply tries
// again.
Json inner_size(AutomatedProgram& p) {
  auto r = p.client().eval("return [window.innerWidth, window.innerHeight];");
  return r ? *r : Json();
}

// Empties the caller's pointer, so that the same variable can take the next start. An ASSERT here
// leaves this helper but not the calling test, which runs on.
void quit(std::unique_ptr<AutomatedProgram>& p) {
  ASSERT_TRUE(p);
  auto code = p->quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << p->stderr_text();
  p.reset();
}

class FrameletXvfb : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a missing display is reported
  // once instead of as a row of failed starts.
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display)
        << "these tests need an X display: run them under Xvfb (scripts/run-tests)";
  }
};

TEST_F(FrameletXvfb, OpensAtTheDefaultSizeCentred) {
  TempDir data;
  auto p = start(build_of(""), {"--data-dir", data.path().string()});
  ASSERT_TRUE(p);
  // The window may reach its final size after the page has loaded, so the size is polled rather
  // than read once.
  EXPECT_TRUE(eventually([&] {
    return inner_size(*p) == Json::array({1000, 680});
  })) << inner_size(*p);
  std::optional<XGeometry> g;
  EXPECT_TRUE(eventually([&] {
    g = x_geometry(*p);
    // The screen is taken to be 1920 by 1080: a window of 1000 by 680 belongs at 460,200, and 40
    // pixels either way are accepted.
    return g && std::abs(g->x - (1920 - g->width) / 2) <= 40 &&
           std::abs(g->y - (1080 - g->height) / 2) <= 40;
  })) << (g ? std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) +
                  "x" + std::to_string(g->height)
            : "no window");
  // The client-less shell page is served, and its frame has nothing to show.
  auto title = p->client().eval("return document.title;");
  EXPECT_EQ(title ? *title : Json(), "Korvalent App");
  quit(p);
}

// Both starts get the same config folder, since the geometry file lives there; with a folder for
// each program the second start would not find the saved place.
TEST_F(FrameletXvfb, AMoveIsSavedAndRestoredOnTheNextStart) {
  TempDir config, data;
  const std::vector<std::string> args = {"--app-id", "forum", "--data-dir", data.path().string()};
  const fs::path geom_file = config / "korvalent" / "app-windows" / "forum.json";
  auto p = start(build_of("forum"), args, config.path());
  ASSERT_TRUE(p);
  std::optional<XGeometry> g;
  // The move needs the window's id, so the window must be visible first.
  ASSERT_TRUE(eventually([&] { return (g = x_geometry(*p)).has_value(); }));
  run("xdotool windowmove " + g->window + " 210 140");
  Json saved;
  EXPECT_TRUE(eventually([&] {
    // Parsing with exceptions off turns empty or incomplete text into a value that is no object,
    // so the poll goes on until a complete file with the new position is there.
    saved = Json::parse(read_file(geom_file), nullptr, false);
    return saved.is_object() && saved.value("x", 0.0) == 210 && saved.value("y", 0.0) == 140;
  })) << saved;
  // The move changed the position alone: width and height are still the default 1000 by 680.
  EXPECT_EQ(saved, Json({{"x", 210.0}, {"y", 140.0}, {"w", 1000.0}, {"h", 680.0}}));
  // The shell must have ended before the file is rewritten below, or a late save of its own could
  // replace the new numbers.
  quit(p);

  // A saved size of its own is restored as well.
  write_file(geom_file, R"({"x":330,"y":120,"w":900,"h":500})");
  p = start(build_of("forum"), args, config.path());
  ASSERT_TRUE(p);
  EXPECT_TRUE(eventually([&] {
    g = x_geometry(*p);
    return g && g->x == 330 && g->y == 120;
  })) << (g ? std::to_string(g->x) + "," + std::to_string(g->y) : "no window");
  EXPECT_TRUE(eventually([&] {
    return inner_size(*p) == Json::array({900, 500});
  })) << inner_size(*p);
  quit(p);
}

// The shells share one config folder, so the two forum builds compete for the same folder names
// while feed has a numbering of its own.
TEST_F(FrameletXvfb, BuildsRunAtOnceEachOnItsOwnDataFolder) {
  TempDir config, data;
  const fs::path webview = config / "korvalent" / "webview";
  auto args = [&](const char* id) {
    return std::vector<std::string>{"--app-id", id, "--data-dir", data.path().string()};
  };
  auto forum = start(build_of("forum"), args("forum"), config.path());
  // start returns after the page has loaded, so the first shell already holds "forum" when this
  // one looks, and this one takes "forum-2".
  auto forum2 = start(build_of("forum"), args("forum"), config.path());
  auto feed = start(build_of("feed"), args("feed"), config.path());
  ASSERT_TRUE(forum && forum2 && feed);

  // The three folders are held; a fourth shell would get the next one.
  auto next_forum = DataFolderLock::acquire(webview, "forum");
  auto next_feed = DataFolderLock::acquire(webview, "feed");
  ASSERT_TRUE(next_forum && next_feed);
  EXPECT_EQ(next_forum->folder(), webview / "forum-3");
  EXPECT_EQ(next_feed->folder(), webview / "feed-2");

  // Each page keeps its own storage.
  int n = 0;
  // The shells write 1, 2 and 3 under the same key, and each page must read back its own number.
  for (auto* p : {forum.get(), forum2.get(), feed.get()}) {
    const std::string who = std::to_string(++n);
    auto r = p->client().eval("localStorage.setItem('who', '" + who +
                              "'); return localStorage.getItem('who');");
    EXPECT_EQ(r ? *r : Json(), who);
  }
  // All share one origin and one shared store.
  EXPECT_EQ(
      invoke(*forum, "shared_storage_write", {{"key", "korvalent-identity"}, {"value", "id"}}),
      ok({{"revision", 1}}));
  // The write came from the forum page; feed, another process with another data folder, must see
  // it at the same revision.
  const Json seen = invoke(*feed, "shared_storage_read", {{"since", 0}});
  EXPECT_EQ(seen, ok({{"revision", 1}, {"changes", {{"korvalent-identity", "id"}}}}));
  auto origin = feed->client().eval("return location.origin;");
  EXPECT_EQ(origin ? *origin : Json(), "korvalent-app://localhost");

  quit(forum);
  quit(forum2);
  quit(feed);
  // The shells' locks ended with their processes, so the search finds the unnumbered folder again,
  // although this test still holds "forum-3" until the assignment replaces it.
  next_forum = DataFolderLock::acquire(webview, "forum");
  ASSERT_TRUE(next_forum);
  EXPECT_EQ(next_forum->folder(), webview / "forum");
}

TEST_F(FrameletXvfb, ThePageCallsTheCommandsThroughTheBridge) {
  TempDir data;
  auto p = start(build_of("chat"), {"--data-dir", data.path().string(), "--app-id", "chat"});
  ASSERT_TRUE(p);

  // The two files are checked in turn, the address before the cookie: adding the first moves the
  // error on to the second.
  EXPECT_EQ(invoke(*p, "get_rpc_config"), failed("node not running: .rpc_addr missing"));
  write_file(data / ".rpc_addr", "127.0.0.1:18444\n");
  EXPECT_EQ(invoke(*p, "get_rpc_config"), failed("node not running: .cookie missing"));
  // The blanks and the line break around the cookie must be gone before it is encoded: the header
  // expected below is built from "c00kie" alone.
  write_file(data / ".cookie", " c00kie \n");
  const Json config = invoke(*p, "get_rpc_config");
  EXPECT_EQ(config, ok({{"endpoint", "http://127.0.0.1:18444"},
                        {"auth", "Basic " + webframe::base64_encode("__cookie__:c00kie")},
                        {"nodeAddress", ""},
                        {"nodeDisplayName", ""}}));
  // The path is /s/"x", with real quotes, so the request file is valid JSON only when they are
  // escaped again on writing.
  EXPECT_EQ(invoke(*p, "request_navigate", {{"app", "forum"}, {"path", "/s/\"x\""}}), ok(nullptr));
  EXPECT_EQ(read_file(data / ".nav_request"), R"({"app":"forum","path":"/s/\"x\""})");
  EXPECT_EQ(invoke(*p, "request_navigate", {{"app", "forum"}}),
            failed("invalid args `path` for command `request_navigate`: command "
                   "request_navigate missing required key path"));

  // No route has been written yet, and that is a null value, not an error.
  EXPECT_EQ(invoke(*p, "poll_route"), ok(nullptr));
  // Written whole, as the host writes routes. The shell page polls the same
  // command on its own timer, so its poll can claim a route between the
  // write and this call; each route is claimed once, by one of the two, and
  // a route the page took is written again for this call to take.
  Json taken;
  // Stops as soon as this call gets the route. Five rounds bound the wait; if the page's own poll
  // won all of them, the check after the loop fails.
  for (int attempt = 0; attempt < 5 && taken != ok("/dm/abc"); ++attempt) {
    ASSERT_TRUE(
        webframe::write_file_whole(data / ".route_chat", "/dm/abc\n", webframe::Durability::kCheap));
    taken = invoke(*p, "poll_route");
    EXPECT_TRUE(taken == ok("/dm/abc") || taken == ok(nullptr)) << taken;
    // The file must be gone whichever of the two polls claimed it.
    EXPECT_FALSE(fs::exists(data / ".route_chat"));
  }
  EXPECT_EQ(taken, ok("/dm/abc"));

  EXPECT_EQ(invoke(*p, "focus_self"), ok(nullptr));
  // handle_command returns false for an unknown name, and the page sees that as a rejected call
  // with this text.
  EXPECT_EQ(invoke(*p, "nope"), failed("Command nope not found"));

  // Without a keyring the protection key comes from a private file.
  const Json key = invoke(*p, "storage_protection_key");
  ASSERT_EQ(key["ok"], true) << key;
  auto bytes = webframe::base64_decode(key["value"].get<std::string>());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 32u);
  // No config folder was passed to start, so the key lies under the program's own home.
  const fs::path key_file = p->home() / "config" / "korvalent" / "storage-protection.key";
  struct stat st {};
  ASSERT_EQ(::stat(key_file.c_str(), &st), 0);
  // The mask leaves out the file-type bits, so that the permissions alone are compared.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Comparing the whole answer shows that a second call returns the stored key instead of making
  // another.
  EXPECT_EQ(invoke(*p, "storage_protection_key"), key);
  quit(p);
}

// Needs no display and so does not use the fixture: main resolves its options first and returns 2
// before it builds a window.
TEST(FrameletStart, RefusesAnAppIdThatCouldNameAnotherFile) {
  for (const char* id : {"../escape", "Forum", "a/b"}) {
    webframe::SpawnOptions options{build_of(""), {"--app-id", id}};
    options.pipe_output = true;
    auto child = webframe::ChildProcess::spawn(options);
    ASSERT_TRUE(child) << child.error();
    // Both pipes are taken over and must be closed here. Reading stderr to its end before waiting
    // keeps the child from blocking on a full pipe.
    const int out = child->take_stdout(), err = child->take_stderr();
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(err, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(err);
    ::close(out);
    // The outer result tells whether waiting worked, the inner one whether there is an exit code;
    // both are checked before the code is read.
    auto code = child->wait_for(20s);
    ASSERT_TRUE(code && code->has_value());
    EXPECT_EQ(**code, 2) << id;
    EXPECT_NE(text.find("refusing --app-id"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace framelet
