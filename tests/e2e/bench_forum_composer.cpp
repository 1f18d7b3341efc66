// Mining a thread's proof of work at the testnet difficulty (post, 10 bits,
// Argon2id 8 MiB) in the installed framelet-forum's worker pool, through the
// new-thread page against the stand-in: the time from "Create Thread" until
// the mining display goes, per thread, and its median over the runs. Needs
// an X display; run by scripts/bench, never by CTest.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_line.h"
#include "forum_composer_page.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using webframe::Json;

// Mining time is spread widely (each attempt is a fresh chance), so many runs.
constexpr int kThreads = 40;

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto at = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[at];
}

TEST_F(ForumComposerXvfb, BenchThreadMiningInTheWorkers) {
  launch(E2E_FORUM);
  if (HasFatalFailure()) return;
  auto& shell = *shell_;
  auto& c = shell.client();
  const std::string space_id = space_id_;
  const std::string page = "/client/spaces/" + space_id + "/new";

  std::vector<double> mining, total;
  for (int i = 0; i < kThreads; ++i) {
    // Back on the form through the router, as a link would go.
    ASSERT_TRUE(until(c, "if (w.location.pathname !== " + Json(page).dump() +
                             ") { w.history.pushState(null, '', " + Json(page).dump() +
                             "); w.dispatchEvent(new w.PopStateEvent('popstate')); } "
                             "return !!button('Create Thread');"))
        << eval(c,
                "return {path: w.location.pathname, text: d.querySelector('main')?.innerText ?? "
                "null};");
    const Json run = eval(c, "const n = " + std::to_string(i) + R"(;
      const title = 'Bench thread ' + n + ' ' + Math.random();
      setField(d.getElementById('new-thread-title'), title);
      setField(d.querySelector('textarea'), 'Mined in the workers, run ' + n);
      await new Promise((r) => setTimeout(r, 0));
      const start = performance.now();
      button('Create Thread').click();
      // Mining ends when its display goes (the route changes only after the submission).
      await new Promise((resolve) => {
        const showing = () => !!d.querySelector('.korvalent-pow-progress');
        let seen = false;
        const check = () => {
          seen ||= showing();
          if ((seen && !showing()) || w.location.pathname.includes('/thread/')) {
            observer.disconnect();
            resolve();
          }
        };
        const observer = new w.MutationObserver(check);
        observer.observe(d.body, {childList: true, subtree: true});
        check();
      });
      const mined = performance.now() - start;
      // Done once the thread's page shows its title (the address changes
      // before the router renders it).
      const onThread = () => w.location.pathname.includes('/thread/') && (d.querySelector('main h1.thread-title')?.textContent ?? '').includes(title);
      while (!onThread()) await new Promise((r) => setTimeout(r, 5));
      return {mined, total: performance.now() - start};)",
                          300s);
    ASSERT_TRUE(run.is_object()) << run << shell.stderr_text();
    mining.push_back(run["mined"].get<double>());
    total.push_back(run["total"].get<double>());
  }
  std::printf(
      "thread proof of work (post, 10 bits, Argon2id 8 MiB) in framelet-forum's workers, %d "
      "threads:\n",
      kThreads);
  std::printf("  mining   median %.0f ms   p10 %.0f ms   p90 %.0f ms   max %.0f ms\n",
              percentile(mining, 0.5), percentile(mining, 0.1), percentile(mining, 0.9),
              percentile(mining, 1.0));
  double sum = 0;
  for (const double m : mining) sum += m;
  std::printf("  mining   mean %.0f ms\n", sum / static_cast<double>(mining.size()));
  std::printf("  to the thread route (mining, signing, submit_post)   median %.0f ms\n",
              percentile(total, 0.5));
  e2e::bench_line("forum thread proof of work in the workers, median", percentile(mining, 0.5),
                  "ms");
  e2e::bench_line("forum thread proof of work in the workers, mean",
                  sum / static_cast<double>(mining.size()), "ms");
  e2e::bench_line("forum Create Thread to the thread route, median", percentile(total, 0.5),
                  "ms");
  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
}

}  // namespace
}  // namespace e2e
