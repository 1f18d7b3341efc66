// The programs together under Xvfb: the stand-in node, shells with and
// without a client, and the host's navigation broker. Every shell is driven
// through its automation socket.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "e2e_support.h"
#include "shared_store.h"
#include "webframe/testing/automation.h"
#include "webframe/testing/files.h"
#include "webframe/text.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;
using webframe::testing::read_file;
using webframe::testing::write_file;
using webframe::testing::write_program;

constexpr const char* kOrigin = "korvalent-app://localhost";

Json eval(AutomationClient& c, const std::string& body) {
  auto r = c.eval(body);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : Json();
}

// True once the frame holds its finished document at /client/index.html.
constexpr const char* kFrameReady = R"(
  const doc = document.getElementById('client').contentDocument;
  return !!doc && doc.URL.endsWith('/client/index.html') && doc.readyState === 'complete';)";

// Records every message the frame's current document receives, once that
// document is a finished page under /client/ (a client's router may have
// moved it off index.html by then).
constexpr const char* kListenInFrame = R"(
  const frame = document.getElementById('client');
  const doc = frame.contentDocument;
  if (!doc || !new URL(doc.URL).pathname.startsWith('/client/') || doc.readyState !== 'complete') return false;
  const w = frame.contentWindow;
  if (!w.__got) {
    w.__got = [];
    w.addEventListener('message', (e) =>
      w.__got.push({origin: e.origin, fromParent: e.source === window, data: e.data}));
  }
  return true;)";

// The test client's record (see test-client/src/main.ts), or null before it runs.
constexpr const char* kTestClient =
    "const c = document.getElementById('client').contentWindow.__testClient; "
    "return c ? {received: c.received, config: c.config, info: c.info, error: c.error} : null;";

// A client frame's local storage, as seen from the shell page (same origin).
const std::string kFrameStorage = "document.getElementById('client').contentWindow.localStorage";

std::unique_ptr<AutomatedProgram> start_shell(const fs::path& program, const fs::path& data_dir,
                                              const fs::path& config) {
  auto started = AutomatedProgram::start(
      {program,
       {"--data-dir", data_dir.string()},
       {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_CONFIG_HOME", config.string()}}});
  EXPECT_TRUE(started) << started.error();
  if (!started) return nullptr;
  auto loaded = (*started)->client().wait_loaded();
  EXPECT_TRUE(loaded) << loaded.error() << (*started)->stderr_text();
  if (!loaded) return nullptr;
  return std::move(*started);
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "this test needs an X display: run it under Xvfb";
  }

  TempDir root_;
  // Declared after the folder, so it runs first: what the programs left
  // running is ended before their folder goes.
  ProcessSweep sweep_{root_.path()};
};

TEST_F(EndToEnd, TheTestClientGetsTheNodeConfigurationAndCallsTheNode) {
  auto node = Node::start(qn_program(E2E_QN));
  ASSERT_TRUE(node) << node.error();
  auto shell = start_shell(E2E_SHELL, (*node)->network_dir(), root_ / "config");
  ASSERT_TRUE(shell);
  auto& c = shell->client();

  Json client;
  ASSERT_TRUE(eventually(
      [&] {
        client = eval(c, kTestClient);
        return client.is_object() && (!client["info"].is_null() || !client["error"].is_null());
      },
      30s))
      << client << shell->stderr_text() << (*node)->output();
  EXPECT_TRUE(client["error"].is_null()) << client["error"];

  Json first;
  for (const auto& m : client["received"]) {
    if (m["data"].is_object() && m["data"].value("type", "") == "KORVALENT_RPC_CONFIG") {
      first = m;
      break;
    }
  }
  ASSERT_TRUE(first.is_object()) << client;
  EXPECT_EQ(first["origin"], kOrigin);
  EXPECT_EQ(first["fromParent"], true);
  EXPECT_EQ(first["data"]["rpcEndpoint"], (*node)->endpoint());
  EXPECT_EQ(first["data"]["rpcAuth"],
            "Basic " + webframe::base64_encode("__cookie__:" + (*node)->cookie()));

  // The answer came from this node: its RPC port is the endpoint's.
  const Json& info = client["info"];
  EXPECT_EQ(info["network"], "regtest") << info;
  ASSERT_TRUE(info["rpc_port"].is_number()) << info;
  EXPECT_TRUE((*node)->endpoint().ends_with(":" + std::to_string(info["rpc_port"].get<int>())))
      << info;

  auto code = shell->quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell->stderr_text();
}

TEST_F(EndToEnd, TwoShellsShareTheirSharedKeysWithoutLosingWrites) {
  const fs::path config = root_ / "config";
  fs::create_directories(root_ / "data");
  auto a = start_shell(E2E_PLAIN_SHELL, root_ / "data", config);
  ASSERT_TRUE(a);
  auto b = start_shell(E2E_DIST_DIR "/apps/forum/framelet-forum", root_ / "data", config);
  ASSERT_TRUE(b);
  // The storage mirrors run once the frames have started.
  ASSERT_TRUE(eventually([&] { return eval(a->client(), kFrameReady) == true; }))
      << a->stderr_text();
  ASSERT_TRUE(eventually([&] { return eval(b->client(), kFrameReady) == true; }))
      << b->stderr_text();

  auto value_in = [&](AutomatedProgram& p, const std::string& key) {
    return eval(p.client(), "return " + kFrameStorage + ".getItem(" + Json(key).dump() + ");");
  };

  eval(a->client(), kFrameStorage + ".setItem('korvalent-identity', 'written in A'); return true;");
  EXPECT_TRUE(eventually([&] { return value_in(*b, "korvalent-identity") == "written in A"; }, 5s))
      << value_in(*b, "korvalent-identity");

  // Both write different shared keys in the same moment.
  auto burst = [](const std::string& key, const std::string& prefix) {
    return kFrameStorage + ".setItem(" + Json(key).dump() + ", " + Json(prefix).dump() +
           "); for (let i = 0; i < 10; i++) " + kFrameStorage + ".setItem(" +
           Json("sc:" + prefix).dump() + " + i, " + Json(prefix).dump() + " + i); return true;";
  };
  std::thread in_b([&] { eval(b->client(), burst("sc:only-b", "b")); });
  eval(a->client(), burst("korvalent-blocklist", "a"));
  in_b.join();

  std::vector<std::pair<std::string, std::string>> expected = {{"korvalent-blocklist", "a"},
                                                               {"sc:only-b", "b"}};
  for (int i = 0; i < 10; ++i) {
    expected.emplace_back("sc:a" + std::to_string(i), "a" + std::to_string(i));
    expected.emplace_back("sc:b" + std::to_string(i), "b" + std::to_string(i));
  }
  for (AutomatedProgram* p : {a.get(), b.get()}) {
    for (const auto& [key, value] : expected) {
      EXPECT_TRUE(eventually([&] { return value_in(*p, key) == value; }, 5s))
          << key << " in " << (p == a.get() ? "A" : "B") << ": " << value_in(*p, key);
    }
  }
  auto store = framelet::SharedStore::open(config / "korvalent" / "shared-storage.sqlite");
  ASSERT_TRUE(store) << store.error();
  auto all = (*store)->read(0);
  ASSERT_TRUE(all) << all.error();
  for (const auto& [key, value] : expected) {
    EXPECT_TRUE(all->changes.count(key) && all->changes.at(key) == value) << key;
  }

  for (AutomatedProgram* p : {a.get(), b.get()}) {
    auto code = p->quit();
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 0) << p->stderr_text();
  }
}

// A link clicked in the client reaches the desktop's handler for web links:
// here a recording script made the default through the desktop's own
// settings (a desktop entry and mimeapps.list in temporary XDG folders).
TEST_F(EndToEnd, AWebLinkClickedInTheClientOpensWithTheDesktopsHandlerAndNothingElseDoes) {
  const fs::path config = root_ / "config", data_home = root_ / "data-home";
  const fs::path record = root_ / "opened.txt", script = root_ / "record-url";
  fs::create_directories(data_home / "applications");
  fs::create_directories(config);
  fs::create_directories(root_ / "data");
  write_program(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
  write_file(data_home / "applications" / "korvalent-test-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.string() +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
  write_file(config / "mimeapps.list",
             "[Default Applications]\nx-scheme-handler/http=korvalent-test-browser.desktop\n"
             "x-scheme-handler/https=korvalent-test-browser.desktop\n");

  auto started = AutomatedProgram::start({E2E_SHELL,
                                          {"--data-dir", (root_ / "data").string()},
                                          {{"DBUS_SESSION_BUS_ADDRESS", ""},
                                           {"XDG_CONFIG_HOME", config.string()},
                                           {"XDG_DATA_HOME", data_home.string()},
                                           {"GIO_USE_PORTALS", "0"}}});
  ASSERT_TRUE(started) << started.error();
  auto& shell = **started;
  ASSERT_TRUE(shell.client().wait_loaded());
  auto& c = shell.client();
  ASSERT_TRUE(eventually([&] {
    return eval(c, "return !!document.getElementById('client').contentWindow.__testClient;") ==
           true;
  })) << shell.stderr_text();

  const std::string in_client = "const w = document.getElementById('client').contentWindow; ";
  // Hostile first: a "javascript:" link and a data address posted straight to
  // the shell page, then a real click on a linked address.
  eval(c, in_client +
              "w.__testClient.postOpen('javascript:alert(1)'); "
              "w.__testClient.postOpen('data:text/html,<b>x</b>'); "
              "w.__testClient.postOpen('file:///etc/passwd'); return true;");
  EXPECT_EQ(
      eval(c, in_client + "const n = w.__testClient.showText('see https://example.org/a_(b) or "
                          "javascript:alert(2)'); "
                          "w.document.querySelector('a.autolink').click(); return n;"),
      1);
  std::string opened;
  ASSERT_TRUE(eventually(
      [&] {
        opened = read_file(record);
        return !opened.empty();
      },
      20s))
      << shell.stderr_text();
  EXPECT_EQ(opened, "https://example.org/a_(b)\n");
  // The frame itself did not navigate away.
  EXPECT_EQ(eval(c, in_client + "return w.location.pathname;"), "/client/index.html");

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
  EXPECT_EQ(read_file(record), "https://example.org/a_(b)\n");
}

// The inode of a socket file, 0 while there is none.
ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(EndToEnd, NavigationRunsFromOneShellThroughTheHostToTheTargetApp) {
  const fs::path config = root_ / "config";
  // The host's current network is testnet; its broker watches this folder.
  const fs::path data_dir = config / "korvalent-testnet";
  fs::create_directories(data_dir);
  const fs::path target = E2E_DIST_DIR "/apps/forum/framelet-forum";

  // The apps the host starts never get its automation socket; the test
  // names one for them.
  const fs::path socket = root_ / "child.sock";
  auto host = AutomatedProgram::start({E2E_HOST,
                                       {},
                                       {{"DBUS_SESSION_BUS_ADDRESS", ""},
                                        {"XDG_CONFIG_HOME", config.string()},
                                        {"XDG_DATA_HOME", (root_ / "data").string()},
                                        {"WEBFRAME_AUTOMATION_CHILD_SOCKET", socket.string()},
                                        {"GDK_BACKEND", "x11"}}});
  ASSERT_TRUE(host) << host.error();
  ASSERT_TRUE((*host)->client().wait_loaded()) << (*host)->stderr_text();
  const fs::path host_socket_path = (*host)->home() / "automation.sock";
  const ino_t host_socket = inode_of(host_socket_path);
  ASSERT_NE(host_socket, 0u);

  auto from = start_shell(E2E_SHELL, data_dir, config);
  ASSERT_TRUE(from);
  ASSERT_TRUE(eventually([&] { return eval(from->client(), kTestClient).is_object(); }))
      << from->stderr_text();
  eval(from->client(),
       "document.getElementById('client').contentWindow.__testClient.navigate('forum', '/x'); "
       "return true;");

  // The host launches the target with the network's folder.
  std::vector<pid_t> launched;
  ASSERT_TRUE(eventually(
      [&] {
        launched.clear();
        for (pid_t pid : processes_mentioning(data_dir.string())) {
          auto args = command_line(pid);
          if (!args.empty() && fs::path(args[0]) == target) launched.push_back(pid);
        }
        return !launched.empty();
      },
      30s))
      << (*host)->stderr_text();
  EXPECT_EQ(launched.size(), 1u);
  ASSERT_TRUE(eventually([&] { return inode_of(socket) != 0; })) << (*host)->stderr_text();
  EXPECT_EQ(inode_of(host_socket_path), host_socket);
  auto connected = AutomationClient::connect(socket, 10s);
  ASSERT_TRUE(connected) << connected.error();
  auto& t = *connected;
  ASSERT_TRUE(t.wait_loaded()) << (*host)->stderr_text();
  EXPECT_EQ(eval(t, "return document.title;"), "Korvalent App");

  // The test listens in the target's client frame, which has the page's origin.
  ASSERT_TRUE(eventually([&] { return eval(t, kListenInFrame) == true; }))
      << (*host)->stderr_text();
  Json routes;
  EXPECT_TRUE(eventually([&] {
    routes = eval(t,
                  "return (document.getElementById('client').contentWindow.__got || [])"
                  ".filter((m) => m.data && m.data.type === 'KORVALENT_NAVIGATE');");
    return routes.is_array() && !routes.empty();
  })) << (*host)->stderr_text();
  if (routes.is_array() && !routes.empty()) {
    EXPECT_EQ(routes[0]["origin"], kOrigin);
    EXPECT_EQ(routes[0]["fromParent"], true);
    EXPECT_EQ(routes[0]["data"], Json({{"type", "KORVALENT_NAVIGATE"}, {"path", "/x"}, {"delivery", 1}}));
  }
  EXPECT_FALSE(fs::exists(data_dir / ".route_forum"));
  EXPECT_FALSE(fs::exists(data_dir / ".nav_request"));

  // The target is the host's child, not ours: it is asked to quit, and
  // ended by its pid if it does not.
  (void)t.quit();
  for (pid_t pid : launched) {
    eventually([&] { return command_line(pid).empty(); }, 10s);
    end_process(pid);
  }
  auto code = from->quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << from->stderr_text();
  auto host_code = (*host)->quit();
  ASSERT_TRUE(host_code) << host_code.error();
  EXPECT_EQ(*host_code, 0) << (*host)->stderr_text();
}

}  // namespace
}  // namespace e2e
