// The whole suite's memory as a user runs it: the real lanternhub with an
// existing identity and its stand-in node, each of the five tiles clicked in
// turn, each app waited for until its client shows content. After each app
// the proportional set size (PSS, /proc/<pid>/smaps_rollup) of the host and
// every running app, each with its WebKit processes, is summed; the node is
// reported apart. Also each app's time from its tile's click to its first
// content. Run under an X display (scripts/bench).
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop_ui_driver.h"
#include "test_support.h"
#include "webframe/testing/automation.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lanternhub::testing::DesktopPage;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using namespace std::chrono_literals;

constexpr const char* kPassword = "bench password";
// Only printed beside the result for comparison; going over it does not make the program fail.
constexpr double kBudgetMib = 1024;

int fail(const std::string& what) {
  std::fprintf(stderr, "bench_suite_memory: %s\n", what.c_str());
  return 1;
}

// A file that cannot be opened gives an empty string. That is expected here, because a process can
// end between being listed in /proc and being read.
std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every process's parent.
std::map<int, int> parents() {
  std::map<int, int> out;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  while (dirent* e = ::readdir(proc)) {
    // Entries that are not numbers, such as "self" or "meminfo", become 0 and are skipped.
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    const std::string stat = slurp(fs::path("/proc") / e->d_name / "stat");
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    // The process ended before its stat file could be read.
    if (close == std::string::npos) continue;
    // Skips the last parenthesis and the blank after it. For "42 (a (b) c) S 7 1" the rest is "S 7
    // 1", which gives state S and parent 7.
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    out[pid] = ppid;
  }
  ::closedir(proc);
  return out;
}

// Linux keeps at most 15 characters of this name, so longer program names come back cut short.
std::string command_name(int pid) {
  std::string comm = slurp("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// PSS in MiB of one process; 0 once it is gone.
double pss_mib(int pid) {
  std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  std::string key;
  // Reads the first word of each line and drops the rest until the Pss line is found. The key must
  // match in full, so "Pss_Anon:" does not count.
  while (in >> key) {
    if (key == "Pss:") {
      double kb = 0;
      in >> kb;
      // The kernel gives the figure in kB: "Pss: 2048 kB" returns 2.
      return kb / 1024.0;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

// A process and its descendants, except those whose tree is counted apart.
std::vector<int> tree(int root, const std::map<int, int>& parent, const std::set<int>& apart) {
  // The list grows while it is scanned, so children, grandchildren and so on are reached in turn.
  // A process set apart is never added, and so its descendants are not reached either. With root
  // 10, children 11 and 12, 12 set apart and 13 below 12, the result is 10 and 11. The root is
  // always included, even when it is in the set itself.
  std::vector<int> out{root};
  for (size_t i = 0; i < out.size(); ++i) {
    for (const auto& [pid, ppid] : parent) {
      if (ppid == out[i] && !apart.count(pid)) out.push_back(pid);
    }
  }
  return out;
}

struct Group {
  std::string name;
  int root = 0;
};

struct Share {
  double total = 0;
  std::map<std::string, double> by_program;  // WebKitWebProcess, ...
};

// Processes with the same name are added together, so several web processes of one group show as
// one figure. A process that ended after the parent map was taken adds 0.
Share measure(const Group& g, const std::map<int, int>& parent, const std::set<int>& apart) {
  Share s;
  for (int pid : tree(g.root, parent, apart)) {
    const double m = pss_mib(pid);
    s.total += m;
    s.by_program[command_name(pid)] += m;
  }
  return s;
}

// The client frame shows more than its loading screen.
constexpr const char* kFirstContent = R"(
  const f = document.getElementById('client');
  const d = f && f.contentDocument;
  if (!d || d.readyState !== 'complete') return false;
  const root = d.getElementById('root');
  if (!root) return false;
  const text = root.innerText.trim();
  return text.length > 0 && !/Loading/i.test(text);)";

// Returns 0 when the path does not exist, which callers use to mean "no socket yet".
ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

int main() {
  if (const char* d = std::getenv("DISPLAY"); d == nullptr || *d == '\0') {
    return fail("needs an X display");
  }
  lanternhub::testing::TempDir dir;
  const fs::path config = dir / "config";
  // Every app is reached through this one path, so the inode is what tells a new app's socket from
  // the previous app's.
  const fs::path child_socket = dir / "child.sock";
  if (auto r = lanternhub::testing::create_identity(LANTERNHUB_DIST_DIR "/binaries/qn", "--testnet",
                                                    config / "korvalent", kPassword);
      !r) {
    return fail(r.error());
  }
  auto program =
      AutomatedProgram::start({LANTERNHUB_PROGRAM,
                               {},
                               {{"XDG_CONFIG_HOME", config.string()},
                                {"XDG_DATA_HOME", (dir / "data").string()},
                                {"DBUS_SESSION_BUS_ADDRESS", ""},
                                {"WEBFRAME_AUTOMATION_CHILD_SOCKET", child_socket.string()},
                                {"GDK_BACKEND", "x11"}}});
  if (!program) return fail("start failed: " + program.error());
  DesktopPage page((*program)->client());
  if (!page.wait_text("Welcome back")) return fail("no unlock form: " + page.text());
  if (!page.fill("Enter your password", kPassword) || !page.click("Unlock & Connect")) {
    return fail("cannot unlock: " + page.text());
  }
  if (!page.wait_main_view(5)) return fail("no ready stage: " + page.text());
  const int host = (*program)->process().pid();
  // Text that picks out the node's processes, so that they can be kept out of the host's total.
  const std::string node_args = (config / "korvalent").string() + " --listen";

  // The host stays first in the list; the number of running apps is therefore the size less one.
  std::vector<Group> groups{{"lanternhub (host)", host}};
  std::vector<std::pair<std::string, double>> first_content;
  std::vector<std::unique_ptr<AutomationClient>> shells;
  const fs::path network_dir = config / "korvalent-testnet";
  std::printf("%-34s %10s\n", "running", "PSS MiB");
  for (const std::string app : {"forum", "feed", "chat", "wiki", "search"}) {
    // Must be read before the click. Read later, it might already be the new app's socket, and the
    // wait below would never see a change.
    const ino_t before = inode_of(child_socket);
    const auto t0 = Clock::now();
    // Returns false while the tile is missing or disabled, so the wait tries again, and true once
    // it has clicked. The app name goes in as JSON, which makes it a quoted JavaScript string.
    const std::string click =
        "const t = all('.app-tile').find((t) => norm(t.innerText).toLowerCase().endsWith(" +
        webframe::Json(app).dump() +
        ")); if (!t || t.disabled) return false; t.click(); return true;";
    if (!page.wait_for(click)) return fail("no tile for " + app + ": " + page.text());
    const std::string launched =
        std::string(LANTERNHUB_DIST_DIR) + "/apps/" + app + "/framelet-" + app + " --app-id " + app;
    std::vector<int> pids;
    // Waits for the process and for its socket. The check for 0 covers the moment when no socket
    // exists at the path; the comparison rejects the one left by the previous app.
    if (!lanternhub::testing::eventually(
            [&] {
              pids = lanternhub::testing::processes_mentioning(launched);
              return !pids.empty() && inode_of(child_socket) != 0 &&
                     inode_of(child_socket) != before;
            },
            120s)) {
      return fail(app + " did not start");
    }
    auto shell = AutomationClient::connect(child_socket, 60s);
    if (!shell) return fail(app + ": " + shell.error());
    auto owned = std::make_unique<AutomationClient>(std::move(*shell));
    if (!owned->wait_loaded("main", 120s)) return fail(app + " never loaded its page");
    DesktopPage app_page(*owned);
    if (!app_page.wait_for(kFirstContent, 120s)) {
      return fail(app + " showed no content: " + app_page.text());
    }
    // Taken before the settling pause below, so the pause is not counted. It includes any wait for
    // the tile to become clickable.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    first_content.emplace_back(app, ms);
    shells.push_back(std::move(owned));
    groups.push_back({app, pids.front()});

    // Let the page settle (images, the node's first answers) before reading.
    std::this_thread::sleep_for(2s);
    const auto parent = parents();
    // The roots of all groups and the node are set apart, because those the host starts can sit
    // below it in the process tree. Without this their memory would be counted in the host's share
    // and again in their own.
    std::set<int> apart;
    for (const auto& g : groups) apart.insert(g.root);
    for (int pid : lanternhub::testing::processes_mentioning(node_args)) apart.insert(pid);
    double total = 0;
    for (const auto& g : groups) total += measure(g, parent, apart).total;
    std::printf("%-34s %10.0f\n", ("host + " + std::to_string(groups.size() - 1) + " apps").c_str(),
                total);
  }

  // The last state in detail.
  const auto parent = parents();
  std::set<int> apart;
  for (const auto& g : groups) apart.insert(g.root);
  std::vector<int> nodes = lanternhub::testing::processes_mentioning(node_args);
  for (int pid : nodes) apart.insert(pid);
  std::printf("\n%-20s %10s   %s\n", "group", "PSS MiB", "of which");
  double total = 0;
  for (const auto& g : groups) {
    const Share s = measure(g, parent, apart);
    total += s.total;
    std::string parts;
    for (const auto& [name, mib] : s.by_program) {
      char cell[96];
      // The separator is left out for the first entry, giving for example "first 120, second 35".
      std::snprintf(cell, sizeof cell, "%s%s %.0f", parts.empty() ? "" : ", ", name.c_str(), mib);
      parts += cell;
    }
    std::printf("%-20s %10.0f   %s\n", g.name.c_str(), s.total, parts.c_str());
  }
  double node = 0;
  // Counts just the matching processes themselves, not their descendants.
  for (int pid : nodes) node += pss_mib(pid);
  std::printf("%-20s %10.0f\n", "total (host + apps)", total);
  std::printf("%-20s %10.0f   (the stand-in node, not counted above)\n", "node", node);
  std::printf("\n%-20s %14s\n", "app", "tile to content");
  for (const auto& [app, ms] : first_content) std::printf("%-20s %11.0f ms\n", app.c_str(), ms);

  // Machine-readable lines for the table of scripts/bench.
  std::printf("BENCH\tsuite memory: host + 5 apps, PSS\t%.0f\tMiB\tbudget\t%.0f\n", total,
              kBudgetMib);
  // Measured again rather than reused, so these figures can differ a little from the table above.
  for (const auto& g : groups) {
    std::printf("BENCH\tsuite memory: %s, PSS\t%.0f\tMiB\t-\t-\n", g.name.c_str(),
                measure(g, parent, apart).total);
  }
  for (const auto& [app, ms] : first_content) {
    std::printf("BENCH\t%s: tile to first content\t%.0f\tms\t-\t-\n", app.c_str(), ms);
  }

  // The automation connections are dropped first, then the apps are ended, then the host is asked
  // to quit. The last call ends whatever still mentions the temporary config folder, such as a
  // node left behind.
  shells.clear();
  for (const std::string app : {"forum", "feed", "chat", "wiki", "search"}) {
    lanternhub::testing::end_processes_mentioning(std::string(LANTERNHUB_DIST_DIR) + "/apps/" +
                                                  app + "/framelet-" + app);
  }
  (void)(*program)->quit(30s);
  lanternhub::testing::end_processes_mentioning(config.string());
  return 0;
}
