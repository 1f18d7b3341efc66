/*
 * Drives the forum's client frame from a test by sending scripts to the shell page, which reach
 * into the frame through in_frame. A frame that is still loading answers null, and the waiting
 * helpers take that as "not yet" and poll again. SetUp has to prepare the screenshot folder before
 * shots are taken. After a launch, a test typically writes a route file, waits for the frame to
 * show the page, then captures the window.
 */
#include "forum_harness.h"

#include "webframe/files.h"

#include <cstdlib>
#include <iostream>

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;

// The body is pasted after these declarations, so it must return its own answer and must not
// declare f, w or d again at its top level.
std::string in_frame(const std::string& body) {
  return "const f = document.getElementById('client'); "
         "const w = f && f.contentWindow; const d = f && f.contentDocument; "
         "if (!w || !d || d.readyState !== 'complete') return null; " +
         body;
}

// Missing elements give null or false instead of throwing, so a half-drawn page still yields an
// object that a wait can reject. The identity is the unbroken run from "vx1" on: a tooltip
// "Profile vx1abc (you)" gives "vx1abc".
const std::string kFrameView = in_frame(R"(
  const text = (sel) => { const e = d.querySelector(sel); return e ? e.textContent.trim() : null; };
  return {
    path: w.location.pathname,
    heading: text('main h1'),
    header: !!d.querySelector('header .forum-home'),
    sidebar: text('.forum-sidebar h2'),
    search: !!d.getElementById('search-input'),
    status: text('.forum-status-bar'),
    sync: d.querySelector('.forum-sync') ? d.querySelector('.forum-sync').getAttribute('aria-label') : null,
    // Inside the shell the header names the identity only in its profile link's tooltip.
    identity: (() => { const p = d.querySelector('.forum-profile-link'); const m = p && /vx1\S+/.exec(p.title); return m ? m[0] : null; })(),
    title: d.title,
  };)");

::testing::AssertionResult raise_window(AutomationClient& c) {
  auto r = c.eval("await window.__WEBFRAME__.invoke('focus_self', {}); return true;");
  if (!r) return ::testing::AssertionFailure() << r.error();
  return ::testing::AssertionSuccess();
}

bool painted(AutomationClient& c) {
  // A frame callback runs before its frame is drawn, so one alone would answer too early; the
  // second runs after the first frame's turn.
  auto r = c.eval(in_frame("await new Promise((r) => w.requestAnimationFrame(() => "
                           "w.requestAnimationFrame(r))); return true;"));
  return r && *r == true;
}

void ForumXvfb::SetUp() {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display && *display) << "this test needs an X display: run it under Xvfb";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  shots_ = fs::path(FORUM_SHOTS) / info->name();
  std::error_code ec;
  // Clears pictures of an earlier run, so whatever is in the folder afterwards comes from this
  // one.
  fs::remove_all(shots_, ec);
  fs::create_directories(shots_);
}

// Call before the first shot: the old folder is removed only while empty, and a failure to remove
// it is ignored. With prefix "search-", <shots>/Foo becomes <shots>/search-Foo; a second call
// would put its prefix in front of that.
void ForumXvfb::shots_in(const std::string& prefix) {
  std::error_code ec;
  fs::remove(shots_, ec);
  shots_ = shots_.parent_path() / (prefix + shots_.filename().string());
  fs::remove_all(shots_, ec);
  fs::create_directories(shots_);
}

webframe::Result<std::unique_ptr<AutomatedProgram>> launch_app(const fs::path& program,
                                                               const std::string& app,
                                                               const fs::path& data_dir,
                                                               const fs::path& config_home) {
  return AutomatedProgram::start(
      {program,
       {"--app-id", app, "--data-dir", data_dir.string()},
       {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_CONFIG_HOME", config_home.string()}}});
}

webframe::Result<std::unique_ptr<AutomatedProgram>> launch_forum(const fs::path& program,
                                                                 const fs::path& data_dir,
                                                                 const fs::path& config_home) {
  return launch_app(program, "forum", data_dir, config_home);
}

webframe::Result<std::unique_ptr<AutomatedProgram>> ForumXvfb::start_forum(
    const fs::path& program, const fs::path& data_dir) {
  // Launches within one test share this folder, so a restarted program finds the configuration of
  // the run before.
  return launch_forum(program, data_dir, root_ / "config");
}

Json ForumXvfb::view(AutomationClient& c) {
  auto r = c.eval(kFrameView);
  return r ? *r : Json();
}

bool ForumXvfb::wait_view(AutomationClient& c, const std::function<bool(const Json&)>& ok,
                          Json& last, std::chrono::milliseconds timeout) {
  return eventually(
      [&] {
        last = view(c);
        // The object check comes first, so `ok` can read fields without guarding against null.
        return last.is_object() && ok(last);
      },
      timeout);
}

bool ForumXvfb::frame_true(AutomationClient& c, const std::string& script,
                           std::chrono::milliseconds timeout) {
  const std::string wrapped = in_frame(script);
  const bool ok = eventually(
      [&] {
        // The script runs again on each poll until it returns true. One that clicks should return
        // false while its target is missing and true right after the click, or it would click
        // repeatedly.
        auto r = c.eval(wrapped);
        return r && *r == true;
      },
      timeout);
  // What the frame showed when the wait gave up, so a failure says where the page stood.
  if (!ok) std::cerr << "frame when the wait ended: " << frame_snapshot(c) << "\n";
  return ok;
}

Json ForumXvfb::frame_snapshot(AutomationClient& c) {
  // Does without in_frame, whose null for a loading page would hide the very state to be reported.
  auto r = c.eval(R"(
    const f = document.getElementById('client');
    const d = f && f.contentDocument;
    if (!d) return {frame: null};
    const main = d.querySelector('main');
    return {path: f.contentWindow.location.pathname, ready: d.readyState,
            heading: (d.querySelector('main h1') || {}).textContent || null,
            main: (main ? main.innerText : d.body ? d.body.innerText : '').slice(0, 600)};)");
  return r ? *r : Json("no answer from the shell page");
}

Json ForumXvfb::frame_eval(AutomationClient& c, const std::string& script,
                           std::chrono::milliseconds timeout) {
  auto r = c.eval(in_frame(script), "main", timeout);
  return r ? *r : Json();
}

// Returns once the file is written, not once the page has changed, so callers wait for the view
// next. A failed assertion leaves only this function; the calling test carries on.
void ForumXvfb::route(const fs::path& data_dir, const std::string& route) {
  // The shell page takes one route file at a time.
  ASSERT_TRUE(eventually([&] { return !fs::exists(data_dir / ".route_forum"); }, 30s));
  // Written whole, as the host writes it: a poll that claimed a file still
  // being written would read it empty and drop the route.
  auto written = webframe::write_file_whole(data_dir / ".route_forum", route, webframe::Durability::kCheap);
  ASSERT_TRUE(written) << written.error();
}

void ForumXvfb::shot(const std::string& stage, int pid) {
  lanternhub::testing::CaptureWait wait;
  auto r = lanternhub::testing::capture_window(pid, shots_ / (stage + ".png"), wait);
  // A failed capture fails the test but lets its remaining steps run.
  EXPECT_TRUE(r) << stage << ": " << r.error();
}

}  // namespace e2e
