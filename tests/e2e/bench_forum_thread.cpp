// Opening a thread of 500 replies in the real framelet-forum beside the
// stand-in node: the time from the route change to the first reply drawn,
// to all 500 drawn, and to the reactions of every reply in view shown,
// timed in the page by animation frames; medians of 5 openings (each after
// leaving for the space list). Needs an X display.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "bench_reference.h"
#include "e2e_support.h"
#include "forum_harness.h"
#include "webframe/testing/automation.h"
#include "webframe/testing/files.h"

namespace {

using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::eventually;

// Serves both as the number of replies seeded and as the count the page script compares with, by
// strict equality. An opening is marked complete only in a frame where the document holds exactly
// this many reply elements at once.
constexpr int kReplies = 500;
constexpr int kRuns = 5;

// 400 top-level replies, each fifth reply answering the one before it, and
// reactions on every third reply.
std::string fixture() {
  Json replies = Json::array();
  Json reactions = Json::array();
  // Ref of the latest top-level reply. It is set at i = 0, before the first nested reply at i = 4
  // reads it, so no reply is seeded with an empty parent.
  std::string last_top;
  for (int i = 0; i < kReplies; ++i) {
    const std::string ref = "r" + std::to_string(i);
    // For example, r4 answers r3 and r9 answers r8, while r5 to r8 answer the thread itself.
    const bool nested = i % 5 == 4;
    replies.push_back({{"ref", ref},
                       {"parent", nested ? last_top : "thread"},
                       {"author", std::string(64, "abcdef"[i % 6])},
                       {"body", "Reply " + std::to_string(i) +
                                    ": a sentence or two of discussion, with a link to "
                                    "https://example.org/" +
                                    std::to_string(i)}});
    // Only top-level refs are kept, so a nested reply never becomes a parent and the tree stays
    // two levels deep.
    if (!nested) last_top = ref;
    // i = 0, 3, ... 498 gives 167 reactions, one to a reply and all by the same user, with emoji
    // numbers running from 1 to 8.
    if (i % 3 == 0)
      reactions.push_back({{"content", ref}, {"user", std::string(64, '9')}, {"emoji", 1 + i % 8}});
  }
  // The ref "thread" ties three places together: this post, the parent of the top-level replies,
  // and the lookup in main that finds the route to open. They have to change together.
  return Json{{"spaces", {{{"name", "Bench"}}}},
              {"posts",
               {{{"ref", "thread"},
                 {"space", "Bench"},
                 {"author", std::string(64, 'c')},
                 {"title", "A long thread"},
                 {"body", "Five hundred replies follow."}}}},
              {"replies", replies},
              {"reactions", reactions}}
      .dump();
}

// Sorts its own copy, so the caller's run order survives. With 5 runs it returns index 2, the
// third smallest; an even count would give the upper of the two middle values. The vector must not
// be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// Exits with 2 when there is no display and with 1 when setup or an opening fails. The BENCH lines
// are printed only after all openings have succeeded, so a failed run leaves no partial figures.
int main() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_forum_thread needs an X display (run it under Xvfb)\n");
    return 2;
  }
  // Declared before the node and the shell and therefore destroyed after them: the fixture file
  // and the forum's config directory both lie under this path.
  e2e::TempDir root;
  const auto file = root.path() / "fixture.json";
  webframe::testing::write_file(file, fixture());
  auto node = e2e::Node::start(e2e::qn_program(E2E_QN), {"--seed-fixture", file.string()});
  if (!node) {
    std::fprintf(stderr, "%s\n", node.error().c_str());
    return 1;
  }
  // Becomes the last segment of the route that each opening pushes, so without it there is nothing
  // to open.
  const std::string thread = (*node)->fixture_refs()["thread"];
  if (thread.empty()) return 1;
  auto shell = e2e::launch_forum(E2E_FORUM, (*node)->network_dir(), root.path() / "config");
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  auto& c = (*shell)->client();
  if (!c.wait_loaded()) return 1;
  // Waits until the space list is up and the status reads exactly "Synced", which keeps start-up
  // and connecting out of the first opening's time. A failed eval counts as not ready and is tried
  // again.
  const bool ready = eventually(
      [&] {
        auto r = c.eval(e2e::in_frame(
            "const s = d.querySelector('.forum-sync'); return w.location.pathname === "
            "'/client/spaces' && !!s && s.getAttribute('aria-label') === 'Sync status: Synced';"));
        return r && *r == true;
      },
      60s);
  if (!ready) {
    std::fprintf(stderr, "the forum did not connect\n%s\n", (*shell)->stderr_text().c_str());
    return 1;
  }

  // One opening: leave for the space list, then push the thread's route and
  // watch each animation frame for the three conditions.
  const std::string open = e2e::in_frame(R"(
    const go = (path) => { w.history.pushState({}, '', path); w.dispatchEvent(new w.PopStateEvent('popstate')); };
    go('/client/spaces');
    await new Promise((r) => setTimeout(r, 300));
    const t0 = w.performance.now();
    go('/client/spaces/bench/thread/)" + thread +
                                         R"(');
    const marks = {};
    return await new Promise((resolve) => {
      const tick = () => {
        const now = w.performance.now() - t0;
        const replies = d.querySelectorAll('[data-reply-id]');
        if (marks.first === undefined && replies.length > 0) marks.first = now;
        if (marks.all === undefined && replies.length === )" +
                                         std::to_string(kReplies) + R"() marks.all = now;
        if (marks.first !== undefined && marks.reactions === undefined) {
          // In view of the user: inside the scrolling main region, which the
          // status bar ends.
          const view = d.getElementById('main-content').getBoundingClientRect();
          const inView = [...replies].filter((e) => { const r = e.getBoundingClientRect(); return r.bottom > view.top && r.top < view.bottom; });
          if (inView.length > 0 && inView.every((e) => e.dataset.reactions === 'shown')) { marks.reactions = now; marks.inView = inView.length; }
        }
        if (marks.all !== undefined && marks.reactions !== undefined) resolve(marks);
        else if (now > 60000) resolve(marks);
        else w.requestAnimationFrame(tick);
      };
      w.requestAnimationFrame(tick);
    });)");
  std::vector<double> first, all, reacted;
  // Overwritten by each opening, so the count printed at the end is that of the last one.
  int in_view = 0;
  for (int run = 0; run < kRuns; ++run) {
    // Longer than the 60 s after which the page script gives up and resolves with the marks it
    // has. A stalled opening thus comes back as an object whose contents can be printed.
    auto r = c.eval(open, "main", 90s);
    // An opening that ran out of time lacks one of these two keys. The others need no check: the
    // script sets "reactions" only after "first", and "inView" together with "reactions".
    if (!r || !r->is_object() || !r->contains("all") || !r->contains("reactions")) {
      std::fprintf(stderr, "run %d did not finish: %s\n", run,
                   r ? r->dump().c_str() : r.error().c_str());
      return 1;
    }
    first.push_back((*r)["first"].get<double>());
    all.push_back((*r)["all"].get<double>());
    reacted.push_back((*r)["reactions"].get<double>());
    in_view = (*r)["inView"].get<int>();
  }
  std::printf("forum thread of %d replies, median of %d openings:\n", kReplies, kRuns);
  std::printf("  first reply drawn        %8.1f ms\n", median(first));
  std::printf("  all %d replies drawn    %8.1f ms\n", kReplies, median(all));
  std::printf("  reactions in view shown  %8.1f ms  (%d replies in view)\n", median(reacted),
              in_view);
  // Taken after the openings, so its own calls to the node do not run while they are timed. If it
  // fails, the figures are still printed, with "-" in the reference columns.
  const auto ref = e2e::get_info_reference(c, **node);
  e2e::bench_line("forum thread of 500 replies: first reply drawn", median(first), "ms", ref);
  e2e::bench_line("forum thread of 500 replies: all replies drawn", median(all), "ms", ref);
  e2e::bench_line("forum thread of 500 replies: reactions in view shown", median(reacted), "ms",
                  ref);
  return 0;
}
