// Runs the real lanternhub under Xvfb, with private XDG folders, and drives
// its window through the automation socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "desktop_ui_driver.h"
#include "settings.h"
#include "test_support.h"
#include "webframe/testing/automation.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using webframe::Json;
using webframe::testing::AutomatedProgram;

// The text a shell command prints, or nothing when it fails.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

class Lanternhub : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "these tests need an X display (scripts/run-tests)";
  }

  // The host's roaming folder and its network folders.
  fs::path config() const { return dir_ / "config"; }
  fs::path data_dir(const std::string& suffix = "-testnet") const {
    return config() / ("korvalent" + suffix);
  }

  void start(std::vector<std::string> args = {}, const fs::path& host = LANTERNHUB_PROGRAM) {
    auto program = AutomatedProgram::start({host,
                                            std::move(args),
                                            {{"XDG_CONFIG_HOME", config().string()},
                                             {"XDG_DATA_HOME", (dir_ / "data").string()},
                                             {"GDK_BACKEND", "x11"}}});
    ASSERT_TRUE(program) << program.error();
    program_ = std::move(*program);
    auto loaded = program_->client().wait_loaded();
    ASSERT_TRUE(loaded) << loaded.error() << program_->stderr_text();
  }

  void TearDown() override {
    if (!program_) return;
    auto code = program_->quit();
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 0) << program_->stderr_text();
  }

  // Runs a page expression; {"ok": true, "value": ...} or {"ok": false, "error": ...}.
  Json page(const std::string& expression) {
    auto r = program_->client().eval("try { return {ok: true, value: await (" + expression +
                                     ")}; } catch (e) { return {ok: false, error: e}; }");
    EXPECT_TRUE(r) << expression << ": " << r.error();
    return r ? *r : Json();
  }
  Json invoke(const std::string& name, const Json& args = Json::object()) {
    return page("window.__WEBFRAME__.invoke(" + Json(name).dump() + ", " + args.dump() + ")");
  }
  Json value_of(const std::string& name, const Json& args = Json::object()) {
    Json r = invoke(name, args);
    EXPECT_EQ(r["ok"], true) << name << ": " << r.dump();
    return r["value"];
  }
  Json inner_size() { return page("[window.innerWidth, window.innerHeight]")["value"]; }

  // A copy of the host whose node is a script: the host finds its node in
  // the binaries folder beside itself.
  fs::path host_with_node_script(const std::string& script) {
    const fs::path root = dir_ / "install";
    fs::create_directories(root);
    fs::copy_file(LANTERNHUB_PROGRAM, root / "lanternhub", fs::copy_options::overwrite_existing);
    testing::write_program(root / "binaries/qn", "#!/bin/sh\n" + script);
    return root / "lanternhub";
  }

  bool file_holds(const fs::path& path, const std::string& text) {
    return testing::read_file(path).find(text) != std::string::npos;
  }

  testing::TempDir dir_;
  std::unique_ptr<AutomatedProgram> program_;
};

TEST_F(Lanternhub, OpensMainAtItsConfiguredSizeAndLogsItsStart) {
  start();
  EXPECT_EQ(inner_size(), Json::array({900, 640}));
  EXPECT_EQ(page("document.title")["value"], "Korvalent");
  auto labels = program_->client().windows();
  ASSERT_TRUE(labels);
  EXPECT_EQ(*labels, std::vector<std::string>{"main"});

  // The page's start-up line reaches the testnet folder through the bridge.
  ASSERT_TRUE(testing::eventually([&] {
    return file_holds(data_dir() / "desktop-app.log", "===== DESKTOP APP STARTED ===== {");
  }));
  const std::string log = testing::read_file(data_dir() / "desktop-app.log");
  EXPECT_TRUE(std::regex_search(
      log, std::regex(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d INFO desktop-app\] =====)")))
      << log;
  EXPECT_NE(log.find(R"("href":"korvalent-app://localhost/)"), std::string::npos) << log;

  // Start-up writes no settings file; it registers the link scheme.
  EXPECT_FALSE(fs::exists(config() / "lanternhub/settings.json"));
  EXPECT_TRUE(file_holds(dir_ / "data/applications/korvalent-lanternhub.desktop",
                         "x-scheme-handler/korvalent;"));
}

// The restore is no user resize: the file keeps what was saved, also when the
// window cannot take that size (below its minimum, beyond the screen's work
// area, which under Xvfb is the whole 1920 x 1080 screen).
TEST_F(Lanternhub, RestoresTheSavedSizeAndNetworkWithoutRewritingThem) {
  const fs::path settings = config() / "lanternhub/settings.json";
  struct Case {
    double width, height;
    Json shown;
  };
  const Case cases[] = {{1000, 700, Json::array({1000, 700})},
                        {300, 200, Json::array({420, 320})},
                        {1e9, 1e9, Json::array({1920, 1080})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.dump());
    ASSERT_TRUE(save_settings(settings, {"regtest", c.width, c.height}).ok());
    const std::string saved = testing::read_file(settings);
    start();
    EXPECT_TRUE(testing::eventually([&] { return inner_size() == c.shown; })) << inner_size();
    EXPECT_EQ(value_of("has_saved_window_size"), true);
    EXPECT_EQ(value_of("get_data_dir"), data_dir("-regtest").string());
    // A save of the restore's resize would follow its Resized event at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(testing::read_file(settings), saved);
    auto code = program_->quit();
    ASSERT_TRUE(code) << code.error();
    program_.reset();
  }
}

TEST_F(Lanternhub, ACapitalisedNetworkFallsBackToTestnetAndStaysInTheFile) {
  const fs::path settings = config() / "lanternhub/settings.json";
  ASSERT_TRUE(save_settings(settings, {"Mainnet", 800.0, {}}).ok());
  const std::string before = testing::read_file(settings);
  start();
  EXPECT_EQ(inner_size(), Json::array({900, 640}));  // one size alone is not restored
  EXPECT_EQ(value_of("get_data_dir"), data_dir().string());
  EXPECT_EQ(value_of("has_saved_window_size"), false);
  EXPECT_EQ(testing::read_file(settings), before);
}

TEST_F(Lanternhub, AnswersCommandsFromItsPage) {
  start();
  EXPECT_EQ(value_of("check_identity"), (Json{{"exists", false}, {"address", nullptr}}));
  EXPECT_EQ(value_of("take_pending_deeplink"), nullptr);
  EXPECT_EQ(value_of("reset_identity"), nullptr);
  EXPECT_EQ(value_of("get_network", {{"extra", 1}}), "testnet");

  struct Case {
    const char* name;
    Json args;
    const char* error;
  };
  const Case refused[] = {
      {"Check_identity", Json::object(), "Command Check_identity not found"},
      {"check_identity ", Json::object(), "Command check_identity  not found"},
      {"get_", Json::object(), "Command get_ not found"},
      {"launch_app",
       {{"app_id", "forum"}},
       "invalid args `appId` for command `launch_app`: command launch_app missing required key "
       "appId"},
      {"fit_window_to",
       {{"width", "800"}, {"height", 600}},
       "invalid args `width` for command `fit_window_to`: invalid type: string \"800\", expected "
       "a number"},
      {"open_external", {{"url", "HTTPS://example.org"}}, "refusing to open non-http(s) URL"},
      {"open_external", {{"url", "mailto:someone"}}, "refusing to open non-http(s) URL"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(invoke(c.name, c.args), (Json{{"ok", false}, {"error", c.error}})) << c.name;
  }
  // Past the host's own check, the plug-in's pattern still applies.
  Json one_letter = invoke("open_external", {{"url", "http://a"}});
  EXPECT_EQ(one_letter["ok"], false);
  EXPECT_NE(one_letter["error"], "refusing to open non-http(s) URL");

  EXPECT_EQ(value_of("write_client_log",
                     {{"client", "../../x"}, {"level", "Debug"}, {"message", "two\nlines"}}),
            nullptr);
  EXPECT_TRUE(file_holds(data_dir() / "______x.log", " DEBUG ../../x] two\nlines\n"));
}

TEST_F(Lanternhub, FitsTheWindowWithoutSavingAndSavesUserResizes) {
  start();
  EXPECT_EQ(value_of("fit_window_to", {{"width", 100}, {"height", 5000}}), nullptr);
  ASSERT_TRUE(testing::eventually([&] {
    return inner_size() == Json::array({420, 1000});
  })) << inner_size();
  // Once the suppression is over, the fitted size has still not been saved
  // (a save of it would have followed the fit's Resized event at once)...
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  EXPECT_EQ(value_of("has_saved_window_size"), false);
  // ...and a resize by the window system is the user's.

  const std::string pid = std::to_string(program_->process().pid());
  const std::string windows = command_output("xdotool search --pid " + pid + " 2>/dev/null");
  ASSERT_FALSE(windows.empty()) << "xdotool found no window";
  for (std::istringstream ids(windows); !ids.eof();) {
    std::string id;
    ids >> id;
    if (!id.empty())
      (void)std::system(("xdotool windowsize " + id + " 760 520 2>/dev/null").c_str());
  }
  ASSERT_TRUE(testing::eventually([&] {
    const auto s = load_settings(config() / "lanternhub/settings.json");
    return s.window_width == 760.0 && s.window_height == 520.0;
  })) << testing::read_file(config() / "lanternhub/settings.json");
  EXPECT_EQ(value_of("has_saved_window_size"), true);
}

// The page takes every link the host holds (it polls take_pending_deeplink)
// and shows an invite it took in the onboarding form's invite field, so the
// field tells which link the host handed out.
TEST_F(Lanternhub, TakesTheLinkItWasStartedWithAndLaterOnes) {
  const std::string sponsor(64, 'a');
  const auto link = [&](const std::string& offer) {
    return testing::invite_link(offer, sponsor, "testnet");
  };
  const std::string first = link("01"), one = link("02"), two = link("03");
  start({"KORVALENT" + first.substr(std::string("korvalent").size())});
  const auto field_shows = [&](const std::string& text) {
    return testing::eventually(
        [&] {
          return page("document.getElementById('inviteCode')?.value ?? null")["value"] == text;
        },
        std::chrono::seconds(30));
  };
  ASSERT_TRUE(field_shows(first)) << page("document.body.innerText").dump();

  ASSERT_TRUE(program_->client().emit("deep-link://new-url", Json::array({one, two}).dump()).ok());
  ASSERT_TRUE(program_->client().emit("deep-link://new-url", "not json").ok());
  // The first link of an event is the one kept; each is handed out once.
  ASSERT_TRUE(field_shows(one)) << page("document.body.innerText").dump();
  EXPECT_EQ(value_of("take_pending_deeplink"), nullptr);
}

TEST_F(Lanternhub, CreatesAnIdentityThroughTheRealNode) {
  ASSERT_TRUE(fs::exists(fs::path(LANTERNHUB_DIST_DIR) / "binaries/qn"));
  start();
  Json created = value_of("create_identity", {{"name", "Ann"}, {"password", "correct horse"}});
  ASSERT_EQ(created["exists"], true) << created.dump();
  const std::string address = created["address"].get<std::string>();
  EXPECT_TRUE(std::regex_match(address, std::regex("vx1q[qpzr][02-9ac-hj-np-z]{57}"))) << address;
  EXPECT_TRUE(fs::exists(data_dir() / "identity.enc"));
  EXPECT_EQ(value_of("check_identity"), created);

  // The password went to qn only: not into any file the host wrote.
  EXPECT_FALSE(file_holds(data_dir() / "desktop-app.log", "correct horse"));

  EXPECT_EQ(value_of("reset_identity"), nullptr);
  EXPECT_EQ(value_of("check_identity")["exists"], false);
  bool archived = false;
  for (const auto& name : testing::list_dir(data_dir())) {
    archived = archived || name.starts_with("identity.enc.bak-");
  }
  EXPECT_TRUE(archived);
}

TEST_F(Lanternhub, ItsNodeEndsWhenItsWindowCloses) {
  ASSERT_TRUE(save_settings(config() / "lanternhub/settings.json", {"regtest", {}, {}}).ok());
  start();
  ASSERT_EQ(value_of("create_identity", {{"name", "Ann"}, {"password", "pw"}})["exists"], true);
  EXPECT_EQ(value_of("start_node", {{"password", "pw"}}), nullptr);
  const Json status = value_of("get_node_status");
  EXPECT_EQ(status.dump(), Json({{"network", "regtest"},
                                 {"peer_count", 0},
                                 {"rpc_port", status["rpc_port"]},
                                 {"running", true}})
                               .dump());
  const Json auth = value_of("get_rpc_auth");
  EXPECT_TRUE(auth.get<std::string>().starts_with("Basic ")) << auth;
  const auto nodes = testing::processes_mentioning(config().string());
  ASSERT_EQ(nodes.size(), 1u);

  ASSERT_TRUE(program_->client().close("main").ok());
  auto code = program_->process().wait_for(std::chrono::seconds(20));
  ASSERT_TRUE(code.ok() && code->has_value()) << program_->stderr_text();
  EXPECT_EQ(**code, 0);
  program_.reset();
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_exists(nodes[0]); }));
  // The node had time to stop as asked: it removed its cookie.
  EXPECT_FALSE(fs::exists(data_dir("-regtest") / ".cookie"));
}

TEST_F(Lanternhub, ItsNodeEndsWhenTheHostIsKilled) {
  ASSERT_TRUE(save_settings(config() / "lanternhub/settings.json", {"regtest", {}, {}}).ok());
  start();
  ASSERT_EQ(value_of("create_identity", {{"name", "Ann"}, {"password", "pw"}})["exists"], true);
  EXPECT_EQ(value_of("start_node", {{"password", "pw"}}), nullptr);
  const auto nodes = testing::processes_mentioning(config().string());
  ASSERT_EQ(nodes.size(), 1u);

  ASSERT_TRUE(program_->process().kill().ok());
  (void)program_->process().wait();
  program_.reset();
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_exists(nodes[0]); }));
}

// The node's stop may take its whole grace time; the host stays until the
// node has gone, whether its window closes or the session ends.
TEST_F(Lanternhub, StaysUntilANodeThatIgnoresSigtermHasEnded) {
  const fs::path host = host_with_node_script("trap '' TERM\nwhile :; do sleep 0.05; done\n");
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "window closed");
    start({}, host);
    ASSERT_EQ(value_of("start_node", {{"password", "pw"}}), nullptr);
    // The script forks for each sleep, and a fork bears the script's command
    // line until it execs: the node is the one process left once it has.
    std::vector<pid_t> nodes;
    ASSERT_TRUE(testing::eventually([&] {
      nodes = testing::processes_mentioning(config().string() + "/korvalent --listen");
      return nodes.size() == 1;
    })) << nodes.size() << " processes";
    if (by_signal) {
      ASSERT_EQ(::kill(program_->process().pid(), SIGTERM), 0);
    } else {
      ASSERT_TRUE(program_->client().close("main").ok());
    }
    auto code = program_->process().wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(code.ok() && code->has_value()) << program_->stderr_text();
    EXPECT_EQ(**code, 0) << program_->stderr_text();
    EXPECT_FALSE(testing::process_exists(nodes[0]));
    program_.reset();
    testing::end_processes_mentioning(config().string());
  }
}

TEST_F(Lanternhub, ANodeThatDiedIsReportedStopped) {
  ASSERT_TRUE(save_settings(config() / "lanternhub/settings.json", {"regtest", {}, {}}).ok());
  start();
  ASSERT_EQ(value_of("create_identity", {{"name", "Ann"}, {"password", "pw"}})["exists"], true);
  EXPECT_EQ(value_of("start_node", {{"password", "pw"}}), nullptr);
  EXPECT_EQ(value_of("get_node_status")["running"], true);
  const auto nodes = testing::processes_mentioning(config().string());
  ASSERT_EQ(nodes.size(), 1u);

  ASSERT_EQ(::kill(nodes[0], SIGKILL), 0);
  EXPECT_TRUE(testing::eventually([&] { return value_of("get_node_status")["running"] == false; }))
      << value_of("get_node_status").dump();
  // And the next start starts a new node.
  EXPECT_EQ(value_of("start_node", {{"password", "pw"}}), nullptr);
  EXPECT_EQ(value_of("get_node_status")["running"], true);
}

TEST_F(Lanternhub, ResultsKeepTheirKeyOrderOnThePage) {
  start();
  EXPECT_EQ(page("window.__WEBFRAME__.invoke('get_node_status', {}).then(s => "
                 "Object.keys(s).join())")["value"],
            "running,rpc_port,peer_count,network");
  EXPECT_EQ(page("window.__WEBFRAME__.invoke('list_apps', {}).then(a => "
                 "Object.keys(a[0]).join())")["value"],
            "id,name,icon,version");
}

TEST_F(Lanternhub, ListsTheInstalledApps) {
  start();
  const Json apps = value_of("list_apps");
  std::vector<std::string> names;
  for (const auto& app : apps) {
    names.push_back(app["name"]);
    EXPECT_EQ(app["version"], "0.1.0");
    // Each app ships its icon in its folder.
    EXPECT_EQ(app["icon"],
              (fs::path(LANTERNHUB_DIST_DIR) / "apps" / app["id"].get<std::string>() / "icon.svg")
                  .string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Chat", "Feed", "Forum", "Search", "Wiki"}));
}

TEST_F(Lanternhub, ScreenshotsTheCallingWindow) {
  start();
  Json shot = invoke("take_screenshot", {{"label", "my shot/1"}});
  ASSERT_EQ(shot["ok"], true) << shot.dump();
  const fs::path path = shot["value"].get<std::string>();
  EXPECT_EQ(path.parent_path(), data_dir());
  EXPECT_TRUE(std::regex_match(path.filename().string(),
                               std::regex(R"(screenshot_\d{8}_\d{6}_my_shot_1\.png)")))
      << path;
  EXPECT_EQ(testing::read_file(path).substr(1, 3), "PNG");
}

TEST(LanternhubStartFailure, NoRoamingFolderExitsWithTheCause) {
  testing::TempDir dir;
  webframe::SpawnOptions options;
  options.program = LANTERNHUB_PROGRAM;
  options.drop_env = {"HOME", "XDG_CONFIG_HOME", "WEBFRAME_AUTOMATION_SOCKET"};
  options.extra_env = {{"XDG_DATA_HOME", (dir / "data").string()}};
  options.pipe_output = true;
  auto child = webframe::ChildProcess::spawn(options);
  ASSERT_TRUE(child.ok()) << child.error();
  const int err_fd = child->take_stderr();
  ::close(child->take_stdout());
  std::string err;
  char buffer[1024];
  for (ssize_t n; (n = ::read(err_fd, buffer, sizeof buffer)) > 0;) err.append(buffer, n);
  ::close(err_fd);
  auto code = child->wait();
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 1);
  EXPECT_EQ(err,
            "Failed to start Korvalent: Failed to get config directory. Please ensure your system "
            "has a valid config directory.\n");
  EXPECT_FALSE(fs::exists(dir / "data"));  // nothing registered for the link scheme
}

}  // namespace
}  // namespace lanternhub
