// The app catalogue and the navigation broker: list_apps with 50 installed
// apps, and the time from a `.nav_request` written to its target process
// started, with the 300 ms poller running (and for one broker pass alone).
// Figures go to stdout.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "nav/nav_broker.h"
#include "supervisor/app_catalogue.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lanternhub::AppState;
using lanternhub::testing::run_task;
using lanternhub::testing::write_file;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Prints the figures and a line for scripts/bench's table (its reference,
// when given, measured in the same run); returns the median.
double report(const char* what, std::vector<double> v, const char* reference = nullptr,
              double reference_ms = 0) {
  // v is the function's own copy, so sorting leaves the caller's samples in the order they were
  // taken. At least one sample is needed, since front, back and the indexed reads assume it. With
  // 50 runs the median is v[25] and the p90 v[45].
  std::sort(v.begin(), v.end());
  std::printf("%s: median %.3f ms (min %.3f, p90 %.3f, max %.3f, %zu runs)\n", what,
              v[v.size() / 2], v.front(), v[v.size() * 9 / 10], v.back(), v.size());
  // Both branches print six tab-separated fields; without a reference two dashes fill the last
  // two, so the columns stay the same.
  if (reference)
    std::printf("BENCH\thost: %s, median\t%.3f\tms\t%s\t%.3f\n", what, v[v.size() / 2],
                reference, reference_ms);
  else
    std::printf("BENCH\thost: %s, median\t%.3f\tms\t-\t-\n", what, v[v.size() / 2]);
  return v[v.size() / 2];
}

// Counts one entry for each started process, leaving out names that end in .done or .tmp: a folder
// holding "a", "a.done" and "b.tmp" gives 1. The error_code overload matters, because before the
// first launch there may be no launches folder; the iteration is then empty and the count 0, where
// the throwing form would end the bench.
size_t launches_of(const fs::path& folder) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder / "launches", ec)) {
    const std::string name = e.path().filename();
    if (!name.ends_with(".done") && !name.ends_with(".tmp")) ++n;
  }
  return n;
}

// Written whole by rename, as a shell writes it.
void write_request(const fs::path& folder, const std::string& text) {
  // The temporary file lies in the same folder, so the rename stays on one file system and the
  // broker can't claim a half-written request.
  write_file(folder / ".nav_request.tmp", text);
  fs::rename(folder / ".nav_request.tmp", folder / ".nav_request");
}

}  // namespace

int main() {
  lanternhub::testing::TempDir dir;
  const fs::path resources = dir / "resources";
  const fs::path apps = resources / "apps";

  // Names run against the ids: app-0 is called "App 50" and app-49 "App 1", so the order by name
  // differs from the order by id.
  for (int i = 0; i < 50; ++i) {
    const std::string id = "app-" + std::to_string(i);
    fs::create_directories(apps / id);
    write_file(apps / id / "app.json",
               R"({"id":")" + id + R"(","name":"App )" + std::to_string(50 - i) +
                   R"(","icon":"icon.png","exec":"framelet-)" + id +
                   R"(","version":"0.1.0","deeplink":null,"singleInstance":true})");
    write_file(apps / id / "icon.png", "png");
  }
  std::vector<double> lists;
  for (int i = 0; i < 300; ++i) {
    const auto t0 = Clock::now();
    const auto listed = lanternhub::list_apps(apps);
    // The sample is taken before the size check, which keeps the check out of the figure. A list
    // of any other length ends the bench, as its timing would be for different work.
    lists.push_back(ms_since(t0));
    if (listed.size() != 50) return 1;
  }
  report("list_apps with 50 installed apps", lists);

  // The target: the test program, started anew for every request.
  fs::create_directories(apps / "target");
  // Installed only after the list timing, which expects exactly 50 apps. singleInstance is false
  // because the waits below end on a new launch record; a running single instance would only be
  // left a route and add none.
  write_file(apps / "target/app.json", std::string(R"({"id":"target","name":"Target","exec":")") +
                                           LANTERNHUB_FAKE_FRAMELET +
                                           R"(","singleInstance":false})");
  webframe::Runtime runtime(2);
  auto state = std::make_shared<AppState>(AppState::create(dir / "binaries/qn", dir / "korvalent",
                                                           dir / "lanternhub/settings.json",
                                                           "regtest", nullptr));
  // The broker reads the current network's folder, so this path has to agree with the base folder
  // and the network given to AppState above.
  const fs::path folder = dir / "korvalent-regtest";
  fs::create_directories(folder);
  const std::string request = R"({"app":"target","path":"/t/1"})";

  std::vector<double> passes;
  for (int i = 0; i < 50; ++i) {
    // Counted before the request is written, so that even a target that starts at once changes the
    // number the wait compares with.
    const size_t before = launches_of(folder);
    const auto t0 = Clock::now();
    write_request(folder, request);
    // run_task returns when the pass is over, but the new process may not have left its record
    // yet; hence the wait after it. The sample thus covers the write, the pass and the process
    // start, with up to about 200 µs added by the sleep between looks.
    run_task(runtime, lanternhub::handle_nav_request(*state, resources));
    while (launches_of(folder) == before)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    passes.push_back(ms_since(t0));
  }
  // Kept as the reference for the poller's figure below, so both come from the same run and
  // machine state.
  const double pass = report("one broker pass: request written to target started", passes);

  // The first callable holds a share of the state, so the AppState outlives each pass for as long
  // as the poller keeps the callable.
  runtime.spawn(lanternhub::poll_nav_requests(
      [keep = state] { return keep.get(); },
      [resources]() -> webframe::Result<fs::path> { return resources; }));
  // The fixed seed gives the same sequence of delays in every run, from 0 to 299 ms, which keeps
  // runs comparable.
  std::mt19937 random(42);
  std::vector<double> polled;
  for (int i = 0; i < 50; ++i) {
    // Requests come at any moment of the poller's cycle.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
    const size_t before = launches_of(folder);
    const auto t0 = Clock::now();
    write_request(folder, request);
    while (launches_of(folder) == before)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    polled.push_back(ms_since(t0));
  }
  report("request written to target started, 300 ms poller", polled, "one broker pass, same run",
         pass);
  return 0;
}
