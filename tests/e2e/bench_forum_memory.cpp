// The memory of an app window through a fixed session: the installed
// framelet-forum beside a stand-in of 7 spaces and 42 threads, started as
// the host starts it, opens 7 spaces and 7 threads, posts 5 replies and 2
// threads (each mined in the page's worker pool at the testnet difficulty)
// and then sits idle. After each phase the proportional set size of the
// shell and of each of its WebKit processes is printed, and once for the
// plain shell with nothing opened. The figures go to the bench table beside
// the window's aims: under 180 MiB once the first page shows, under 300 MiB
// after the session, and 10 s after the mining ends within 30 MiB of the
// level just before the first mining (the replies and threads mine one after
// the other, so the mining phase is measured as a whole). Needs an X
// display; run by scripts/bench, never by CTest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_line.h"
#include "forum_composer_page.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;

constexpr int kSpaces = 7;
constexpr int kThreadsPerSpace = 6;
constexpr int kReplies = 5;
constexpr int kNewThreads = 2;

constexpr double kFirstPageAimMib = 180;
constexpr double kAfterSessionAimMib = 300;
constexpr double kGiveBackAimMib = 30;

struct Memory {
  long pss_kib = 0;
  // Anonymous pages (heaps, buffers): unlike the PSS of the libraries, which
  // falls as other programs map the same files, these are the tree's own.
  long anon_kib = 0;
};

// Of /proc/<pid>/smaps_rollup; zero for a process gone.
Memory memory_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  Memory m;
  const auto field = [&](const char* name) {
    return line.rfind(name, 0) == 0 ? std::stol(line.substr(std::string(name).size())) : 0L;
  };
  while (std::getline(in, line)) {
    m.pss_kib += field("Pss:");
    m.anon_kib += field("Anonymous:");
  }
  return m;
}

std::string comm_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

int parent_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name may hold spaces: the fields go on after its closing parenthesis.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string state;
  int ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

// The process and all of its descendants.
std::vector<int> tree_of(int root) {
  std::map<int, std::vector<int>> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const int pid = std::stoi(name);
    children[parent_of(pid)].push_back(pid);
  }
  std::vector<int> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (int child : children[tree[i]]) tree.push_back(child);
  }
  return tree;
}

struct TreeMib {
  double pss = 0;
  double anon = 0;
};

// One row of the table: the whole tree, then the shell and each kind of
// WebKit process (several web processes are summed).
TreeMib print_row(const std::string& phase, int root) {
  std::map<std::string, long> by_kind;
  long total = 0;
  long anon_total = 0;
  for (int pid : tree_of(root)) {
    const Memory m = memory_of(pid);
    const long kib = m.pss_kib;
    anon_total += m.anon_kib;
    std::string kind = pid == root ? "shell" : comm_of(pid);
    if (kind.rfind("WebKitWebProces", 0) == 0) kind = "web";
    else if (kind.rfind("WebKitNetworkPr", 0) == 0) kind = "network";
    by_kind[kind] += kib;
    total += kib;
  }
  auto mib = [](long kib) { return static_cast<double>(kib) / 1024.0; };
  std::printf("  %-40s %7.0f %7.0f %7.0f %7.0f %7.0f", phase.c_str(), mib(total), mib(anon_total),
              mib(by_kind["shell"]), mib(by_kind["network"]), mib(by_kind["web"]));
  for (const auto& [kind, kib] : by_kind) {
    if (kind != "shell" && kind != "network" && kind != "web")
      std::printf("   %s %.0f", kind.c_str(), mib(kib));
  }
  std::printf("\n");
  std::fflush(stdout);
  return {mib(total), mib(anon_total)};
}

void print_header(const std::string& what) {
  std::printf(
      "%s (PSS, MiB; anon: the tree's anonymous memory, whatever others share):\n"
      "  %-40s %7s %7s %7s %7s %7s\n",
      what.c_str(), "after", "total", "anon", "shell", "network", "web");
}

std::string fixture() {
  Json spaces = Json::array();
  Json posts = Json::array();
  Json replies = Json::array();
  spaces.push_back({{"name", "General"}});
  for (int s = 1; s < kSpaces; ++s) spaces.push_back({{"name", "Space " + std::to_string(s)}});
  for (int s = 0; s < kSpaces; ++s) {
    const std::string space = s == 0 ? "General" : "Space " + std::to_string(s);
    for (int t = 0; t < kThreadsPerSpace; ++t) {
      const std::string ref = "t" + std::to_string(s) + "_" + std::to_string(t);
      posts.push_back({{"ref", ref},
                       {"space", space},
                       {"author", std::string(64, "abcdef"[(s + t) % 6])},
                       {"title", "Thread " + std::to_string(t) + " of " + space},
                       {"body", "A first post with a paragraph of text and a link to "
                                "https://example.org/" +
                                    ref}});
      for (int r = 0; r < 8; ++r) {
        replies.push_back({{"ref", ref + "_r" + std::to_string(r)},
                           {"parent", ref},
                           {"author", std::string(64, "123456"[r % 6])},
                           {"body", "Reply " + std::to_string(r) + " under " + ref}});
      }
    }
  }
  return Json{{"identity_name", "Node"}, {"spaces", spaces}, {"posts", posts}, {"replies", replies}}
      .dump();
}

class ForumMemoryBench : public ForumComposerXvfb {};

TEST_F(ForumMemoryBench, BenchMemoryOfAForumWindowThroughASession) {
  // The plain shell (its own page, no client opened) for reference.
  double plain_mib = 0;
  {
    start_node();
    if (HasFatalFailure()) return;
    auto plain = start_forum(E2E_PLAIN_SHELL, node_->network_dir());
    ASSERT_TRUE(plain) << plain.error();
    ASSERT_TRUE((*plain)->client().wait_loaded()) << (*plain)->stderr_text();
    std::this_thread::sleep_for(5s);
    print_header("plain framelet, its page loaded and 5 s idle");
    plain_mib = print_row("start", (*plain)->process().pid()).pss;
    bench_line("plain framelet memory: its page loaded, PSS", plain_mib, "MiB");
    (void)(*plain)->quit();
    node_.reset();
  }

  start_node(fixture());
  if (HasFatalFailure()) return;
  const auto refs = node_->fixture_refs();
  auto started = start_forum(E2E_FORUM, node_->network_dir());
  ASSERT_TRUE(started) << started.error();
  shell_ = std::move(*started);
  auto& c = shell_->client();
  ASSERT_TRUE(c.wait_loaded()) << shell_->stderr_text();
  const int pid = shell_->process().pid();
  print_header("framelet-forum through a session of " + std::to_string(kSpaces) + " spaces");
  const BenchReference plain_ref{"plain framelet, page loaded", plain_mib};
  const auto row = [&](const std::string& phase, const BenchReference& ref) {
    const TreeMib mib = print_row(phase, pid);
    // A shell gone (its display lost, a crash) would read as no memory at all.
    if (mib.pss <= 0) ADD_FAILURE() << "framelet-forum is gone at \"" << phase << "\"";
    bench_line("framelet-forum memory: " + phase + ", PSS", mib.pss, "MiB", ref);
    return mib;
  };

  Json v;
  ASSERT_TRUE(wait_view(
      c,
      [](const Json& j) { return j["path"] == "/client/spaces" && j["sync"] == "Sync status: Synced"; },
      v))
      << v;
  ASSERT_TRUE(until(c, "return d.querySelectorAll('a[href*=\"/spaces/sp1\"]').length > 0;"));
  row("the space list shown", {"aim: under", kFirstPageAimMib});

  const Json spaces = eval(c, "return (await call('list_spaces', {limit: 100})).spaces;");
  std::map<std::string, std::string> space_ids;
  for (const auto& s : spaces) space_ids[s["name"].get<std::string>()] = s["space_id"];
  ASSERT_EQ(space_ids.size(), static_cast<size_t>(kSpaces)) << spaces;

  std::string last_space;
  for (int s = 0; s < kSpaces; ++s) {
    const std::string name = s == 0 ? "General" : "Space " + std::to_string(s);
    const std::string id = space_ids[name];
    route(node_->network_dir(), "/spaces/" + id);
    ASSERT_TRUE(until(c, "return w.location.pathname === " + Json("/client/spaces/" + id).dump() +
                             " && d.body.innerText.includes('Thread 0 of " + name + "');",
                      120s))
        << eval(c, "return d.body.innerText.slice(0, 400);");
    const std::string thread = refs.at("t" + std::to_string(s) + "_" + std::to_string(s % 6));
    route(node_->network_dir(), "/spaces/" + id + "/thread/" + thread);
    ASSERT_TRUE(until(c, "return d.querySelectorAll('[data-reply-id]').length === 8;", 120s))
        << eval(c, "return d.body.innerText.slice(0, 400);");
    last_space = id;
  }
  const TreeMib before_mining = row("7 spaces and 7 threads opened", plain_ref);

  for (int r = 0; r < kReplies; ++r) {
    const std::string text = "Bench reply " + std::to_string(r);
    ASSERT_TRUE(until(c, "return !!d.querySelector('.thread-reply-box textarea');"));
    ASSERT_EQ(eval(c, "setField(d.querySelector('.thread-reply-box textarea'), " + Json(text).dump() +
                          "); return true;"),
              Json(true));
    ASSERT_EQ(eval(c, "[...d.querySelectorAll('.thread-reply-box button')].find((b) => "
                      "/reply/i.test(b.textContent) && b.type === 'submit').click(); return true;"),
              Json(true));
    ASSERT_TRUE(until(c,
                      "return [...d.querySelectorAll('[data-reply-id] .thread-reply-body')]"
                      ".some((e) => e.textContent === " +
                          Json(text).dump() + ");",
                      300s))
        << eval(c, "return d.querySelector('.thread-reply-box')?.innerText ?? null;");
  }
  row("5 replies posted", plain_ref);

  for (int t = 0; t < kNewThreads; ++t) {
    route(node_->network_dir(), "/spaces/" + last_space + "/new");
    ASSERT_TRUE(until(c, "return !!d.getElementById('new-thread-title') && !!button('Create Thread');",
                      120s));
    ASSERT_EQ(eval(c, "setField(d.getElementById('new-thread-title'), 'Bench thread " +
                          std::to_string(t) +
                          "'); setField(d.querySelector('textarea'), 'Posted by the memory bench.'); "
                          "return true;"),
              Json(true));
    ASSERT_EQ(eval(c, "button('Create Thread').click(); return true;"), Json(true));
    ASSERT_FALSE(wait_created(c, last_space, 300s).empty()) << shell_->stderr_text();
  }
  row("2 threads mined and posted", plain_ref);
  std::this_thread::sleep_for(10s);
  const TreeMib after_mining = row("10 s idle", plain_ref);
  // The PSS of the libraries moves with the other programs that map them
  // (on a busy machine by tens of MiB within a minute), so the anonymous
  // memory's change is printed beside it.
  const double pss_kept = after_mining.pss - before_mining.pss;
  const double anon_kept = after_mining.anon - before_mining.anon;
  std::printf(
      "  10 s after the mining ends, against the level before the first mining: PSS %+.0f MiB,"
      " anon %+.0f MiB (aim: within %.0f)\n",
      pss_kept, anon_kept, kGiveBackAimMib);
  bench_line("framelet-forum memory: 10 s after mining less before it, PSS", pss_kept, "MiB",
             {"aim: within", kGiveBackAimMib});
  bench_line("framelet-forum memory: 10 s after mining less before it, anon", anon_kept, "MiB",
             {"aim: within", kGiveBackAimMib});
  std::this_thread::sleep_for(50s);
  row("60 s idle", {"aim: under", kAfterSessionAimMib});

  auto code = shell_->quit();
  ASSERT_TRUE(code) << code.error();
}

}  // namespace
}  // namespace e2e
