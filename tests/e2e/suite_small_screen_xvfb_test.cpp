// On a 1000x680 screen (this test's own), after a session on a 1280x800 one:
// the feed's window saved there comes back whole, the host's too.
// Screenshots go to forum-shots/small-<test>/.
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

}  // namespace
}  // namespace e2e
