// What the forum's Xvfb tests share: the real framelet-forum started as the
// host starts it (--app-id forum --data-dir <network folder>) beside a
// running stand-in node, scripts run inside its client frame, waits on what
// the frame shows, and screenshots in <shots>/<test>/.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop_ui_driver.h"
#include "e2e_support.h"
#include "webframe/testing/automation.h"
#include "webframe/testing/files.h"

namespace e2e {

// Runs `body` inside the client frame's window `w` and document `d` (the
// shell page shares the frame's origin); null while the frame has none.
std::string in_frame(const std::string& body);

// What the frame shows: its route ("path"), the page heading ("heading"),
// the layout's landmarks and the status bar's text.
extern const std::string kFrameView;

// Starts an app's shell build as the host does: --app-id <app> --data-dir <folder>,
// with its own configuration folder and no session bus.
webframe::Result<std::unique_ptr<webframe::testing::AutomatedProgram>> launch_app(
    const std::filesystem::path& program, const std::string& app,
    const std::filesystem::path& data_dir, const std::filesystem::path& config_home);

// Starts `program` (a framelet-forum build) as the host starts it, on the
// node's network folder, with its configuration under `config_home`.
webframe::Result<std::unique_ptr<webframe::testing::AutomatedProgram>> launch_forum(
    const std::filesystem::path& program, const std::filesystem::path& data_dir,
    const std::filesystem::path& config_home);

// Brings the window of `c` in front of the others: windows overlap on a
// test's screen, and a capture shows what lies over its window.
::testing::AssertionResult raise_window(webframe::testing::AutomationClient& c);

// True once the frame has drawn two frames since the call: what a script
// just changed is on screen for the next capture.
bool painted(webframe::testing::AutomationClient& c);

class ForumXvfb : public ::testing::Test {
 protected:
  void SetUp() override;

  // Starts `program` (a framelet-forum build) on the node's network folder.
  webframe::Result<std::unique_ptr<webframe::testing::AutomatedProgram>> start_forum(
      const std::filesystem::path& program, const std::filesystem::path& data_dir);

  webframe::Json view(webframe::testing::AutomationClient& c);
  // Waits until the frame's view satisfies `ok`; the last view on failure.
  bool wait_view(webframe::testing::AutomationClient& c,
                 const std::function<bool(const webframe::Json&)>& ok, webframe::Json& last,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits until `script` (run with in_frame) returns true.
  bool frame_true(webframe::testing::AutomationClient& c, const std::string& script,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Where the client frame stands: its path, heading and the start of its text.
  webframe::Json frame_snapshot(webframe::testing::AutomationClient& c);
  // Runs `script` in the frame once; its answer, or null when it failed.
  webframe::Json frame_eval(webframe::testing::AutomationClient& c, const std::string& script,
                            std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Asks the shell page for `route` through the host's route file.
  void route(const std::filesystem::path& data_dir, const std::string& route);
  void shot(const std::string& stage, int pid);
  // Screenshots go to <shots>/<prefix><test>/ instead (a folder per suite of tests).
  void shots_in(const std::string& prefix);

  TempDir root_;
  ProcessSweep sweep_{root_.path()};
  std::filesystem::path shots_;
};

}  // namespace e2e
