// Time from lanternhub's start to the ready stage with an existing identity:
// the unlock form, the password typed, the real stand-in node started and
// unlocked, the main view drawn with its tiles. Median of 5. Run under an X
// display (scripts/bench).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "desktop_ui_driver.h"
#include "test_support.h"
#include "webframe/testing/automation.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lanternhub::testing::DesktopPage;
using webframe::testing::AutomatedProgram;

constexpr const char* kPassword = "bench password";

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Figures {
  std::vector<double> values;
  void print(const char* what) {
    // Sorting first puts the minimum at the front and the maximum at the back. With five runs,
    // index 5 / 2 = 2 is the middle value. There must be at least one value, since an empty list
    // has no front or back.
    std::sort(values.begin(), values.end());
    std::printf("%s: median %.0f ms (min %.0f, max %.0f, %zu runs)\n", what,
                values[values.size() / 2], values.front(), values.back(), values.size());
  }
};

// Returns the exit code, so main can report and leave in one statement.
int fail(const std::string& what) {
  std::fprintf(stderr, "bench_desktop_ui: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main() {
  if (const char* d = std::getenv("DISPLAY"); d == nullptr || *d == '\0') {
    return fail("needs an X display");
  }
  lanternhub::testing::TempDir dir;
  const fs::path config = dir / "config";
  // The identity is made once, outside the timed loop. Every run then finds it under the same
  // config folder and starts at the unlock form.
  if (auto r = lanternhub::testing::create_identity(LANTERNHUB_DIST_DIR "/binaries/qn", "--testnet",
                                                    config / "korvalent", kPassword);
      !r) {
    return fail(r.error());
  }

  constexpr int kRuns = 5;
  Figures to_ready, to_form, unlock_to_ready;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    auto program = AutomatedProgram::start({LANTERNHUB_PROGRAM,
                                            {},
                                            {{"XDG_CONFIG_HOME", config.string()},
                                             {"XDG_DATA_HOME", (dir / "data").string()},
                                             {"DBUS_SESSION_BUS_ADDRESS", ""},
                                             {"GDK_BACKEND", "x11"}}});
    if (!program) return fail("start failed: " + program.error());
    DesktopPage page((*program)->client());
    if (!page.wait_text("Welcome back")) return fail("no unlock form: " + page.text());
    const double form = ms_since(t0);
    // A second clock for the unlock part alone. It starts before the password is filled in, so it
    // covers the typing as well as the click.
    const auto t1 = Clock::now();
    if (!page.fill("Enter your password", kPassword) || !page.click("Unlock & Connect")) {
      return fail("cannot unlock: " + page.text());
    }
    if (!page.wait_main_view(5)) return fail("no ready stage: " + page.text());
    // Figures are stored only once the main view is up; any failure ends the whole benchmark, so
    // no partial run reaches the medians.
    to_ready.values.push_back(ms_since(t0));
    to_form.values.push_back(form);
    unlock_to_ready.values.push_back(ms_since(t1));
    // The host stops its node on the way out, so the next run starts a fresh one.
    auto code = (*program)->quit(std::chrono::seconds(30));
    if (!code || *code != 0) return fail("the host did not quit cleanly");
    // The host's exit does not by itself show that the node is gone. A node left running would let
    // the next run skip part of the start being timed, so the loop waits until no process mentions
    // this config folder.
    if (!lanternhub::testing::eventually(
            [&] { return lanternhub::testing::processes_mentioning(config.string()).empty(); })) {
      return fail("the node outlived the host");
    }
  }
  // Each median is taken on its own, so the two parts need not add up exactly to the first figure.
  to_ready.print("lanternhub start to ready stage, existing identity (unlock, real stand-in)");
  to_form.print("  of which start to unlock form shown");
  unlock_to_ready.print("  of which unlock clicked to ready (includes the UI's 1 s settle wait)");
  return 0;
}
