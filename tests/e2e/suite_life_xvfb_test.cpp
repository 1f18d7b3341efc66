// The suite through a session's life, under Xvfb, as a user meets it: a cold
// start photographed every 100 ms (the host's first second and an app's,
// every frame dark); the node ending under open apps and started again from
// the host on another port, the open app following it; the host quit and
// started again, its tile bringing forward the app still open instead of a
// second window; the host started a second time from the desktop bringing
// the running one's window back instead of a second host. Screenshots go to
// forum-shots/life-<test>/.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "forum_harness.h"
#include "host_session.h"
#include "webframe/files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lanternhub::testing::output_of;
using webframe::Json;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;

constexpr const char* kPassword = "life of the suite";

// The share of the screen's pixels that are light (every channel above
// 200): an off-white window is most of it, the dark pages' texts and logos
// a sliver.
double light_share(const fs::path& png) {
  auto r = output_of("convert", {png.string(), "-channel", "RGB", "-threshold", "78%", "-separate",
                                 "-evaluate-sequence", "min", "-format", "%[fx:mean]", "info:"});
  return r ? std::stod(*r) : 1.0;
}

// Photographs the whole screen every 100 ms for `span`, from now.
std::vector<fs::path> film(const fs::path& folder, const std::string& name,
                           std::chrono::milliseconds span) {
  std::vector<fs::path> frames;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; std::chrono::steady_clock::now() - start < span; ++i) {
    const auto due = start + i * 100ms;
    std::this_thread::sleep_until(due);
    char file[64];
    std::snprintf(file, sizeof file, "%s-%02d.png", name.c_str(), i);
    const fs::path out = folder / file;
    if (output_of("import", {"-window", "root", out.string()})) frames.push_back(out);
  }
  return frames;
}

class SuiteLifeXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("life-");
    dist_ = installed_host(root_.path());
  }

  void expect_dark(const std::vector<fs::path>& frames) {
    // A capture takes a while on a loaded machine: fewer than ten a second then.
    EXPECT_GE(frames.size(), 2u);
    for (const fs::path& frame : frames) {
      EXPECT_LT(light_share(frame), 0.05) << frame << " shows a light window";
    }
  }

  fs::path dist_;
};

TEST_F(SuiteLifeXvfb, EveryWindowIsDarkFromItsFirstFrame) {
  HostSession ada(root_ / "ada");
  ASSERT_TRUE(ada.create_identity(kPassword));
  // The host's first second and a half, from its start.
  std::thread host_start([&] { ada.start(dist_); });
  auto frames = film(shots_, "host", 1500ms);
  host_start.join();
  expect_dark(frames);
  ASSERT_NO_FATAL_FAILURE(ada.unlock(kPassword));

  // Each app's first four seconds from its tile (its window opens after one to three).
  for (const auto& [app, label] : {std::pair{"forum", "Forum"}, std::pair{"feed", "Feed"}}) {
    ASSERT_TRUE(ada.page().wait_for(
        "const t = all('.app-tile').find((t) => norm(t.innerText).endsWith(" + Json(label).dump() +
        ")); if (!t || t.disabled) return false; t.click(); return true;"));
    auto app_frames = film(shots_, app, 4000ms);
    expect_dark(app_frames);
  }
  ada.quit({});
}

TEST_F(SuiteLifeXvfb, TheNodeStartedAgainOnAnotherPortIsFollowedAndAHostRestartRaisesTheOpenApp) {
  HostSession ada(root_ / "ada");
  ASSERT_TRUE(ada.create_identity(kPassword));
  ASSERT_NO_FATAL_FAILURE(ada.start(dist_));
  ASSERT_NO_FATAL_FAILURE(ada.unlock(kPassword));
  StartedApp forum;
  ASSERT_NO_FATAL_FAILURE(ada.from_tile("forum", "Forum", forum));
  AutomationClient& fc = *forum.client;
  auto before = ada.node();
  ASSERT_TRUE(before) << before.error();

  // The node ends under the open app; the host says so and offers the start.
  const std::vector<pid_t> nodes =
      processes_mentioning((ada.config() / "korvalent").string() + " --listen");
  ASSERT_EQ(nodes.size(), 1u);
  ::kill(nodes[0], SIGKILL);
  auto& page = ada.page();
  ASSERT_TRUE(page.wait_text("Node stopped", 30s)) << page.text();
  ASSERT_TRUE(page.shows("Start node")) << page.text();
  shot("01-host-node-stopped", ada.pid());
  shot("02-forum-node-stopped", forum.pid);

  // Its port pair is taken meanwhile: the next start finds the next pair.
  const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  // As the host's probe binds: the ended node's connections may linger.
  const int reuse = 1;
  ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(before->port);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);
  ASSERT_TRUE(page.click("Start node"));
  ASSERT_TRUE(page.wait_text("Your node stopped. Enter your password to start it again."))
      << page.text();
  ASSERT_TRUE(page.fill("Enter your password", kPassword));
  ASSERT_TRUE(page.click("Unlock & Connect"));
  ASSERT_TRUE(page.wait_main_view(5)) << page.text() << ada.host().stderr_text();
  auto after = ada.node();
  ASSERT_TRUE(after) << after.error();
  EXPECT_NE(after->port, before->port);
  ::close(blocker);

  // The open forum is handed the new address and reaches the node there.
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(after->port);
  ASSERT_TRUE(frame_true(
      fc,
      "const r = await fetch(" + Json(endpoint).dump() +
          ", {method: 'POST', headers: {'Content-Type': 'application/json'}, "
          "body: JSON.stringify({jsonrpc: '2.0', id: 1, method: 'get_node_info', params: {}})}); "
          "return r.ok;",
      60s))
      << frame_snapshot(fc);
  shot("03-host-started-again", ada.pid());
  shot("04-forum-after-the-restart", forum.pid);

  // The host quits (the forum stays open) and starts again: the forum's tile
  // brings that window forward, and no second forum starts.
  auto code = ada.host().quit(30s);
  ASSERT_TRUE(code) << code.error();
  ASSERT_NO_FATAL_FAILURE(ada.start(dist_));
  ASSERT_NO_FATAL_FAILURE(ada.unlock(kPassword));
  ASSERT_TRUE(
      page.wait_for("const t = all('.app-tile').find((t) => norm(t.innerText).endsWith('Forum')); "
                    "if (!t || t.disabled) return false; t.click(); return true;"));
  EXPECT_TRUE(eventually([&] { return !fs::exists(ada.network_dir() / ".raise_forum"); }, 30s))
      << "the running forum did not take the request to come forward";
  EXPECT_EQ(ada.app_pids("forum").size(), 1u);
  shot("05-forum-brought-forward", forum.pid);
  ada.quit({&forum});
}

TEST_F(SuiteLifeXvfb, ASecondStartWithoutALinkBringsTheRunningHostsWindowBack) {
  HostSession ada(root_ / "ada");
  ASSERT_NO_FATAL_FAILURE(ada.start(dist_));
  const auto shown = [&] {
    auto ids =
        output_of("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(ada.pid())});
    return ids && !ids->empty();
  };
  // The window sent away, as a user does before starting the host again.
  for (const std::string& id : windows_of(ada.pid())) {
    ASSERT_TRUE(output_of("xdotool", {"windowunmap", "--sync", id}));
  }
  ASSERT_FALSE(shown());

  // The second start ends at once (a host of its own would not), and the
  // running host's window is back.
  ASSERT_NO_FATAL_FAILURE(ada.start_again(dist_));
  EXPECT_TRUE(eventually(shown, 30s)) << "the running host's window stayed away";
  EXPECT_TRUE(ada.page().wait_text("Create Identity & Join", 30s)) << ada.page().text();
  shot("01-host-brought-back", ada.pid());
  ada.quit({});
}

}  // namespace
}  // namespace e2e
