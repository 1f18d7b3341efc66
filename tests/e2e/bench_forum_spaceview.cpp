// The space view of the installed framelet-forum over a stand-in space of
// 10,000 threads: the time from asking for the route to the first page's
// rows on screen, and from clicking a page number to that page's rows on
// screen, at 25 threads a page and at 100 (the windowed list). Timed in the
// shell page's clock, up to the frame after the rows were drawn; median of
// 5 each. Needs an X display.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "bench_reference.h"
#include "e2e_support.h"
#include "forum_harness.h"
#include "webframe/testing/automation.h"
#include "webframe/testing/files.h"
#include "webframe/text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::eventually;

// Titles are worked out from this count as well as the fixture, so the rows the scripts wait for
// move with it: at 10,000 threads the first page starts with thread 10000.
constexpr int kThreads = 10'000;
// Odd, so that the median is a figure really measured: with 5 runs it is the third smallest.
constexpr int kRuns = 5;

Json fixture() {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  Json posts = Json::array();
  for (int n = 1; n <= kThreads; ++n) {
    posts.push_back({{"space", "Bench"},
                     {"author", "node"},
                     {"title", "Benchmark thread number " + std::to_string(n)},
                     {"body", "Body of thread " + std::to_string(n) + "."},
                     {"created_at", now - (kThreads - n + 1) * 60}});
  }
  return {{"spaces", Json::array({{{"name", "Bench"}}})}, {"posts", posts}};
}

// Takes its own copy to sort, so the caller's figures stay in run order for printing. The vector
// must hold at least one value; with an even count the upper of the two middle values is returned.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Resolves once `done(d)` holds in the client frame, with the shell page's
// milliseconds since `t0` at the second animation frame after it held (the
// rows painted). The frame's document may be replaced while waiting.
const std::string kUntil = R"(
  const until = (done, t0) => new Promise((resolve, reject) => {
    const f = document.getElementById('client');
    const give = () => {
      const dom = performance.now() - t0;
      f.contentWindow.requestAnimationFrame(() =>
        f.contentWindow.requestAnimationFrame(() => { until.dom = dom; resolve(performance.now() - t0); }));
    };
    let failure = null;
    const check = () => {
      const d = f.contentDocument;
      try {
        if (d && done(d)) { observer.disconnect(); clearInterval(poll); give(); return true; }
      } catch (e) {
        failure = String(e);
      }
      return false;
    };
    const observer = new MutationObserver(check);
    observer.observe(f.contentDocument, {childList: true, subtree: true, characterData: true});
    const poll = setInterval(check, 50);
    setTimeout(() => { observer.disconnect(); clearInterval(poll); reject(new Error('timed out' + (failure ? ': ' + failure : ''))); }, 60000);
    check();
  });
  // The client's router follows the history as Back and Forward move it.
  const go = (path) => {
    const w = document.getElementById('client').contentWindow;
    w.history.pushState(null, '', '/client' + path);
    w.dispatchEvent(new w.PopStateEvent('popstate', {state: null}));
  };
  const firstTitle = (d) => { const t = d.querySelector('.forum-thread-title-text'); return t ? t.textContent : ''; };
)";

// Must give exactly the titles that fixture() writes, since the page's first row is compared with
// it as a whole string.
std::string title_of(int n) {
  return "Benchmark thread number " + std::to_string(n);
}

// Measures one page size in a shell that is already running: stores the preference, reloads the
// client, then times kRuns visits and page changes. Returns false as soon as a step fails, which
// ends the benchmark in main.
bool run(AutomatedProgram& shell, const std::string& space, int per_page,
         const e2e::BenchReference& ref) {
  auto& c = shell.client();
  // The page size is a stored preference, read when the client starts.
  const std::string prefs = Json(Json{{"threadsPerPage", per_page}}.dump()).dump();
  // The preferences are dumped twice: the inner dump makes the JSON text that is stored, the outer
  // one quotes it as a script string. The mark set on the window goes with the old document, so
  // finding it undefined later shows that the reload has really happened.
  auto set = c.eval(e2e::in_frame("w.localStorage.setItem('korvalent-preferences', " + prefs +
                                  "); w.__reloaded = false; w.location.reload(); return true;"));
  if (!set) return false;
  const bool back = eventually(
      [&] {
        // Without the check of the mark, the old document could pass for the new one, as it may
        // already show a heading and a synced status. Waiting for the sync status keeps the
        // client's start out of the first timed visit.
        auto r = c.eval(e2e::in_frame(
            "const s = d.querySelector('.forum-sync'); return w.__reloaded === undefined && "
            "!!d.querySelector('main h1') && !!s && "
            "s.getAttribute('aria-label') === 'Sync status: Synced';"));
        // A call that fails while the frame is being replaced counts as not ready yet and is tried
        // again until the 60 s are over.
        return r && *r == true;
      },
      60s);
  if (!back) {
    std::fprintf(stderr, "the client did not come back after its reload\n");
    return false;
  }

  std::vector<double> first, change, first_dom, change_dom;
  // Each run goes through the space list first, so that the first page is drawn anew and not left
  // over from the run before.
  for (int i = 0; i < kRuns; ++i) {
    // Away to the space list, then the space's first page.
    const int page = 2;
    // One script does the whole run, so no automation round trip falls inside a timed stretch. The
    // wait ends on the title of the first row: thread 10000 for page 1, then for page 2 thread
    // 9975 at 25 a page or 9900 at 100. Each wait overwrites until.dom, hence the copy taken
    // straight after it. The mark for the node calls comes from the frame's own clock, because its
    // resource entries count from the frame's start and not the shell page's.
    const std::string script = kUntil + R"(
      go('/spaces');
      // The space list drawn in place of the space view: a visit that came
      // back before the view left would find it still on its last page.
      await until((d) => {
        const h = d.querySelector('main h1');
        return d.defaultView.location.pathname === '/client/spaces' && !!h && h.textContent.trim() === 'Spaces' &&
          !d.querySelector('.forum-thread-item');
      }, performance.now());
      const count = )" + std::to_string(per_page) +
                               R"(;
      let t0 = performance.now();
      const target = '/spaces/)" +
                               space + R"(';
      go(target);
      let sends = 1, last = t0;
      const first = await until((d) => {
        if (d.defaultView.location.pathname !== '/client' + target && performance.now() - last > 1000) {
          go(target); sends++; last = performance.now();
        }
        return d.querySelectorAll('.forum-thread-item').length > 0 &&
        firstTitle(d) === )" + Json(title_of(kThreads)).dump() +
                               R"(; }, t0);
      const firstDom = until.dom;
      const page = d0 => d0.querySelector('[aria-label="Page )" +
                               std::to_string(page) + R"("]');
      await until((d) => !!page(d), performance.now());
      const fw = document.getElementById('client').contentWindow;
      const mark = fw.performance.now();
      t0 = performance.now();
      page(document.getElementById('client').contentDocument).click();
      const change = await until((d) => firstTitle(d) === )" +
                               Json(title_of(kThreads - (page - 1) * per_page)).dump() + R"(, t0);
      const changeDom = until.dom;
      const drawn = document.getElementById('client').contentDocument.querySelectorAll('.forum-thread-item').length;
      const calls = fw.performance.getEntriesByType('resource').filter((e) => e.startTime >= mark)
        .map((e) => [e.name.slice(-30), Math.round(e.startTime - mark), Math.round(e.duration)]);
      return {first, change, drawn, count, sends, calls, firstDom, changeDom};)";
    auto r = c.eval(script, "main", 180s);
    if (!r || !r->is_object()) {
      // Asks the frame what it shows at the moment of failure; this call can fail too, so its
      // error is printed in place of the answer.
      auto where = c.eval(e2e::in_frame(
          "return {path: w.location.pathname, rows: "
          "d.querySelectorAll('.forum-thread-item').length, "
          "first: (d.querySelector('.forum-thread-title-text') || {}).textContent || null, "
          "main: (d.querySelector('main') || {}).textContent.slice(0, 200)};"));
      std::fprintf(stderr, "run %d failed: %s\nthe frame: %s\n", i,
                   r ? r->dump().c_str() : r.error().c_str(),
                   where ? where->dump().c_str() : where.error().c_str());
      return false;
    }
    // The route is sent again when the address has not changed within a second. The clock is not
    // restarted then, so the run's first-page figure includes that wait and still goes into the
    // median.
    if ((*r)["sends"] != 1)
      std::fprintf(stderr, "run %d: the route was sent %s times\n", i,
                   (*r)["sends"].dump().c_str());
    // Setting the variable to anything, even an empty value, turns this on. Times are milliseconds
    // from the click, and addresses are cut to their last 30 characters.
    if (std::getenv("BENCH_DETAIL"))
      std::fprintf(stderr, "node calls after the click [address, start, duration]: %s\n",
                   (*r)["calls"].dump().c_str());
    first.push_back((*r)["first"].get<double>());
    first_dom.push_back((*r)["firstDom"].get<double>());
    change_dom.push_back((*r)["changeDom"].get<double>());
    change.push_back((*r)["change"].get<double>());
    // Counted after the page change, so this is page 2; the windowed list may draw fewer rows than
    // the page holds.
    if (i == 0) {
      std::printf("  %d a page: rows drawn %d of %d on the page\n", per_page,
                  (*r)["drawn"].get<int>(), per_page);
    }
  }
  // Prints both medians, then the painted time of each run in the order measured, so that a slow
  // first run can be seen.
  const auto print_figures = [&](const char* what, const std::vector<double>& painted,
                                 const std::vector<double>& dom) {
    std::printf(
        "  %d a page: %s: painted median %.0f ms, rows in the document median %.0f ms (runs:",
        per_page, what, median(painted), median(dom));
    for (double v : painted) std::printf(" %.0f", v);
    std::printf(")\n");
  };
  print_figures("first page", first, first_dom);
  print_figures("page change", change, change_dom);
  const std::string figure = "forum space view, " + std::to_string(per_page) + " a page: ";
  e2e::bench_line(figure + "first page painted", median(first), "ms", ref);
  e2e::bench_line(figure + "page change painted", median(change), "ms", ref);
  return true;
}

}  // namespace

// Exit codes: 2 without a display, 1 when a step fails, 0 when both page sizes were measured.
int main() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_forum_spaceview needs an X display (run it under Xvfb)\n");
    return 2;
  }
  // Declared before the node and the shell, so it is destroyed after them: both are given paths
  // inside it.
  e2e::TempDir root;
  const fs::path file = root.path() / "bench-fixture.json";
  webframe::testing::write_file(file, fixture().dump());
  auto node = e2e::Node::start(e2e::qn_program(E2E_QN), {"--seed-fixture", file.string()});
  if (!node) {
    std::fprintf(stderr, "%s\n", node.error().c_str());
    return 1;
  }
  auto shell = e2e::launch_forum(E2E_FORUM, (*node)->network_dir(), root.path() / "config");
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  auto& c = (*shell)->client();
  if (!c.wait_loaded()) return 1;
  const bool ready = eventually(
      [&] {
        auto r = c.eval(e2e::in_frame("return w.location.pathname === '/client/spaces';"));
        return r && *r == true;
      },
      60s);
  if (!ready) {
    std::fprintf(stderr, "the forum never opened\n%s\n", (*shell)->stderr_text().c_str());
    return 1;
  }
  // HTTP Basic credentials for the scripts below that call the node directly, without going
  // through the client.
  const std::string auth = "Basic " + webframe::base64_encode("__cookie__:" + (*node)->cookie());
  // The route needs the space's id, which the fixture does not set, so the node is asked for it by
  // name.
  auto listed =
      c.eval(e2e::in_frame("const r = await w.fetch(" + Json((*node)->endpoint()).dump() +
                           ", {method: 'POST', headers: {'Content-Type': 'application/json', "
                           "Authorization: " +
                           Json(auth).dump() +
                           "}, body: JSON.stringify({jsonrpc: '2.0', id: 1, method: 'list_spaces', "
                           "params: {limit: 100, offset: 0}})}); const b = await r.json(); "
                           "return b.result.spaces.find((s) => s.name === 'Bench').space_id;"),
             "main", 60s);
  if (!listed || !listed->is_string()) {
    std::fprintf(stderr, "no space id: %s\n",
                 listed ? listed->dump().c_str() : listed.error().c_str());
    return 1;
  }
  std::printf("space view, framelet-forum -> qn, a space of %d threads, median of %d:\n", kThreads,
              kRuns);
  // For comparison: the node's answer alone, one page read straight from the frame.
  auto direct = c.eval(
      e2e::in_frame("const t = []; for (let i = 0; i < " + std::to_string(kRuns) +
                    "; i++) { const t0 = performance.now(); const r = await w.fetch(" +
                    Json((*node)->endpoint()).dump() +
                    ", {method: 'POST', headers: {'Content-Type': 'application/json', "
                    "Authorization: " +
                    Json(auth).dump() +
                    "}, body: JSON.stringify({jsonrpc: '2.0', id: 1, method: 'list_space_posts', "
                    "params: {space_id: " +
                    Json(listed->get<std::string>()).dump() +
                    ", limit: 25, offset: 25 * (i + 1), sort: 'recent'}})}); await r.json(); "
                    "t.push(performance.now() - t0); } return t;"),
      "main", 60s);
  // Stays empty when the direct reading fails: its line is then left out of the table and the
  // benchmark goes on. The offsets run from 25 to 125, so each of the five calls reads a different
  // page.
  std::optional<double> direct_ms;
  if (direct && direct->is_array()) {
    std::vector<double> ms;
    for (const auto& v : *direct) ms.push_back(v.get<double>());
    std::printf("  list_space_posts of 25 alone (plain fetch): median %.1f ms\n", median(ms));
    direct_ms = median(ms);
  }
  // Taken once, before the page sizes, so that both are set against the same reference.
  const auto ref = e2e::get_info_reference(c, **node);
  if (direct_ms)
    e2e::bench_line("forum space view: list_space_posts of 25 alone (plain fetch)", *direct_ms,
                    "ms", ref);
  // Both sizes share one shell and node; each call to run() stores its own size and reloads, so
  // nothing needs resetting between them.
  for (int per_page : {25, 100}) {
    if (!run(**shell, listed->get<std::string>(), per_page, ref)) {
      std::fprintf(stderr, "%s\n", (*shell)->stderr_text().c_str());
      return 1;
    }
  }
  (void)(*shell)->quit();
  return 0;
}
