// framelet (the build without a client) from process start to its page
// loaded, and the resident memory of its three processes: the program and
// the web engine's web and network processes. Run under an X display.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "webframe/testing/automation.h"

namespace {

using Clock = std::chrono::steady_clock;
using webframe::testing::AutomatedProgram;

// Takes a copy, so the caller's samples keep their order. For nine values it picks index 4, the
// true middle; for an even count it picks the upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// VmRSS of a process in KiB, 0 when it is gone.
long rss_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // atol skips the blanks after the label and stops at the unit, so "VmRSS:   51200 kB" gives
    // 51200.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Name and pid of every child of `parent`.
std::vector<std::pair<std::string, int>> children_of(int parent) {
  std::vector<std::pair<std::string, int>> out;
  DIR* proc = ::opendir("/proc");
  // An unreadable /proc gives an empty list, which main then counts as 0 MiB for both engine
  // processes.
  if (!proc) return out;
  while (dirent* e = ::readdir(proc)) {
    // Entries that are not processes, such as "meminfo", convert to 0 and are skipped.
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The name may itself hold blanks or parentheses, so it runs from the first '(' to the last
    // ')'. In "812 (a) b) S 400" the name is "a) b", and the text from close + 2 starts at the
    // state, followed by the parent's pid. A process that has gone leaves the text empty and is
    // skipped.
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) out.emplace_back(text.substr(open + 1, close - open - 1), pid);
  }
  ::closedir(proc);
  return out;
}

}  // namespace

int main() {
  if (const char* d = std::getenv("DISPLAY"); d == nullptr || *d == '\0') {
    std::fprintf(stderr, "bench_framelet needs an X display\n");
    return 1;
  }
  // An odd count, so the median is one of the measured runs.
  constexpr int kRuns = 9;
  std::vector<double> starts, total_mib, main_mib, web_mib, network_mib;
  for (int i = 0; i < kRuns; ++i) {
    // Taken before the launch, so the figure includes creating the process.
    const auto t0 = Clock::now();
    auto started = AutomatedProgram::start(
        {FRAMELET_PROGRAM, {"--data-dir", "/nonexistent"}, {{"DBUS_SESSION_BUS_ADDRESS", ""}}});
    if (!started) {
      std::fprintf(stderr, "start failed: %s\n", started.error().c_str());
      return 1;
    }
    auto& program = *started;
    if (auto loaded = program->client().wait_loaded(); !loaded) {
      std::fprintf(stderr, "page did not load: %s\n", loaded.error().c_str());
      return 1;
    }
    // Recorded before the pause below, which must not count as start-up time.
    starts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

    // Settled: the page has loaded and its frame answered.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int pid = program->process().pid();
    double web = 0, network = 0;
    for (const auto& [name, child] : children_of(pid)) {
      const double mib = rss_kib(child) / 1024.0;
      // Linux cuts process names in stat to 15 characters, so "WebKitWebProcess" appears as
      // "WebKitWebProces"; matching a shorter part still finds it. Several matches are added up.
      if (name.find("WebKitWeb") != std::string::npos) web += mib;
      if (name.find("WebKitNetwork") != std::string::npos) network += mib;
    }
    const double own = rss_kib(pid) / 1024.0;
    main_mib.push_back(own);
    web_mib.push_back(web);
    network_mib.push_back(network);
    total_mib.push_back(own + web + network);
    (void)program->quit();
  }
  // min_element and max_element need a non-empty vector; a run that fails returns from main
  // earlier, so all runs have been recorded here.
  std::printf("framelet start to page loaded: median %.0f ms (min %.0f, max %.0f, %d runs)\n",
              median(starts), *std::min_element(starts.begin(), starts.end()),
              *std::max_element(starts.begin(), starts.end()), kRuns);
  // Each median is taken on its own, so the three parts need not add up to the total.
  std::printf(
      "RSS, no-client build: median total %.1f MiB (framelet %.1f, web process %.1f, network "
      "process %.1f)\n",
      median(total_mib), median(main_mib), median(web_mib), median(network_mib));
  std::printf("BENCH\tframelet start to page loaded, median\t%.0f\tms\t-\t-\n", median(starts));
  std::printf("BENCH\tframelet no-client build, RSS total, median\t%.1f\tMiB\t-\t-\n",
              median(total_mib));
  return 0;
}
