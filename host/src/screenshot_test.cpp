/*
 * Checks the names, the captured area, the files and the error texts of screenshots without a real
 * screen. The fixture runs the whole take_screenshot task with a fake window, an inline UI thread
 * and a TestScreen in place of the platform. Its encoder writes the raw pixels, so a file's size
 * tells the size of the picture. Failures are planted as texts in the fakes and expected back
 * behind the prefix of the step that met them.
 */
#include "screenshot.h"

#include <gtest/gtest.h>

#include <regex>

#include "test_support.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;
using testing::InlineUiThread;
using testing::list_dir;
using testing::read_file;
using testing::TempDir;
using webframe::Monitor;
using webframe::RgbaImage;

// Dots, slashes and spaces turn into underscores one for one: "../../" gives six, after the one
// that separates the time. Letters outside ASCII stay, and an empty label leaves just the
// separator.
TEST(ScreenshotTest, FileNames) {
  EXPECT_EQ(screenshot_file_name("20250131_140509", "main"), "screenshot_20250131_140509_main.png");
  EXPECT_EQ(screenshot_file_name("T", "my shot/1"), "screenshot_T_my_shot_1.png");
  EXPECT_EQ(screenshot_file_name("T", "\xC3\xA9tat-1"), "screenshot_T_\xC3\xA9tat-1.png");
  EXPECT_EQ(screenshot_file_name("T", ""), "screenshot_T_.png");
  EXPECT_EQ(screenshot_file_name("T", "../../etc/x"), "screenshot_T_______etc_x.png");
}

// The screen as a test can drive it: a list of displays, a capture that
// records what it was asked for, and an encoder that writes raw pixels.
struct TestScreen {
  std::vector<Monitor> displays{Monitor{"one", {0, 0}, {1920, 1080}, 1.0}};
  // A text set here makes the matching callback fail with it.
  std::optional<std::string> fail_list, fail_capture, fail_write;
  struct Request {
    int32_t x, y;
    uint32_t w, h;
  };
  // Filled before `fail_capture` is looked at, so a failed capture is listed too.
  std::vector<Request> requests;

  // The callbacks hold `this`, so the TestScreen must outlive the facility. They read the fields
  // when called, so changes made after this call still count.
  ScreenFacility facility() {
    ScreenFacility f;
    f.list_displays = [this]() -> webframe::Result<std::vector<Monitor>> {
      if (fail_list) return webframe::make_error(*fail_list);
      return displays;
    };
    f.capture = [this](const Monitor&, int32_t x, int32_t y, uint32_t w,
                       uint32_t h) -> webframe::Result<RgbaImage> {
      requests.push_back({x, y, w, h});
      if (fail_capture) return webframe::make_error(*fail_capture);
      // Four bytes for each pixel; widening `w` first keeps the product out of 32-bit arithmetic.
      return RgbaImage{w, h, std::vector<uint8_t>(size_t{w} * h * 4, 0x80)};
    };
    f.write_png = [this](const fs::path& path, const RgbaImage& image) -> webframe::Result<void> {
      if (fail_write) return webframe::make_error(*fail_write);
      testing::write_file(path, std::string(image.pixels.begin(), image.pixels.end()));
      return webframe::ok();
    };
    return f;
  }
};

// The network is "regtest", so the pictures belong in "korvalent-regtest" under the temporary
// folder.
struct ScreenshotFixture : ::testing::Test {
  TempDir dir;
  webframe::Runtime runtime{2};
  AppState state = AppState::create(dir / "binaries/qn", dir / "korvalent",
                                    dir / "lanternhub/settings.json", "regtest", nullptr);
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  InlineUiThread ui;
  TestScreen screen;

  // The temporary facility lives to the end of this expression, which is long enough because
  // run_task returns only with the task's result.
  webframe::Result<std::string> shoot(std::string label) {
    return testing::run_task(runtime, take_screenshot(state, window, ui, screen.facility(), label));
  }
};

TEST_F(ScreenshotFixture, SavesTheWindowAreaInTheDataFolder) {
  window->position = {40, 30};
  window->size = {320, 240};
  auto path = shoot("my shot");
  ASSERT_TRUE(path.ok()) << path.error();
  const fs::path data_dir = dir / "korvalent-regtest";
  EXPECT_EQ(fs::path(*path).parent_path(), data_dir);
  // The time of the shot is not known here, so just its digits are matched.
  EXPECT_TRUE(std::regex_match(fs::path(*path).filename().string(),
                               std::regex(R"(screenshot_\d{8}_\d{6}_my_shot\.png)")))
      << *path;
  // 307200 bytes, the raw pixels of the window's full size.
  EXPECT_EQ(read_file(*path).size(), 320u * 240 * 4);
  ASSERT_EQ(screen.requests.size(), 1u);
  EXPECT_EQ(screen.requests[0].x, 40);
  EXPECT_EQ(screen.requests[0].w, 320u);
  EXPECT_EQ(window->focus_calls, 1);
  EXPECT_EQ(list_dir(data_dir).size(), 1u);  // no temporary file left
}

// Passing the window's position on unchanged would ask for x = -1800. The display's origin differs
// from zero on both axes, so a missed subtraction shows on either.
TEST_F(ScreenshotFixture, TheOffsetIsTakenFromTheFirstDisplaysOrigin) {
  screen.displays = {Monitor{"left", {-1920, 100}, {1920, 1080}, 1.0}};
  window->position = {-1800, 150};
  ASSERT_TRUE(shoot("x").ok());
  EXPECT_EQ(screen.requests[0].x, 120);
  EXPECT_EQ(screen.requests[0].y, 50);
}

TEST_F(ScreenshotFixture, ShotsWithOneLabelInOneSecondKeepEveryFile) {
  // A set drops repeated paths, so three entries mean three different names. That holds as well
  // when the clock's second turns between the shots.
  std::set<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    auto path = shoot("same");
    ASSERT_TRUE(path.ok());
    paths.insert(*path);
  }
  EXPECT_EQ(paths.size(), 3u);
  for (const auto& p : paths) EXPECT_TRUE(fs::exists(p));
}

// One case for each step from focus to capture, in the order they run, each with the exact
// message.
TEST_F(ScreenshotFixture, FailuresBeforeTheCaptureLeaveNoFile) {
  struct Case {
    std::function<void(ScreenshotFixture&)> arrange;
    const char* error;
  };
  const Case cases[] = {
      {[](auto& f) { f.window->fail_focus = "not focusable"; },
       "Failed to focus window: not focusable"},
      {[](auto& f) { f.window->fail_position = "gone"; }, "Failed to get window position: gone"},
      {[](auto& f) { f.window->fail_size = "gone"; }, "Failed to get window size: gone"},
      {[](auto& f) { f.screen.fail_list = "no X"; }, "Failed to get screens: no X"},
      {[](auto& f) { f.screen.displays.clear(); }, "No screens found"},
      {[](auto& f) { f.screen.fail_capture = "nothing left"; }, "Failed to capture: nothing left"},
  };
  for (const auto& c : cases) {
    // Fresh fakes for every case; otherwise the failure planted by an earlier one would strike
    // first.
    window = std::make_shared<FakeWindow>();
    screen = TestScreen{};
    c.arrange(*this);
    auto r = shoot("x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  // Not even the folder exists, since it is made only after a successful capture.
  EXPECT_FALSE(fs::exists(dir / "korvalent-regtest"));
}

TEST_F(ScreenshotFixture, FileErrors) {
  screen.fail_write = "encoder broke";
  auto r = shoot("x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to save screenshot: encoder broke");
  // The folder was made before the encoder failed; that it is empty shows the temporary file was
  // removed.
  EXPECT_TRUE(list_dir(dir / "korvalent-regtest").empty());

  screen.fail_write.reset();
  // The first shot created this folder, so it has to go before a plain file can take its name.
  fs::remove_all(dir / "korvalent-regtest");
  testing::write_file(dir / "korvalent-regtest", "a file where the folder belongs");
  auto no_dir = shoot("x");
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error(), "Failed to create data dir: Not a directory");
}

}  // namespace
}  // namespace lanternhub
