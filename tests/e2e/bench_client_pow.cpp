// A Post proof of work (10 bits, Argon2id 8 MiB) in each installed client's
// window, from its own send button to the end of its mining display, beside
// the forum's in the same run: the forum's new thread, the feed's new post
// and the wiki's new page, against one stand-in. Needs an X display; run by
// scripts/bench, never by CTest.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_shells.h"
#include "bench_line.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;

// Mining time is spread widely (each attempt is a fresh chance).
constexpr int kRuns = 10;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Clicks `press` and times until the mining display has come and gone and
// `done` holds (the client's route after a submission).
std::string timed(const std::string& press, const std::string& done) {
  return R"(
    const start = performance.now();
    let seen = false, mined = null;
    )" + press +
         R"(;
    for (;;) {
      const showing = !!d.querySelector('.korvalent-pow-progress');
      seen ||= showing;
      if (seen && !showing && mined === null) mined = performance.now() - start;
      if ()" +
         done + R"() return {mined: mined ?? performance.now() - start};
      await new Promise((r) => setTimeout(r, 2));
    })";
}

class BenchClientPow : public AppShells {
 protected:
  // `kRuns` timings of `script`, each after `ready` held; the mining times.
  std::vector<double> runs(AutomationClient& c, const std::string& name,
                           const std::function<void(int)>& ready,
                           const std::function<std::string(int)>& script) {
    std::vector<double> mined;
    for (int i = 0; i < kRuns && !HasFatalFailure(); ++i) {
      ready(i);
      const Json r = eval(c, script(i), 300s);
      EXPECT_TRUE(r.is_object()) << name << " run " << i << ": " << r;
      if (r.is_object()) mined.push_back(r["mined"].get<double>());
    }
    return mined;
  }
};

TEST_F(BenchClientPow, APostProofInEveryClient) {
  ASSERT_NO_FATAL_FAILURE(start_node(R"({"spaces": [{"name": "General"}, {"name": "@wiki:Bench"}],
    "follows": [{"user": "node", "space": "General"}]})"));
  auto started = start_forum(E2E_FORUM, node_->network_dir());
  ASSERT_TRUE(started) << started.error();
  shell_ = std::move(*started);
  ASSERT_TRUE(shell_->client().wait_loaded());
  auto& forum = shell_->client();
  const std::string space = open_new_thread(forum, node_->network_dir());
  ASSERT_FALSE(space.empty());
  const std::string forum_page = "/client/spaces/" + space + "/new";

  const auto forum_times = runs(
      forum, "forum",
      [&](int) {
        ASSERT_TRUE(until(forum, "if (w.location.pathname !== " + Json(forum_page).dump() +
                                     ") { w.history.pushState(null, '', " +
                                     Json(forum_page).dump() +
                                     "); w.dispatchEvent(new w.PopStateEvent('popstate')); } "
                                     "return !!button('Create Thread');"));
      },
      [&](int i) {
        return "setField(d.getElementById('new-thread-title'), 'Bench thread " + std::to_string(i) +
               "'); setField(d.querySelector('textarea'), 'Run " + std::to_string(i) + "');" +
               "await new Promise((r) => setTimeout(r, 0));" +
               timed("button('Create Thread').click()",
                     "w.location.pathname.includes('/thread/') && !!d.querySelector('main "
                     "h1.thread-title')");
      });

  auto& feed = open_app("feed").client();
  const auto feed_times = runs(
      feed, "feed",
      [&](int) {
        ASSERT_NO_FATAL_FAILURE(route_app("feed", "/compose"));
        ASSERT_TRUE(until(feed,
                          "return w.location.pathname.endsWith('/compose') && "
                          "!!d.querySelector('main select option[value]:not([value=\"\"])');"));
      },
      [&](int i) {
        return R"(
          const s = d.querySelector('main select');
          Object.getOwnPropertyDescriptor(w.HTMLSelectElement.prototype, 'value').set.call(s, [...s.options].find((o) => o.value).value);
          s.dispatchEvent(new w.Event('change', {bubbles: true}));
          setField(d.querySelector('main input[type=text]'), 'Bench post )" +
               std::to_string(i) + R"(');
          setField(d.querySelector('main textarea'), 'Run )" +
               std::to_string(i) + R"(');
          await new Promise((r) => setTimeout(r, 0));)" +
               timed("d.querySelector('main button[type=submit]').click()",
                     "!w.location.pathname.endsWith('/compose')");
      });

  auto& wiki = open_app("wiki").client();
  const auto wiki_times = runs(
      wiki, "wiki",
      [&](int) {
        ASSERT_NO_FATAL_FAILURE(route_app("wiki", "/"));
        ASSERT_TRUE(until(wiki,
                          "const a = [...d.querySelectorAll('.wiki-namespace-card')].find((e) => "
                          "e.textContent.startsWith('Bench')); if (a) a.click(); return !!a;"));
        ASSERT_TRUE(until(wiki,
                          "const a = [...d.querySelectorAll('a')].find((e) => e.textContent.trim() "
                          "=== '+ New Page'); if (a) a.click(); return !!a;"));
        ASSERT_TRUE(until(
            wiki,
            "return !!d.querySelector('input[aria-label=Title]') && !!button('Create Page');"));
      },
      [&](int i) {
        return "setField(d.querySelector('input[aria-label=Title]'), 'Bench page " +
               std::to_string(i) + "'); setField(d.querySelector('textarea'), 'Run " +
               std::to_string(i) + "');" + "await new Promise((r) => setTimeout(r, 0));" +
               timed("button('Create Page').click()",
                     "/\\/page\\/sha256:/.test(w.location.pathname) && "
                     "!!d.querySelector('.wiki-content')");
      });

  const double reference = median(forum_times);
  std::printf(
      "Post proof of work (10 bits, Argon2id 8 MiB) in each client's window, %d runs each, "
      "median:\n",
      kRuns);
  std::printf(
      "  forum new thread  %6.0f ms\n  feed new post     %6.0f ms\n  wiki new page     %6.0f ms\n",
      reference, median(feed_times), median(wiki_times));
  const BenchReference forum_ref{"forum thread Post proof, median", reference};
  bench_line("forum thread Post proof, median", reference, "ms");
  bench_line("feed post Post proof, median", median(feed_times), "ms", forum_ref);
  bench_line("wiki page Post proof, median", median(wiki_times), "ms", forum_ref);
  for (auto& [name, app] : apps_) (void)app->quit();
  (void)shell_->quit();
}

}  // namespace
}  // namespace e2e
