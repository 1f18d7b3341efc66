// The installed framelet-search over a stand-in holding 100,000 posts: the
// time from a keystroke to the node's suggestions drawn (the box waits
// 200 ms after the last keystroke by design), and from Enter to the first
// 20 results drawn. Timed in the shell page's clock, up to the second
// animation frame after the document held them; median and p99 of 40 runs
// each. Needs an X display.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench_reference.h"
#include "e2e_support.h"
#include "forum_harness.h"
#include "webframe/testing/automation.h"
#include "webframe/testing/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::eventually;

// Every seeded title holds one of 24 words, so each word heads 4,166 or 4,167 posts, far more than
// the 20 results a run waits for.
constexpr int kPosts = 100'000;
constexpr int kRuns = 40;
// The words are plain lowercase letters, which lets the expected query string be built by joining,
// with only the space escaped. The shortest have five letters, so the prefixes of two or three
// letters typed below are always shorter than the word.
const std::vector<std::string> kWords = {
    "tomato", "garden", "compost", "seedling", "harvest", "mulch",  "pepper", "squash",
    "orchard", "pruning", "trellis", "greenhouse", "irrigation", "basil", "lettuce", "radish",
    "carrot", "onion", "garlic", "potato", "pumpkin", "melon", "berry", "cherry"};

Json fixture() {
  // Read once, so that all posts are dated from the same moment.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  Json posts = Json::array();
  for (int n = 0; n < kPosts; ++n) {
    // The title word changes with each post and the second word every 24 posts, so the pairs
    // repeat after 24 * 24 = 576. Post 30, for example, has index 30 % 24 = 6, "pepper", and 30 /
    // 24 = 1, "garden".
    const std::string& a = kWords[n % kWords.size()];
    const std::string& b = kWords[(n / kWords.size()) % kWords.size()];
    // Posts lie 10 s apart with rising dates: post 0 is 1,000,000 s old and the last one 10 s old,
    // so none is dated in the future.
    posts.push_back({{"space", "Bench"},
                     {"title", a + " notes " + std::to_string(n)},
                     {"body", "About " + a + " and " + b + ", entry " + std::to_string(n) + "."},
                     {"created_at", now - (kPosts - n) * 10}});
  }
  return {{"spaces", Json::array({{{"name", "Bench"}}})}, {"posts", posts}};
}

// Resolves with the shell page's milliseconds since `t0` at the second
// animation frame after `done(d)` held in the client frame.
const std::string kUntil = R"(
  const until = (done, t0) => new Promise((resolve, reject) => {
    const f = document.getElementById('client');
    const check = () => {
      const d = f.contentDocument;
      if (d && done(d)) {
        observer.disconnect(); clearInterval(poll);
        f.contentWindow.requestAnimationFrame(() =>
          f.contentWindow.requestAnimationFrame(() => resolve(performance.now() - t0)));
        return true;
      }
      return false;
    };
    const observer = new MutationObserver(check);
    observer.observe(f.contentDocument, {childList: true, subtree: true, characterData: true});
    const poll = setInterval(check, 20);
    setTimeout(() => { observer.disconnect(); clearInterval(poll); reject(new Error('timed out')); }, 60000);
    check();
  });
  const go = (path) => {
    const w = document.getElementById('client').contentWindow;
    w.history.pushState(null, '', '/client' + path);
    w.dispatchEvent(new w.PopStateEvent('popstate', {state: null}));
  };
  const type = (text) => {
    const w = document.getElementById('client').contentWindow;
    const i = w.document.getElementById('search-input');
    i.focus();
    Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, 'value').set.call(i, text);
    i.dispatchEvent(new w.Event('input', {bubbles: true}));
    return i;
  };
)";

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

// With 40 runs the p99 and the maximum are the same element, index 39; they differ only from 101
// runs on.
void print(const char* what, const std::vector<double>& v) {
  std::printf("  %s: median %.0f ms, p99 %.0f ms, max %.0f ms (%zu runs)\n", what,
              percentile(v, 0.5), percentile(v, 0.99), percentile(v, 1.0), v.size());
}

}  // namespace

int main() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_search needs an X display (run it under Xvfb)\n");
    return 2;
  }
  // Outlives the node and the shell, being declared first; the fixture and the search program's
  // config directory are both below it.
  e2e::TempDir root;
  const fs::path file = root.path() / "bench-fixture.json";
  webframe::testing::write_file(file, fixture().dump());
  auto node = e2e::Node::start(e2e::qn_program(E2E_QN), {"--seed-fixture", file.string()});
  if (!node) {
    std::fprintf(stderr, "%s\n", node.error().c_str());
    return 1;
  }
  auto shell = AutomatedProgram::start(
      {E2E_SEARCH,
       {"--app-id", "search", "--data-dir", (*node)->network_dir().string()},
       {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_CONFIG_HOME", (root.path() / "config").string()}}});
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  auto& c = (*shell)->client();
  if (!c.wait_loaded()) return 1;
  // Ready means that the search box exists and the status bar's text contains "Sync", in whatever
  // state. An eval that fails while the page is still being built counts as not ready.
  const bool ready = eventually(
      [&] {
        auto r = c.eval(e2e::in_frame(
            "return !!d.getElementById('search-input') && "
            "(d.querySelector('.kv-status-bar') || {}).textContent.includes('Sync');"));
        return r && *r == true;
      },
      60s);
  if (!ready) {
    std::fprintf(stderr, "the search client never opened\n%s\n", (*shell)->stderr_text().c_str());
    return 1;
  }
  std::printf("framelet-search -> qn holding %d posts:\n", kPosts);
  std::vector<double> suggest, results;
  for (int i = 0; i < kRuns; ++i) {
    const std::string& word = kWords[i % kWords.size()];
    // Runs 0 to 23 type two letters and runs 24 to 39 three: run 0 types "to", run 24 "tom". A
    // prefix is therefore not repeated for the same word.
    const std::string prefix = word.substr(0, 2 + (i / kWords.size()) % 3);
    // Leaving for /search and coming back, then emptying the box until the list is gone, keeps the
    // previous suggestions from satisfying the next wait at once. The first clock starts before
    // the prefix is typed, the second after the full query is typed and just before the submit, so
    // typing is not part of the results time. Checking the query string as well as the 20 articles
    // ties the results to this run's word. Json's dump turns each text into a quoted script
    // literal.
    const std::string script = kUntil + R"(
      const fw = document.getElementById('client').contentWindow;
      // Each run from an empty history: the box shows recent searches while its text is short.
      for (const k of Object.keys(fw.localStorage)) if (k.startsWith('search-history')) fw.localStorage.removeItem(k);
      go('/search');
      await until((d) => d.defaultView.location.pathname === '/client/search', performance.now());
      go('/');
      await until((d) => !!d.getElementById('search-input') && d.defaultView.location.pathname === '/client/', performance.now());
      type('');
      await until((d) => !d.getElementById('search-suggestions-listbox'), performance.now());
      const prefix = )" + Json(prefix).dump() + R"(;
      let t0 = performance.now();
      type(prefix);
      const suggest = await until((d) => {
        const l = d.getElementById('search-suggestions-listbox');
        return !!l && l.getAttribute('aria-label') === 'Suggestions' && l.querySelectorAll('[role=option]').length > 0;
      }, t0);
      const input = type()" + Json(word + " notes").dump() + R"();
      t0 = performance.now();
      input.form.requestSubmit();
      const results = await until((d) =>
        d.defaultView.location.search === )" + Json("?q=" + word + "%20notes").dump() + R"( &&
        d.querySelectorAll('.search-list article').length >= 20, t0);
      return {suggest, results};)";
    // Each wait in the script rejects by itself after 60 s, so a single stalled step normally
    // reports its own "timed out" error before this longer limit is reached.
    auto r = c.eval(script, "main", 180s);
    if (!r || !r->is_object()) {
      // A second, independent eval, since the failed one does not tell which page the frame was
      // on. It may fail too, hence its own error branch below.
      auto where = c.eval(e2e::in_frame(
          "return {path: w.location.pathname + w.location.search, text: d.body.innerText.slice(0, 300)};"));
      std::fprintf(stderr, "run %d failed: %s\nthe frame: %s\n", i,
                   r ? r->dump().c_str() : r.error().c_str(),
                   where ? where->dump().c_str() : where.error().c_str());
      return 1;
    }
    suggest.push_back((*r)["suggest"].get<double>());
    results.push_back((*r)["results"].get<double>());
  }
  print("keystroke to suggestions drawn (200 ms pause included)", suggest);
  print("Enter to the first 20 results drawn", results);
  // Measured once the 40 runs are over, so that its calls do not compete with the searches for the
  // node.
  const auto ref = e2e::get_info_reference(c, **node);
  // Only the medians become figure lines; the p99 and maximum appear just in the readable output
  // above.
  e2e::bench_line("search: keystroke to suggestions drawn (200 ms pause), median",
                  percentile(suggest, 0.5), "ms", ref);
  e2e::bench_line("search: Enter to the first 20 results drawn, median", percentile(results, 0.5),
                  "ms", ref);
  (void)(*shell)->quit();
  return 0;
}
