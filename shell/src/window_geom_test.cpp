/*
 * Tests the geometry code from its JSON text up to concurrent saves. The pure functions are
 * checked with literal numbers. Restoring and tracking go through FakeWindow, whose setters log
 * each request as text, so that a test compares the exact calls and their order. The last test
 * lets numbered requests race for one file on several workers and expects the newest to remain.
 */
#include "window_geom.h"

#include <gtest/gtest.h>

#include <thread>

#include "webframe/testing/files.h"
#include "webframe/testing/temp_dir.h"

namespace framelet {
namespace {

namespace fs = std::filesystem;
using webframe::Monitor;
using webframe::testing::read_file;
using webframe::testing::TempDir;
using webframe::testing::write_file;

TEST(WindowGeomFile, ReadsObjectsAndArraysOfFourNumbers) {
  EXPECT_EQ(parse_window_geom(R"({"x":1.5,"y":-2,"w":800,"h":600.0})"),
            (WindowGeom{1.5, -2, 800, 600}));
  EXPECT_EQ(parse_window_geom(R"( {"h":4,"w":3,"extra":"z","y":2,"x":1} )"),
            (WindowGeom{1, 2, 3, 4}));
  EXPECT_EQ(parse_window_geom("[1,2,3,4]"), (WindowGeom{1, 2, 3, 4}));
  // Covers a missing member, a number held as text, arrays of the wrong length, a null element,
  // empty and cut-off text, numbers too large for a double, and a byte that is not UTF-8.
  for (const char* bad :
       {R"({"x":1,"y":2,"w":3})", R"({"x":1,"y":2,"w":3,"h":"4"})", "[1,2,3]", "[1,2,3,4,5]",
        "[1,2,3,null]", "null", "", "{", "1e999", "[1e999,1,1,1]", "\xff"}) {
    EXPECT_EQ(parse_window_geom(bad), std::nullopt) << bad;
  }
}

TEST(WindowGeomFile, WritesCompactShortestNumbersInFixedOrder) {
  EXPECT_EQ(serialize_window_geom({100, -20, 1000, 680}),
            R"({"x":100.0,"y":-20.0,"w":1000.0,"h":680.0})");
  EXPECT_EQ(serialize_window_geom({0.1, 66.66666666666667, 1e-7, 1234.5}),
            R"({"x":0.1,"y":66.66666666666667,"w":1e-07,"h":1234.5})");
  // Thirds and sevenths have no exact decimal form, and 5e-324 is the smallest positive double.
  // Equality after the round trip shows that the text keeps full precision.
  const WindowGeom odd{100.0 / 3, 200.0 / 7, 1e300, 5e-324};
  EXPECT_EQ(parse_window_geom(*serialize_window_geom(odd)), odd);
  // 1.0 / 0.0 is infinity; one such value is enough to refuse the whole geometry.
  EXPECT_EQ(serialize_window_geom({1.0 / 0.0, 0, 0, 0}), std::nullopt);
}

Monitor monitor(int x, int y, unsigned w, unsigned h, double scale = 1.0) {
  return Monitor{"m", {x, y}, {w, h}, scale};
}

TEST(WindowGeomRestore, APositionIsUsableOnlyWellInsideSomeMonitor) {
  // The screens meet at x 1920. From 1820 a spot is too near the first screen's right edge, and
  // until 1870 it is still more than 50 left of the second, so neither accepts it. The second
  // screen's own limits are 1920 + 1280 - 100 = 3100 and 1024 - 100 = 924, both exclusive, which
  // makes 3099,923 its last whole-pixel spot.
  const std::vector<Monitor> screens = {monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024)};
  struct Case {
    double x, y;
    bool usable;
  } cases[] = {
      {100, 100, true}, {-50, -20, true}, {-51, 0, false}, {0, -21, false},
      {1819, 0, true},  {1820, 0, false}, {1870, 0, true}, {3099, 923, true},
      {3100, 0, false}, {0, 980, false},  {0, 979, true},  {5000, 5000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(position_usable({c.x, c.y, 800, 600}, screens), c.usable) << c.x << "," << c.y;
  }
  // Converted with each monitor's own scale: x 100 is 150 physical here.
  const std::vector<Monitor> scaled = {monitor(200, 0, 1000, 1000, 1.5)};
  EXPECT_TRUE(position_usable({100, 0, 800, 600}, scaled));
  // The left limit is 200 - 50 = 150 physical, and 99 gives only 148.5.
  EXPECT_FALSE(position_usable({99, 0, 800, 600}, scaled));
  // The right limit is 200 + 1000 - 100 = 1100 physical: 732 gives 1098, while 734 gives 1101.
  EXPECT_TRUE(position_usable({732, 0, 800, 600}, scaled));
  EXPECT_FALSE(position_usable({734, 0, 800, 600}, scaled));
  EXPECT_FALSE(position_usable({100, 100, 800, 600}, {}));
}

TEST(WindowGeomRestore, DefaultSizeIsEightyPercentOfTheMonitorAtMost1000By680) {
  EXPECT_EQ(default_size(monitor(0, 0, 1920, 1080)).width, 1000);
  EXPECT_EQ(default_size(monitor(0, 0, 1920, 1080)).height, 680);
  // 80 percent of 1000x700 is 800x560, below both caps.
  const auto small = default_size(monitor(0, 0, 1000, 700));
  EXPECT_DOUBLE_EQ(small.width, 800);
  EXPECT_DOUBLE_EQ(small.height, 560);
  // The scale is applied before the cap: 0.8 * 1920 / 2 = 768, whereas the unscaled 1536 would
  // have been cut to 1000.
  const auto scaled = default_size(monitor(0, 0, 1920, 1080, 2.0));
  EXPECT_DOUBLE_EQ(scaled.width, 768);
  EXPECT_DOUBLE_EQ(scaled.height, 432);
  EXPECT_EQ(default_size(std::nullopt).width, 1000);
  EXPECT_EQ(default_size(std::nullopt).height, 680);
}

// A window with settable readings that records what it is asked to do.
class FakeWindow : public webframe::Window {
 public:
  double scale = 1.0;
  bool scale_fails = false, position_fails = false, monitors_fail = false;
  webframe::PhysicalPosition position{};
  webframe::PhysicalSize size{};
  std::vector<Monitor> monitors = {monitor(0, 0, 1920, 1080)};
  std::vector<std::string> calls;

  std::string label() const override { return "main"; }
  bool has_webview() const override { return true; }
  webframe::Result<double> scale_factor() const override {
    if (scale_fails) return webframe::make_error("no scale");
    return scale;
  }
  webframe::Result<webframe::PhysicalPosition> outer_position() const override {
    if (position_fails) return webframe::make_error("no position");
    return position;
  }
  // Outer and inner size are the same here, so a restore through this fake works with a zero
  // frame. Frames are tested on fit_on_monitor directly.
  webframe::Result<webframe::PhysicalSize> outer_size() const override { return size; }
  webframe::Result<webframe::PhysicalSize> inner_size() const override { return size; }
  webframe::Result<std::optional<Monitor>> current_monitor() const override {
    // One switch fails both monitor queries, so a restore has neither a list to check the saved
    // spot against nor a monitor to centre on.
    if (monitors_fail) return webframe::make_error("no monitors");
    if (monitors.empty()) return std::optional<Monitor>();
    return std::optional<Monitor>(monitors.front());
  }
  webframe::Result<std::vector<Monitor>> available_monitors() const override {
    if (monitors_fail) return webframe::make_error("no monitors");
    return monitors;
  }
  webframe::Result<void> set_size(webframe::LogicalSize s) override {
    return record("size " + num(s.width) + "x" + num(s.height));
  }
  webframe::Result<void> set_position(webframe::LogicalPosition p) override {
    return record("position " + num(p.x) + "," + num(p.y));
  }
  webframe::Result<void> center() override { return record("center"); }
  webframe::Result<void> unminimize() override { return record("unminimize"); }
  webframe::Result<void> show() override { return record("show"); }
  webframe::Result<void> set_focus() override { return record("focus"); }

 private:
  static std::string num(double v) {
    char text[32];
    // %g drops trailing zeros, so 900.0 is logged as "900".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  // Logs the request and then refuses it. The expected position after each size thus also shows
  // that a failed call does not stop the next one.
  webframe::Result<void> record(std::string what) {
    calls.push_back(std::move(what));
    return webframe::make_error("refused");
  }
};

using Calls = std::vector<std::string>;

TEST(WindowGeomRestore, UsesTheSavedGeometryOnlyWhenItFits) {
  // On the fake's 1920x1080 monitor the default is centred at (1920 - 1000) / 2 = 460 and (1080 -
  // 680) / 2 = 200.
  const Calls default_calls = {"size 1000x680", "position 460,200"};
  // 300x200 is the smallest size restored and a width of 299 is one short; x 4000 lies beyond the
  // only monitor.
  struct Case {
    const char* file;  // nullptr: no file
    Calls calls;
  } cases[] = {
      {nullptr, default_calls},
      {R"({"x":120,"y":80,"w":900,"h":500})", {"size 900x500", "position 120,80"}},
      {"[10,20,300,200]", {"size 300x200", "position 10,20"}},
      {R"({"x":120,"y":80,"w":299,"h":500})", default_calls},
      // Saved (above the save threshold) but too small to restore.
      {R"({"x":120,"y":80,"w":250,"h":180})", default_calls},
      {R"({"x":4000,"y":80,"w":900,"h":500})", default_calls},
      {R"({"x":120,"y":80,"w":900})", default_calls},
      {"garbage", default_calls},
  };
  // Each case gets a new folder and window, so no file or logged call carries over.
  for (const auto& c : cases) {
    TempDir dir;
    if (c.file) write_file(dir / "forum.json", c.file);
    FakeWindow window;
    restore_window_geom(window, dir / "forum.json");
    EXPECT_EQ(window.calls, c.calls) << (c.file ? c.file : "no file");
  }

  // Monitors unknown: the saved spot cannot be trusted, the size is fixed,
  // and the window centres itself.
  TempDir dir;
  // This geometry is restored in the table above, so the fallback here comes from the failed
  // monitor query alone.
  write_file(dir / "forum.json", R"({"x":120,"y":80,"w":900,"h":500})");
  FakeWindow lost;
  lost.monitors_fail = true;
  restore_window_geom(lost, dir / "forum.json");
  EXPECT_EQ(lost.calls, (Calls{"size 1000x680", "center"}));
  // Centred on the window's own monitor, in its logical pixels.
  FakeWindow second;
  // At scale 2 this monitor is 1000x600 logical with its corner at 960,0. The default is 800x480,
  // placed at 960 + (1000 - 800) / 2 = 1060 and (600 - 480) / 2 = 60.
  second.monitors = {monitor(1920, 0, 2000, 1200, 2.0)};
  restore_window_geom(second, dir / "absent.json");
  EXPECT_EQ(second.calls, (Calls{"size 800x480", "position 1060,60"}));
}

// A geometry saved on a larger screen comes back whole on a smaller one:
// the size cut to the screen (less the frame), the window moved onto it.
TEST(WindowGeomRestore, ASavedGeometryIsFittedToTheScreenItReturnsTo) {
  const Monitor small = monitor(0, 0, 1000, 680);
  // In the first row the width fills the screen, so x must be 0, and y can be at most 680 - 640 =
  // 40. A frame 37 high leaves 680 - 37 = 643 for the content. The fourth row already fits and
  // stays as it is; the last is pulled in from beyond the top left corner.
  struct Case {
    WindowGeom saved;
    webframe::LogicalSize frame;
    WindowGeom fitted;
  } cases[] = {
      {{140, 80, 1000, 640}, {0, 0}, {0, 40, 1000, 640}},
      {{140, 80, 1280, 800}, {0, 0}, {0, 0, 1000, 680}},
      {{140, 80, 1280, 800}, {0, 37}, {0, 0, 1000, 643}},
      {{100, 50, 600, 400}, {0, 37}, {100, 50, 600, 400}},
      {{-40, -10, 600, 400}, {0, 0}, {0, 0, 600, 400}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_on_monitor(c.saved, small, std::nullopt, c.frame), c.fitted) << c.saved.x;
  }
  // The usable part of the screen bounds it when known; a second monitor's
  // origin and scale are its own.
  EXPECT_EQ(fit_on_monitor({140, 80, 1280, 800}, small, webframe::LogicalSize{1000, 652}),
            (WindowGeom{0, 0, 1000, 652}));
  // The logical origin is 2000 / 2 = 1000 and the logical size 1000x600. The window is cut to all
  // of it, which leaves 1000,0 as the one possible spot.
  EXPECT_EQ(fit_on_monitor({1500, 80, 1280, 800}, monitor(2000, 0, 2000, 1200, 2.0), std::nullopt),
            (WindowGeom{1000, 0, 1000, 600}));

  TempDir dir;
  // The spot 140,80 passes the monitor check, being below 900 and 580, so the file is used and
  // then fitted as in the first row.
  write_file(dir / "feed.json", R"({"x":140,"y":80,"w":1000,"h":640})");
  FakeWindow window;
  window.monitors = {small};
  restore_window_geom(window, dir / "feed.json");
  EXPECT_EQ(window.calls, (Calls{"size 1000x640", "position 0,40"}));
}

TEST(WindowGeomTrack, SavesOnlyARealWindowInLogicalPixels) {
  FakeWindow window;
  window.scale = 2.0;
  window.position = {200, -100};
  window.size = {1600, 1000};
  // A negative position is valid, as on a screen above the main one; it is halved like the other
  // values.
  EXPECT_EQ(geometry_to_save(window), (WindowGeom{100, -50, 800, 500}));

  window.scale_fails = true;
  EXPECT_EQ(geometry_to_save(window), (WindowGeom{200, -100, 1600, 1000}));

  // The limits are strict: -19999 and 201x151 are just inside, while -20000, a width of 200 and a
  // height of 150 are just outside.
  struct Case {
    int x, y;
    unsigned w, h;
    bool saved;
  } cases[] = {
      {-32000, -32000, 800, 600, false},  // minimised
      {-19999, -19999, 201, 151, true},  {-20000, 0, 800, 600, false}, {0, 0, 200, 600, false},
      {0, 0, 800, 150, false},           {0, 0, 250, 180, true},
  };
  for (const auto& c : cases) {
    FakeWindow w;
    w.position = {c.x, c.y};
    w.size = {c.w, c.h};
    EXPECT_EQ(geometry_to_save(w).has_value(), c.saved) << c.x << " " << c.w << "x" << c.h;
  }
  FakeWindow unreadable;
  // The size alone would qualify, so the missing position is what prevents the save.
  unreadable.size = {800, 600};
  unreadable.position_fails = true;
  EXPECT_EQ(geometry_to_save(unreadable), std::nullopt);
}

TEST(WindowGeomSave, CreatesTheFolderAndTheNewestRequestWins) {
  TempDir dir;
  const fs::path file = dir / "korvalent" / "app-windows" / "forum.json";
  // Neither parent folder exists yet, so the save has to create both.
  save_window_geom(file, {1, 2, 300, 400});
  EXPECT_EQ(read_file(file), R"({"x":1.0,"y":2.0,"w":300.0,"h":400.0})");

  // A drag: many requests in flight at once on a pool of workers.
  auto saver = std::make_shared<GeomSaver>(file);
  {
    webframe::Runtime runtime(4);
    // x carries the loop index, so the file's content tells which request wrote it; the last one
    // has x 299 and sequence number 300.
    for (int i = 0; i < 300; ++i) saver->save_later(runtime, {double(i), 0, 800, 600});
    // Each pending job holds a reference to the saver, so a count above 1 means work remains. The
    // wait ends after about 200 * 10 ms = 2 s at the latest.
    for (int i = 0; i < 200 && saver.use_count() > 1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  EXPECT_EQ(parse_window_geom(read_file(file)), (WindowGeom{299, 0, 800, 600}));

  // An older request that arrives late changes nothing.
  saver->save_numbered(1, {5, 5, 800, 600});
  // Number 1 is not above the 300 already written, so save_numbered returns before touching the
  // file.
  EXPECT_EQ(parse_window_geom(read_file(file)), (WindowGeom{299, 0, 800, 600}));

  // A folder in the way of the file: nothing saved, nothing thrown.
  fs::create_directories(dir / "dir.json");
  save_window_geom(dir / "dir.json", {1, 2, 300, 400});
  EXPECT_TRUE(fs::is_directory(dir / "dir.json"));
}

}  // namespace
}  // namespace framelet
