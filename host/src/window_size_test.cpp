/*
 * Checks the size rules as pure functions, then the event handling against a FakeWindow and a real
 * settings file. The fixture's resize helper calls on_window_event directly, while saves and the
 * end of the suppression run as tasks on the fixture's runtime, so tests wait for those with
 * eventually. Suppression must have ended before a test sends a resize that it expects to be
 * saved.
 */
#include "window_size.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace webframe {
// Defined in webframe because EXPECT_EQ and std::optional find this operator by argument-dependent
// lookup, which searches the namespace of the operand's type.
bool operator==(const LogicalSize& a, const LogicalSize& b) {
  return a.width == b.width && a.height == b.height;
}
}  // namespace webframe

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::FakeWindow;
using testing::TempDir;
using webframe::LogicalSize;
using webframe::PhysicalSize;

TEST(WindowSizeTest, WhichResizesAreSaved) {
  struct Case {
    PhysicalSize size;
    bool suppressed;
    webframe::Result<double> scale;
    std::optional<LogicalSize> saved;
  };
  // 200 x 600 and 800 x 150 each sit exactly on one limit, which is exclusive; 201 x 151 is the
  // smallest size that passes. 1001 / 2.0 = 500.5 shows that fractions are not rounded, and the
  // failed and zero scales both fall back to 1.0.
  const Case cases[] = {
      {{200, 600}, false, 1.0, std::nullopt},
      {{800, 150}, false, 1.0, std::nullopt},
      {{0, 0}, false, 1.0, std::nullopt},
      {{201, 151}, false, 1.0, LogicalSize{201, 151}},
      {{1350, 960}, false, 1.5, LogicalSize{900, 640}},
      {{1001, 801}, false, 2.0, LogicalSize{500.5, 400.5}},
      {{800, 600}, false, webframe::make_error("no scale"), LogicalSize{800, 600}},
      {{800, 600}, false, 0.0, LogicalSize{800, 600}},
      {{800, 600}, true, 1.0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(size_to_save(c.size, c.suppressed, c.scale), c.saved)
        << c.size.width << "x" << c.size.height;
  }
}

TEST(WindowSizeTest, FitBounds) {
  EXPECT_EQ(clamp_fit_size(100, 5000), (LogicalSize{420, 1000}));
  EXPECT_EQ(clamp_fit_size(420, 1000), (LogicalSize{420, 1000}));
  EXPECT_EQ(clamp_fit_size(1600.5, 319.9), (LogicalSize{1600, 320}));
  EXPECT_EQ(clamp_fit_size(800.25, 600), (LogicalSize{800.25, 600}));
}

struct WindowEventsFixture : ::testing::Test {
  // Declared before state, whose initialiser builds its paths from it; members are initialised in
  // the order they are declared.
  TempDir dir;
  webframe::Runtime runtime{2};
  AppState state = AppState::create(dir / "binaries/qn", dir / "korvalent",
                                    dir / "lanternhub/settings.json", "testnet", nullptr);
  FakeWindow window;

  DesktopSettings settings() { return load_settings(state.settings_path); }
  void resize(uint32_t w, uint32_t h) {
    on_window_event(state, runtime, window, webframe::WindowResized{{w, h}});
  }
};

TEST_F(WindowEventsFixture, RestoresTheSavedSizeWithoutSavingIt) {
  const auto& path = state.settings_path;
  EXPECT_FALSE(has_saved_window_size(path));
  restore_window_size(state, runtime, &window);
  EXPECT_TRUE(window.sizes_set.empty());

  // Only the width is saved, so the restore must return before it touches the window or the
  // suppression flag.
  ASSERT_TRUE(save_settings(path, {"regtest", 800.0, {}}).ok());
  EXPECT_FALSE(has_saved_window_size(path));
  restore_window_size(state, runtime, &window);
  EXPECT_TRUE(window.sizes_set.empty());
  EXPECT_FALSE(state.resize_save_suppressed->load());

  ASSERT_TRUE(save_settings(path, {{}, 300.0, 200.0}).ok());
  const std::string saved = testing::read_file(path);
  EXPECT_TRUE(has_saved_window_size(path));
  restore_window_size(state, runtime, &window);
  ASSERT_EQ(window.sizes_set.size(), 1u);
  EXPECT_EQ(window.sizes_set[0], (LogicalSize{300, 200}));  // no lower bound of the host's own
  // The window's answer (its minimum size, say) is not the user's size.
  resize(420, 320);
  ASSERT_TRUE(eventually([&] { return !state.resize_save_suppressed->load(); }));
  // The 420 x 320 event arrived while the flag was set, so no save was spawned and the file still
  // holds 300 x 200.
  EXPECT_EQ(testing::read_file(path), saved);
  restore_window_size(state, runtime, nullptr);  // no window: nothing to do

  // Larger than the work area: fitted to it, each side on its own.
  window.work_area = LogicalSize{1920, 1050};
  ASSERT_TRUE(save_settings(path, {{}, 1e9, 700.0}).ok());
  restore_window_size(state, runtime, &window);
  ASSERT_EQ(window.sizes_set.size(), 2u);
  EXPECT_EQ(window.sizes_set[1], (LogicalSize{1920, 700}));

  // A restore the window refuses changes nothing, and saving resumes.
  window.fail_set_size = "refused";
  // set_size fails here, so sizes_set keeps its two entries, yet the clearing task is still
  // spawned, which the wait below depends on.
  restore_window_size(state, runtime, &window);
  EXPECT_EQ(window.sizes_set.size(), 2u);
  ASSERT_TRUE(eventually([&] { return !state.resize_save_suppressed->load(); }));
  resize(800, 600);
  ASSERT_TRUE(eventually([&] { return settings().window_width == 800.0; }));
  EXPECT_EQ(settings(), (DesktopSettings{{}, 800.0, 600.0}));
}

TEST_F(WindowEventsFixture, UserResizesAreSavedAndKeepTheNetwork) {
  ASSERT_TRUE(save_settings(state.settings_path, {"mainnet", {}, {}}).ok());
  window.scale = 1.5;
  resize(1350, 960);
  ASSERT_TRUE(eventually([&] { return settings().window_width.has_value(); }));
  EXPECT_EQ(settings(), (DesktopSettings{"mainnet", 900.0, 640.0}));

  // A drag: many events, and the last size is what stays.
  window.scale = 1.0;
  // These 61 events each draw a ticket and spawn their own save; the test passes only if the file
  // settles at the last width, 760.
  for (uint32_t w = 700; w <= 760; ++w) resize(w, 500);
  ASSERT_TRUE(eventually([&] { return settings().window_width == 760.0; }));
  resize(0, 0);  // ignored
  resize(100, 100);
  // Both small events return before a save is spawned, so the file can be checked at once.
  EXPECT_EQ(settings(), (DesktopSettings{"mainnet", 760.0, 500.0}));
}

TEST_F(WindowEventsFixture, FittedSizesAreNotSavedWhileSuppressed) {
  ASSERT_TRUE(fit_window_to(state, window, runtime, 100, 5000).ok());
  ASSERT_EQ(window.sizes_set.size(), 1u);
  EXPECT_EQ(window.sizes_set[0], (LogicalSize{420, 1000}));
  EXPECT_TRUE(state.resize_save_suppressed->load());
  resize(420, 1000);  // the window's answer to the fit

  // The suppression ends by itself; the next user resize is saved.
  ASSERT_TRUE(eventually([&] { return !state.resize_save_suppressed->load(); }));
  // Nothing else in this test has written settings yet, so a file here would mean that the fitted
  // 420 x 1000 was saved.
  EXPECT_FALSE(fs::exists(state.settings_path));
  resize(800, 600);
  ASSERT_TRUE(eventually([&] { return has_saved_window_size(state.settings_path); }));
  EXPECT_EQ(settings(), (DesktopSettings{{}, 800.0, 600.0}));
}

TEST_F(WindowEventsFixture, AFailedFitReportsAndStillEndsTheSuppression) {
  window.fail_set_size = "window is gone";
  auto r = fit_window_to(state, window, runtime, 800, 600);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "window is gone");
  EXPECT_TRUE(state.resize_save_suppressed->load());
  EXPECT_TRUE(eventually([&] { return !state.resize_save_suppressed->load(); }));
}

TEST_F(WindowEventsFixture, DestroyedStopsTheNode) {
  webframe::SpawnOptions options;
  options.program = "/bin/sleep";
  options.args = {"60"};
  auto child = webframe::ChildProcess::spawn(options);
  ASSERT_TRUE(child.ok()) << child.error();
  const int pid = child->pid();
  // The child is passed as a parameter, not captured: parameters are kept in the coroutine frame,
  // while captures would live in the temporary lambda object.
  testing::run_task(runtime, [](AppState& s, webframe::ChildProcess c) -> webframe::Task<void> {
    auto node = co_await s.node_manager->lock();
    node->child = std::move(c);
  }(state, std::move(*child)));

  on_window_event(state, runtime, window, webframe::WindowDestroyed{});
  // Signal 0 delivers nothing and only tests that the process exists. A child that has ended but
  // is not yet reaped still counts as existing, so this also waits for the reaping.
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; }));
  const bool absent = testing::run_task(runtime, [](AppState& s) -> webframe::Task<bool> {
    auto node = co_await s.node_manager->lock();
    co_return !node->child.has_value();
  }(state));
  EXPECT_TRUE(absent);
}

}  // namespace
}  // namespace lanternhub
