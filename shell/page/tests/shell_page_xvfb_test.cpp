// The shell page in the real no-client framelet under Xvfb. The build has no
// client, so its frame shows the table's "not found" answer; that document
// has the page's origin, and the test listens in it as a client would.
#include <gtest/gtest.h>

#include <memory>

#include "shared_store.h"
#include "webframe/testing/automation.h"
#include "webframe/testing/files.h"
#include "webframe/testing/ports.h"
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

Json eval(AutomatedProgram& p, const std::string& body) {
  auto r = p.client().eval(body);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : Json();
}

// Records every message the frame's current document receives.
constexpr const char* kListenInFrame = R"(
  const frame = document.getElementById('client');
  const doc = frame.contentDocument;
  if (!doc || !doc.URL.endsWith('/client/index.html') || doc.readyState !== 'complete') return false;
  if (!frame.contentWindow.__got) {
    frame.contentWindow.__got = [];
    frame.contentWindow.addEventListener('message', (e) =>
      frame.contentWindow.__got.push({origin: e.origin, fromParent: e.source === window, data: e.data}));
  }
  return true;)";

Json received(AutomatedProgram& p, const std::string& type) {
  return eval(p,
              "return (document.getElementById('client').contentWindow.__got || [])"
              ".filter((m) => m.data && m.data.type === " +
                  Json(type).dump() + ");");
}

TEST(ShellPageXvfb, TheFrameGetsConfigKeyStorageAndRoutes) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display && *display) << "this test needs an X display: run it under Xvfb";
  TempDir config, data;
  // Nothing listens on the port: the node is "up" by its files but does not
  // answer, so the identity look-up fails and the push goes on.
  const uint16_t port = webframe::testing::free_port();
  ASSERT_GT(port, 0);
  write_file(data / ".rpc_addr", "127.0.0.1:" + std::to_string(port) + "\n");
  write_file(data / ".cookie", "c00kie\n");
  fs::create_directories(config / "korvalent");
  auto store = SharedStore::open(config / "korvalent" / "shared-storage.sqlite");
  ASSERT_TRUE(store) << store.error();
  ASSERT_TRUE((*store)->write("korvalent-identity", "stored by another app"));

  auto started = AutomatedProgram::start(
      {FRAMELET_PROGRAM,
       {"--data-dir", data.path().string()},
       {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_CONFIG_HOME", config.path().string()}}});
  ASSERT_TRUE(started) << started.error();
  auto& p = **started;
  ASSERT_TRUE(p.client().wait_loaded()) << p.stderr_text();
  EXPECT_EQ(eval(p, "return document.title;"), "Korvalent App");

  // The timer pushes for ten seconds; the frame's listener is in well before.
  ASSERT_TRUE(eventually([&] { return eval(p, kListenInFrame) == true; })) << p.stderr_text();
  Json configs;
  ASSERT_TRUE(eventually([&] { return !(configs = received(p, "KORVALENT_RPC_CONFIG")).empty(); }));
  EXPECT_EQ(configs[0],
            Json({{"origin", "korvalent-app://localhost"},
                  {"fromParent", true},
                  {"data",
                   {{"type", "KORVALENT_RPC_CONFIG"},
                    {"rpcEndpoint", "http://127.0.0.1:" + std::to_string(port)},
                    {"rpcAuth", "Basic " + webframe::base64_encode("__cookie__:c00kie")},
                    {"nodeAddress", ""},
                    {"nodeDisplayName", ""}}}}));

  Json keys;
  ASSERT_TRUE(
      eventually([&] { return !(keys = received(p, "KORVALENT_PROTECTION_KEY")).empty(); }));
  auto key = webframe::base64_decode(keys[0]["data"]["key"].get<std::string>());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);

  // The window shows the loading state from the shell page's first paint,
  // and it gives way to the client's page once that has loaded.
  EXPECT_EQ(eval(p, R"(return fetch(location.href).then((r) => r.text()).then((t) =>
      new DOMParser().parseFromString(t, 'text/html').querySelector('body > #loading[role=status]')?.textContent ?? null);)"),
            "Loading Korvalent...");
  EXPECT_TRUE(eventually([&] {
    return eval(p,
                "return !document.getElementById('loading') && "
                "getComputedStyle(document.getElementById('client')).visibility === 'visible';") ==
           true;
  }));

  // The shared key was in the client's storage before it loaded.
  const std::string frame_storage = "document.getElementById('client').contentWindow.localStorage";
  EXPECT_EQ(eval(p, "return " + frame_storage + ".getItem('korvalent-identity');"),
            "stored by another app");
  // The client's change reaches the store; another app's change reaches the client.
  eval(p, frame_storage + ".setItem('korvalent-blocklist', '{\"users\":[]}'); return true;");
  EXPECT_TRUE(eventually([&] {
    auto all = (*store)->read(0);
    return all && all->changes.count("korvalent-blocklist") &&
           all->changes.at("korvalent-blocklist") == "{\"users\":[]}";
  }));
  ASSERT_TRUE((*store)->write("korvalent-identity", "changed by another app"));
  EXPECT_TRUE(eventually([&] {
    return eval(p, "return " + frame_storage + ".getItem('korvalent-identity');") ==
           "changed by another app";
  }));

  // A request from the client goes to the host; a route for this app comes back.
  // (The frame has no policy of its own, so the test may run code in it.)
  eval(p,
       "const w = document.getElementById('client').contentWindow; "
       "w.eval(\"parent.postMessage({type: 'KORVALENT_NAVIGATE', client: 'forum', path: '/s/1'}, "
       "location.origin)\"); return true;");
  EXPECT_TRUE(eventually([&] { return fs::exists(data / ".nav_request"); }));
  EXPECT_EQ(read_file(data / ".nav_request"), R"({"app":"forum","path":"/s/1"})");

  write_file(data / ".route_framelet", "/channels/@me/abc\n");
  Json routes;
  EXPECT_TRUE(eventually([&] { return (routes = received(p, "KORVALENT_NAVIGATE")).size() == 6; }))
      << routes;
  EXPECT_EQ(routes[0]["data"],
            Json({{"type", "KORVALENT_NAVIGATE"}, {"path", "/channels/@me/abc"}, {"delivery", 1}}));
  for (const auto& route : routes) EXPECT_EQ(route["data"], routes[0]["data"]);
  EXPECT_FALSE(fs::exists(data / ".route_framelet"));

  auto code = p.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << p.stderr_text();
}

}  // namespace
}  // namespace framelet
