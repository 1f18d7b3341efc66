// On a 1000x680 screen (this test's own), after a session on a 1280x800 one:
// the feed's window saved there comes back whole, the host's too. And with
// no size saved, the host's forms after its grid (the prompt to start a
// stopped node, the forms of another network) have the forms' size back,
// their title and their error in sight. Screenshots go to
// forum-shots/small-<test>/.
#include <csignal>
#include <sstream>

#include "forum_harness.h"
#include "host_session.h"
#include "webframe/testing/files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lanternhub::testing::output_of;
using webframe::Json;

constexpr const char* kPassword = "a smaller screen";

class SuiteSmallScreenXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("small-");
    dist_ = installed_host(root_.path());
  }
  fs::path dist_;
};

TEST_F(SuiteSmallScreenXvfb, AWindowSavedOnALargerScreenFitsASmallerOne) {
  HostSession ada(root_ / "ada");
  ASSERT_TRUE(ada.create_identity(kPassword));
  // The host's size saved in that session too.
  fs::create_directories(ada.config() / "lanternhub");
  webframe::testing::write_file(ada.config() / "lanternhub" / "settings.json",
                                R"({"network":"regtest","window_width":1280,"window_height":800})");
  ASSERT_NO_FATAL_FAILURE(ada.start(dist_));
  ASSERT_NO_FATAL_FAILURE(ada.unlock(kPassword));
  // What a 1280x800 session left behind for the feed.
  const fs::path geometry = ada.config() / "korvalent" / "app-windows" / "feed.json";
  fs::create_directories(geometry.parent_path());
  webframe::testing::write_file(geometry, R"({"x":140,"y":80,"w":1280,"h":800})");
  const auto screen = output_of("xdotool", {"getdisplaygeometry"});
  ASSERT_TRUE(screen) << screen.error();
  StartedApp feed;
  ASSERT_NO_FATAL_FAILURE(ada.from_tile("feed", "Feed", feed));
  std::istringstream sizes(*screen);
  int sw = 0, sh = 0;
  sizes >> sw >> sh;
  auto inner = feed.client->eval(
      "return [window.screenX, window.screenY, window.outerWidth, window.outerHeight];");
  ASSERT_TRUE(inner) << inner.error();
  EXPECT_LE((*inner)[0].get<int>() + (*inner)[2].get<int>(), sw) << *inner;
  EXPECT_LE((*inner)[1].get<int>() + (*inner)[3].get<int>(), sh) << *inner;
  shot("01-feed-restored-on-a-smaller-screen", feed.pid);
  auto host_size = ada.host().client().eval("return [window.outerWidth, window.outerHeight];");
  ASSERT_TRUE(host_size) << host_size.error();
  EXPECT_LE((*host_size)[0].get<int>(), sw) << *host_size;
  EXPECT_LE((*host_size)[1].get<int>(), sh) << *host_size;
  ada.quit({&feed});
}

// Whether the page's inner size is `width` x `height`.
std::string inner_size_is(int width, int height) {
  return "return innerWidth === " + std::to_string(width) + " && innerHeight === " +
         std::to_string(height) + ";";
}

// Whether what `selector` finds lies whole inside the window.
std::string in_sight(const std::string& selector) {
  return "const e = all(" + Json(selector).dump() +
         ")[0]; if (!e) return false; const r = e.getBoundingClientRect(); "
         "return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;";
}

TEST_F(SuiteSmallScreenXvfb, FormsAfterTheGridHaveTheFormsSizeBack) {
  HostSession ada(root_ / "ada");
  ASSERT_TRUE(ada.create_identity(kPassword));
  ASSERT_NO_FATAL_FAILURE(ada.start(dist_));
  auto& page = ada.page();
  const auto size = [&] {
    auto r = page.run("return [innerWidth, innerHeight];");
    return r ? r->dump() : r.error();
  };
  // The window as configured, fitted to the grid once unlocked.
  ASSERT_TRUE(page.wait_for(inner_size_is(900, 640))) << size();
  ASSERT_NO_FATAL_FAILURE(ada.unlock(kPassword));
  ASSERT_TRUE(page.wait_for("return innerWidth < 600 && innerHeight < 500;"))
      << size();
  shot("01-grid", ada.pid());

  // The node ends under the grid; its start is asked on a form of the
  // forms' size, with no network to choose, and a wrong password is said
  // in sight without a start shown first.
  const std::vector<pid_t> nodes =
      processes_mentioning((ada.config() / "korvalent").string() + " --listen");
  ASSERT_EQ(nodes.size(), 1u);
  ::kill(nodes[0], SIGKILL);
  ASSERT_TRUE(page.wait_text("Node stopped", 30s)) << page.text();
  ASSERT_TRUE(page.click("Start node"));
  ASSERT_TRUE(page.wait_text("Your node stopped. Enter your password to start it again."))
      << page.text();
  ASSERT_TRUE(page.wait_for(inner_size_is(900, 640)))
      << size();
  EXPECT_TRUE(page.wait_for(in_sight("h1"))) << page.text();
  EXPECT_TRUE(page.value_of("Network").is_null()) << page.text();
  ASSERT_TRUE(page.fill("Enter your password", "not the password"));
  // Watched from the click on: the start screen never shows for a refused password.
  ASSERT_TRUE(page.run("window.__startShown = false; new MutationObserver(() => { "
                       "if (pageText().includes('Starting your node...')) window.__startShown = true; "
                       "}).observe(document.body, {childList: true, subtree: true, characterData: true}); "
                       "return true;"));
  ASSERT_TRUE(page.click("Unlock & Connect"));
  ASSERT_TRUE(page.wait_text("Incorrect password. Please try again.")) << page.text();
  EXPECT_TRUE(page.wait_for(in_sight("[role=alert]"))) << page.text();
  EXPECT_TRUE(page.wait_for(in_sight("h1"))) << page.text();
  auto start_shown = page.run("return window.__startShown;");
  ASSERT_TRUE(start_shown) << start_shown.error();
  EXPECT_EQ(*start_shown, false) << "the start screen showed before the refusal";
  shot("02-restart-prompt-refused", ada.pid());

  ASSERT_TRUE(page.fill("Enter your password", kPassword));
  ASSERT_TRUE(page.click("Unlock & Connect"));
  ASSERT_TRUE(page.wait_main_view(5)) << page.text() << ada.host().stderr_text();
  ASSERT_TRUE(page.wait_for("return innerWidth < 600 && innerHeight < 500;"));

  // Another network from the grid's bar: its onboarding in the forms' size.
  ASSERT_TRUE(page.wait_for(
      "const s = document.querySelector('.network-pill'); if (!s) return false; "
      "setValue(s, 'testnet'); return true;"));
  ASSERT_TRUE(page.click("Switch network"));
  ASSERT_TRUE(page.wait_text("Welcome to Korvalent")) << page.text();
  ASSERT_TRUE(page.wait_for(inner_size_is(900, 640)))
      << size();
  EXPECT_TRUE(page.wait_for(in_sight("h1"))) << page.text();
  EXPECT_TRUE(page.wait_for(in_sight("#displayName"))) << page.text();
  shot("03-onboarding-after-a-switch", ada.pid());
  ada.quit({});
}

}  // namespace
}  // namespace e2e
