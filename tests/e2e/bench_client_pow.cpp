// A Post proof of work (10 bits, Argon2id 8 MiB) in each installed client's
// window, from its own send button to the end of its mining display, beside
// the forum's in the same run: the forum's new thread, the feed's new post,
// the chat's new channel and the wiki's new page, against one stand-in. Each
// run's pace is the one the page's pool recorded for it. Needs an X display;
// run by scripts/bench, never by CTest.
#include <algorithm>
#include <cstdio>
#include <thread>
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

// One client's Post proof: the page it starts from, the form filled for run
// `i`, the press, what shows while it mines and what shows once it is sent.
struct PostForm {
  std::string client;
  std::string label;
  std::function<void(int)> ready;
  std::function<std::string(int)> fill;
  std::string press;
  std::string mining;
  std::string done;
};

// The runtime's progress view (the forum's and the feed's).
const std::string kPowProgress = "!!d.querySelector('.korvalent-pow-progress')";

// Presses and times until the mining display has come and gone and `done`
// holds; with the pace the page's pool kept for the run (lib/miningRate).
std::string timed(const PostForm& form) {
  return R"(
    w.localStorage.removeItem('korvalent-action-pow-rate');
    await new Promise((r) => setTimeout(r, 0));
    const start = performance.now();
    let seen = false, mined = null;
    )" + form.press +
         R"(;
    for (;;) {
      const showing = )" +
         form.mining + R"(;
      seen ||= showing;
      if (seen && !showing && mined === null) mined = performance.now() - start;
      if (mined !== null && ()" +
         form.done + R"()) {
        // None kept for a run of fewer than eight attempts: too few to tell a pace.
        const rate = w.localStorage.getItem('korvalent-action-pow-rate');
        return {mined, rate: rate === null ? null : Number(rate)};
      }
      await new Promise((r) => setTimeout(r, 2));
    })";
}

struct Timings {
  std::vector<double> ms;
  std::vector<double> rate;
};

class BenchClientPow : public AppShells {
 protected:
  // `kRuns` timings of `form`, each from its page once ready.
  void runs(AutomationClient& c, const PostForm& form, Timings& t) {
    for (int i = 0; i < kRuns && !HasFatalFailure(); ++i) {
      form.ready(i);
      if (HasFatalFailure()) break;
      // A failed script says why: a wrong page would otherwise read as null.
      auto r = c.eval(in_frame(helpers(*node_) + form.fill(i) + timed(form)), "main", 300s);
      ASSERT_TRUE(r && r->is_object()) << form.client << " run " << i << ": "
                                       << (r ? r->dump() : r.error()) << " " << frame_snapshot(c);
      t.ms.push_back((*r)["mined"].get<double>());
      if ((*r)["rate"].is_number()) t.rate.push_back((*r)["rate"].get<double>());
      std::fprintf(stderr, "%s run %d: %.0f ms, %s H/s\n", form.client.c_str(), i, t.ms.back(),
                   (*r)["rate"].dump().c_str());
    }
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
  const std::string forum_page = Json("/client/spaces/" + space + "/new").dump();
  const auto n = [](int i) { return std::to_string(i); };

  std::vector<std::pair<PostForm, Timings>> results;
  const auto bench = [&](AutomationClient& c, PostForm form) {
    Timings t;
    runs(c, form, t);
    results.emplace_back(std::move(form), std::move(t));
  };

  bench(forum,
        {"forum", "forum new thread",
         [&](int) {
           ASSERT_TRUE(until(forum, "if (w.location.pathname !== " + forum_page +
                                        ") { w.history.pushState(null, '', " + forum_page +
                                        "); w.dispatchEvent(new w.PopStateEvent('popstate')); } "
                                        "return !!button('Create Thread');"));
         },
         [&](int i) {
           return "setField(d.getElementById('new-thread-title'), 'Bench thread " + n(i) +
                  "'); setField(d.querySelector('textarea'), 'Run " + n(i) + "');";
         },
         "button('Create Thread').click()", kPowProgress,
         "w.location.pathname.includes('/thread/') && !!d.querySelector('main h1.thread-title')"});
  if (HasFatalFailure()) return;

  auto& feed = open_app("feed").client();
  bench(feed, {"feed", "feed new post",
               [&](int) {
                 ASSERT_NO_FATAL_FAILURE(route_app("feed", "/compose"));
                 // The page before the route may have a list of its own: the compose form's fields.
                 ASSERT_TRUE(
                     until(feed,
                           "return w.location.pathname.endsWith('/compose') && "
                           "!!d.querySelector('.feed-compose select "
                           "option[value]:not([value=\"\"])') && !!d.querySelector('.feed-compose "
                           "input[type=text]') && !!d.querySelector('.feed-compose textarea');"));
               },
               [&](int i) {
                 return R"(
                   const s = d.querySelector('.feed-compose select');
                   Object.getOwnPropertyDescriptor(w.HTMLSelectElement.prototype, 'value').set.call(s, [...s.options].find((o) => o.value).value);
                   s.dispatchEvent(new w.Event('change', {bubbles: true}));
                   setField(d.querySelector('.feed-compose input[type=text]'), 'Bench post )" +
                        n(i) + R"(');
                   setField(d.querySelector('.feed-compose textarea'), 'Run )" +
                        n(i) + "');";
               },
               "d.querySelector('.feed-compose button[type=submit]').click()", kPowProgress,
               "!w.location.pathname.endsWith('/compose')"});
  if (HasFatalFailure()) return;

  auto& chat = open_app("chat").client();
  bench(chat, {"chat", "chat new channel",
               [&](int) {
                 // The server's page first: a route that changes under the dialog closes it.
                 ASSERT_TRUE(until(chat, R"(
                   if (d.querySelector('.chat-sidebar-head h2')?.textContent !== 'General') {
                     d.querySelector('nav[aria-label="Servers"] a[aria-label="General"]')?.click();
                     return false;
                   }
                   return !d.body.innerText.includes('Loading channels...');)"));
                 ASSERT_TRUE(until(chat, R"(
                   if (!d.getElementById('chat-create-title')) {
                     d.querySelector('.chat-sidebar-head button[aria-label="New post"]')?.click();
                   }
                   return !!d.querySelector('.chat-modal input');)"));
               },
               [&](int i) {
                 return "setField(d.querySelector('.chat-modal input'), 'bench-" + n(i) + "');";
               },
               "button('Create').click()", "!!button('Cancel mining')",
               "!d.getElementById('chat-create-title') && "
               "/\\/channels\\/[^/]+\\/./.test(w.location.pathname)"});
  if (HasFatalFailure()) return;

  auto& wiki = open_app("wiki").client();
  bench(wiki,
        {"wiki", "wiki new page",
         [&](int) {
           // Home in the page itself, again while it is not there: on the loaded
           // machine a route handed over by file was once not taken in a minute.
           ASSERT_TRUE(until(wiki, R"(
           const a = [...d.querySelectorAll('.wiki-namespace-card')].find((e) => e.textContent.startsWith('Bench'));
           if (a) { a.click(); return true; }
           if (!/^\/client\/?$/.test(w.location.pathname)) {
             w.history.pushState(null, '', '/client/');
             w.dispatchEvent(new w.PopStateEvent('popstate'));
           }
           return false;)"));
           ASSERT_TRUE(
               until(wiki,
                     "const a = [...d.querySelectorAll('a')].find((e) => e.textContent.trim() "
                     "=== '+ New Page'); if (a) a.click(); return !!a;"));
           ASSERT_TRUE(until(
               wiki,
               "return !!d.querySelector('input[aria-label=Title]') && !!button('Create Page');"));
         },
         [&](int i) {
           return "setField(d.querySelector('input[aria-label=Title]'), 'Bench page " + n(i) +
                  "'); setField(d.querySelector('textarea'), 'Run " + n(i) + "');";
         },
         "button('Create Page').click()", "!!d.querySelector('progress[aria-label=Mining]')",
         "/\\/page\\/sha256:/.test(w.location.pathname) && !!d.querySelector('.wiki-content')"});
  if (HasFatalFailure()) return;

  std::printf(
      "Post proof of work (10 bits, Argon2id 8 MiB) in each client's window, %d runs each, "
      "median (%u cores):\n",
      kRuns, std::thread::hardware_concurrency());
  const auto& [forum_form, forum_t] = results.front();
  const BenchReference ms_ref{forum_form.client + " Post proof, median", median(forum_t.ms)};
  const BenchReference rate_ref{forum_form.client + " Post proof pace, median",
                                median(forum_t.rate)};
  for (const auto& [form, t] : results) {
    std::printf("  %-18s %7.0f ms  %6.0f H/s\n", form.label.c_str(), median(t.ms), median(t.rate));
  }
  for (const auto& [form, t] : results) {
    const bool reference = &form == &forum_form;
    bench_line(form.client + " Post proof, median", median(t.ms), "ms",
               reference ? BenchReference{} : ms_ref);
    bench_line(form.client + " Post proof pace, median", median(t.rate), "H/s",
               reference ? BenchReference{} : rate_ref);
  }
  for (auto& [name, app] : apps_) (void)app->quit();
  (void)shell_->quit();
}

}  // namespace
}  // namespace e2e
