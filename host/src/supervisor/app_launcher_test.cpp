#include "supervisor/app_launcher.h"

#include <gtest/gtest.h>

#include "node_manager/node_commands.h"
#include "supervisor/app_test_support.h"
#include "webframe/files.h"
#include "webframe/testing/processes.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using testing::run_task;

struct LauncherTest : testing::AppsFixture {
  // An app writes its ".done" record and runs a moment longer (the stand-in
  // lingers on purpose); until it has ended a launch raises it rather than
  // starting it again. Ended: gone, or a zombie for the host to reap.
  static bool ended(int pid) { return webframe::testing::process_ended(pid); }
  // A launch left running on the runtime. Its arguments are named: g++ 12
  // mishandles temporaries inside co_await expressions.
  void launch_detached(const std::string& id) {
    runtime.spawn([this, id]() -> webframe::Task<void> {
      const webframe::Result<fs::path> apps_root = resources();
      std::string app = id;
      (void)co_await spawn_app(*state, apps_root, std::move(app));
    });
  }
  webframe::Result<void> launch(const std::string& id) {
    return run_task(runtime, spawn_app(*state, resources(), id));
  }
  std::string launch_error(const std::string& id) {
    auto r = launch(id);
    return r ? "<started>" : r.error();
  }
};

TEST(AppIdRuleTest, LowerCaseLettersDigitsAndHyphensUpTo32) {
  for (const char* ok : {"forum", "a", "my-app-2", "abcdefghijklmnopqrstuvwxyz012345"}) {
    EXPECT_TRUE(is_valid_app_id(ok)) << ok;
  }
  for (const char* bad : {"", "Forum", "my_app", "a.b", "../x", "a/b", "a b", "caf\xC3\xA9",
                          "abcdefghijklmnopqrstuvwxyz0123456", "forum\n"}) {
    EXPECT_FALSE(is_valid_app_id(bad)) << bad;
  }
}

TEST_F(LauncherTest, StartsTheAppWithItsIdAndTheNetworkFolder) {
  install("forum", false, "", "forum-x");  // the manifest's id differs from its folder
  ASSERT_TRUE(launch("forum").ok());
  ASSERT_TRUE(wait_launches("forum-x", 1));
  const auto l = launches("forum-x")[0];
  EXPECT_EQ(l.args,
            (std::vector<std::string>{"--app-id", "forum-x", "--data-dir", data_dir().string()}));
  EXPECT_TRUE(l.own_session);
  EXPECT_FALSE(l.password_set);
  EXPECT_EQ(held_pid("forum-x"), l.pid);
  EXPECT_EQ(held_pid("forum"), 0);
}

TEST_F(LauncherTest, ASingleInstanceAppStartsAgainOnlyAfterItsProcessEnded) {
  install("chat", true);
  ASSERT_TRUE(launch("chat").ok());
  ASSERT_TRUE(wait_launches("chat", 1));
  ASSERT_TRUE(launch("chat").ok());
  // Two overlapping launches while it runs start nothing either.
  launch_detached("chat");
  ASSERT_TRUE(launch("chat").ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(launches("chat").size(), 1u);

  const int first = launches("chat")[0].pid;
  release("chat");
  ASSERT_TRUE(testing::eventually([&] { return launches("chat")[0].done; }));
  ASSERT_TRUE(testing::eventually([&] { return ended(first); }));
  fs::remove(data_dir() / "release-chat");
  ASSERT_TRUE(launch("chat").ok());
  ASSERT_TRUE(wait_launches("chat", 2));
  const auto both = launches("chat");
  const int second = both[0].pid == first ? both[1].pid : both[0].pid;
  EXPECT_EQ(held_pid("chat"), second);
}

// A shell that outlived an earlier host holds its app's lock in the folder:
// the tile brings that window forward rather than opening a second one.
TEST_F(LauncherTest, AShellFromBeforeTheHostsStartIsAskedForwardInstead) {
  install("chat", true);
  fs::create_directories(data_dir());
  auto running = webframe::FileLock::try_acquire(app_lock_file(data_dir(), "chat"));
  ASSERT_TRUE(running && running->held());
  ASSERT_TRUE(launch("chat").ok());
  EXPECT_TRUE(fs::exists(raise_request_file(data_dir(), "chat")));
  EXPECT_EQ(launches("chat").size(), 0u);
  EXPECT_EQ(held_pid("chat"), 0);

  // The shell ended (its lock file stays behind): the next launch starts one.
  running->release();
  fs::remove(raise_request_file(data_dir(), "chat"));
  ASSERT_TRUE(launch("chat").ok());
  ASSERT_TRUE(wait_launches("chat", 1));
  EXPECT_FALSE(fs::exists(raise_request_file(data_dir(), "chat")));
}

TEST_F(LauncherTest, OverlappingFirstLaunchesStartOneProcess) {
  install("wiki", true);
  for (int i = 0; i < 4; ++i) {
    launch_detached("wiki");
  }
  ASSERT_TRUE(wait_launches("wiki", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(launches("wiki").size(), 1u);
}

TEST_F(LauncherTest, AnAppThatAllowsSeveralStartsOnEveryLaunch) {
  install("feed", true, R"(,"singleInstance":false)");
  ASSERT_TRUE(launch("feed").ok());
  ASSERT_TRUE(launch("feed").ok());
  ASSERT_TRUE(wait_launches("feed", 2));
  const auto l = launches("feed");
  EXPECT_FALSE(l[0].done);
  EXPECT_FALSE(l[1].done);
  const int held = held_pid("feed");
  EXPECT_TRUE(held == l[0].pid || held == l[1].pid);
  // The handle that was replaced let its process run on.
  EXPECT_TRUE(testing::process_exists(l[0].pid));
  EXPECT_TRUE(testing::process_exists(l[1].pid));
}

TEST_F(LauncherTest, AppsOutliveTheHostsStateAndAreReaped) {
  install("search", true);
  ASSERT_TRUE(launch("search").ok());
  ASSERT_TRUE(wait_launches("search", 1));
  const int pid = launches("search")[0].pid;
  state.reset();  // the host's state goes with the host
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(launches("search")[0].done);
  release("search");
  ASSERT_TRUE(testing::eventually([&] { return launches("search")[0].done; }));
  // Nobody holds it any more, and still no zombie stays behind.
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_exists(pid); }));
}

TEST_F(LauncherTest, ARunningAppKeepsItsNetworkAcrossASwitch) {
  install("forum", true);
  ASSERT_TRUE(launch("forum").ok());
  ASSERT_TRUE(wait_launches("forum", 1));
  ASSERT_TRUE(run_task(runtime, set_network(*state, "testnet")).ok());
  ASSERT_TRUE(launch("forum").ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(launches("forum").size(), 1u);
  EXPECT_TRUE(launches("forum", "testnet").empty());

  release("forum");
  ASSERT_TRUE(testing::eventually([&] { return launches("forum")[0].done; }));
  ASSERT_TRUE(testing::eventually([&] { return ended(launches("forum")[0].pid); }));
  fs::create_directories(data_dir("testnet"));
  ASSERT_TRUE(launch("forum").ok());
  ASSERT_TRUE(wait_launches("forum", 1, "testnet"));
  EXPECT_EQ(launches("forum", "testnet")[0].args[3], data_dir("testnet").string());
}

TEST_F(LauncherTest, FailuresGiveTheirTexts) {
  EXPECT_EQ(launch_error("nope"), "Failed to read app.json for 'nope': No such file or directory");
  EXPECT_EQ(launch_error("../resources/apps/x"),
            "Failed to read app.json for '../resources/apps/x': not a valid app id");
  fs::create_directories(apps() / "broken");
  testing::write_file(apps() / "broken/app.json", R"({"id":"broken","name":"B"})");
  EXPECT_EQ(launch_error("broken"), "missing field `exec` at line 1 column 26");
  auto gone = run_task(runtime, spawn_app(*state, webframe::make_error("no exe"), "forum"));
  EXPECT_EQ(gone.error(), "Failed to get resource directory: no exe");

  // A missing program: the system's text; an ended entry stays removed.
  install("chat", false);
  ASSERT_TRUE(launch("chat").ok());
  ASSERT_TRUE(
      testing::eventually([&] { return !launches("chat").empty() && launches("chat")[0].done; }));
  ASSERT_TRUE(testing::eventually([&] { return ended(launches("chat")[0].pid); }));
  fs::remove(apps() / "chat/framelet-chat");
  EXPECT_EQ(launch_error("chat"), "No such file or directory");
  EXPECT_EQ(held_pid("chat"), 0);
}

TEST_F(LauncherTest, AnAbsoluteExecIsStartedAsItIs) {
  fs::create_directories(apps() / "abs");
  testing::write_file(apps() / "abs/app.json", std::string(R"({"id":"abs","name":"Abs","exec":")") +
                                                   LANTERNHUB_FAKE_FRAMELET + "\"}");
  ASSERT_TRUE(launch("abs").ok());
  ASSERT_TRUE(wait_launches("abs", 1));
}

}  // namespace
}  // namespace lanternhub
