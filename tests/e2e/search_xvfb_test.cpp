// The search client started from the real lanternhub's app grid under Xvfb
// (on regtest): the query and highlighting tables run in the web view, a
// search typed into framelet-search shows suggestions and public results
// only (a wiki page's match stays out), a thread result opens the forum app
// on that thread, and a reply's "View in thread" opens its thread in the
// running forum; operators alone find an encrypted thread drawn as its
// placeholder and a sponsored one with its badge, and a block made from a
// result is undone from its notice and from the block list; with the
// newest matches all wiki pages, "type:thread" lists the public threads
// behind them with a count and no pager, a bound before 1970 bounds
// nothing, and a re-run that fails (the node held still) shows its failure
// with Retry in the list's place. Screenshots go to forum-shots/<test>/.
#include <signal.h>

#include <cstdlib>

#include "forum_harness.h"
#include "host_session.h"
#include "webframe/testing/processes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;
using webframe::testing::read_file;

constexpr const char* kPassword = "search test password";

// Types `text` into the search field as React sees typing.
std::string type_query(const std::string& text) {
  return "const i = d.getElementById('search-input'); if (!i) return false; i.focus(); "
         "Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, 'value').set.call(i, " +
         Json(text).dump() + "); i.dispatchEvent(new w.Event('input', {bubbles: true})); return true;";
}

// The result cards: kind, title (or snippet) and link of each.
constexpr const char* kCards = R"(
  const list = d.querySelector('.search-list');
  if (!list) return null;
  return [...list.querySelectorAll('article')].map((a) => [
    a.querySelector('.search-kind').textContent,
    (a.querySelector('.search-card-title') || a.querySelector('.search-snippet')).textContent,
    [...a.querySelectorAll('a')].map((l) => l.getAttribute('href'))]);)";

// What the search frame shows: its route, heading and visible text.
constexpr const char* kSearchView = R"(
  return {path: w.location.pathname + w.location.search,
          heading: d.querySelector('main h1') ? d.querySelector('main h1').textContent : null,
          text: d.body.innerText.slice(0, 600)};)";

void resize(int pid, int width, int height) {
  const std::string cmd = "xdotool search --onlyvisible --pid " + std::to_string(pid) +
                          " | head -n1 | xargs -r -I{} xdotool windowsize {} " +
                          std::to_string(width) + " " + std::to_string(height);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class HostSearchXvfb : public ForumXvfb {
 protected:
  // The host unlocked on its grid, the Search tile clicked, the search
  // client's window connected.
  void launch() {
    ASSERT_TRUE(session_.create_identity(kPassword));
    ASSERT_NO_FATAL_FAILURE(session_.start(installed_host(root_.path())));
    ASSERT_NO_FATAL_FAILURE(session_.unlock(kPassword));
    shot("01-host-grid", session_.pid());
    ASSERT_NO_FATAL_FAILURE(session_.from_tile("search", "Search", search_));
  }

  Json search_view() { return frame_eval(*search_.client, kSearchView); }

  // The search client's home page is up.
  ::testing::AssertionResult home_shown() {
    Json v;
    if (eventually([&] { return (v = search_view()).is_object() && v["heading"] == "Search"; }, 60s)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << v;
  }

  HostSession session_{root_ / "host"};
  StartedApp search_;
};

TEST_F(HostSearchXvfb, ASearchFromTheGridOpensThreadAndReplyResultsInTheForum) {
  Json posts = Json::array();
  posts.push_back({{"ref", "blight"},
                   {"space", "Gardening"},
                   {"title", "Tomato blight help"},
                   {"body", "My tomato leaves have brown spots. What helps?"}});
  posts.push_back({{"ref", "water"},
                   {"space", "Gardening"},
                   {"title", "Watering schedule"},
                   {"body", "How often in July?"}});
  posts.push_back({{"ref", "wiki"},
                   {"space", "@wiki:Tomato Notes"},
                   {"title", "Tomato wiki page"},
                   {"body", "tomato varieties"}});
  for (int i = 0; i < 22; ++i) {
    posts.push_back({{"space", "Gardening"},
                     {"title", "Tomato diary day " + std::to_string(i + 1)},
                     {"body", "The tomato plants grew a little."}});
  }
  const Json fixture = {
      {"spaces", {{{"name", "Gardening"}}, {{"name", "@wiki:Tomato Notes"}}}},
      {"posts", posts},
      {"replies",
       {{{"ref", "mulch"}, {"parent", "water"}, {"body", "Mulch keeps tomato roots cool."}}}},
  };
  const auto refs = session_.seed(fixture.dump());
  ASSERT_TRUE(refs.contains("blight") && refs.contains("water") && refs.contains("mulch"))
      << Json(refs);
  launch();
  if (HasFatalFailure()) return;
  AutomationClient& s = *search_.client;

  // The query and highlighting tables, bundled alone, in this web view.
  const std::string tables = read_file(SEARCH_TABLES_JS);
  ASSERT_FALSE(tables.empty());
  auto checked = s.eval(tables + "\nreturn searchTables.runSearchTables();");
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ((*checked)["failures"], Json::array()) << *checked;
  EXPECT_GE((*checked)["ran"].get<int>(), 60) << *checked;

  // Home, then suggestions while typing.
  Json v;
  ASSERT_TRUE(eventually([&] {
    v = search_view();
    return v.is_object() && v["heading"] == "Search" &&
           v["text"].get<std::string>().find("Discover content") != std::string::npos;
  }, 60s)) << v << session_.host().stderr_text();
  shot("02-search-home", search_.pid);
  ASSERT_TRUE(frame_true(s, type_query("toma")));
  ASSERT_TRUE(frame_true(s,
                         "const l = d.getElementById('search-suggestions-listbox'); "
                         "return !!l && l.querySelectorAll('[role=option]').length > 0;"))
      << search_view();
  shot("03-suggestions", search_.pid);

  // The search: public results only, marked, with the pager.
  ASSERT_TRUE(frame_true(s, type_query("tomato")));
  ASSERT_TRUE(frame_true(s, "d.getElementById('search-input').form.requestSubmit(); return true;"));
  Json cards;
  ASSERT_TRUE(eventually([&] {
    cards = frame_eval(s, kCards);
    // The first page of 20, less the wiki's matches the client keeps out.
    return cards.is_array() && cards.size() >= 15 &&
           frame_eval(s, "return !!d.querySelector('.search-count');") == true;
  }, 60s)) << cards << search_view();
  v = search_view();
  EXPECT_EQ(v["path"], "/client/search?q=tomato") << v;
  for (const auto& card : cards) EXPECT_NE(card[1], "Tomato wiki page") << cards;
  EXPECT_TRUE(frame_true(s,
                         "return [...d.querySelectorAll('.search-list mark')].length > 0 && "
                         "[...d.querySelectorAll('.search-list mark')].every((m) => "
                         "m.textContent.toLowerCase() === 'tomato');"));
  EXPECT_TRUE(frame_true(s,
                         "return /^About \\d+ results/.test(d.querySelector('.search-count').textContent) "
                         "&& [...d.querySelectorAll('.search-pagination button')].some((b) => "
                         "b.textContent === 'Next');"))
      << search_view();
  shot("04-results", search_.pid);
  resize(search_.pid, 1280, 800);
  ASSERT_TRUE(frame_true(s, "return w.innerWidth > 1100;"));
  shot("05-results-1280x800", search_.pid);
  resize(search_.pid, 1000, 680);

  // The thread result opens the forum app on its thread.
  ASSERT_TRUE(frame_true(s, type_query("blight")));
  ASSERT_TRUE(frame_true(s, "d.getElementById('search-input').form.requestSubmit(); return true;"));
  ASSERT_TRUE(eventually([&] {
    cards = frame_eval(s, kCards);
    return cards.is_array() && cards.size() == 1 && cards[0][1] == "Tomato blight help";
  }, 60s)) << cards << search_view();
  std::string space;
  for (const auto& card : cards) {
    if (card[1] == "Tomato blight help") {
      const std::string href = card[2][0];
      const std::string marker = "?space=";
      space = href.substr(href.find(marker) + marker.size());
    }
  }
  ASSERT_TRUE(space.starts_with("sp1")) << cards;
  const ino_t search_window = session_.window_socket();
  ASSERT_TRUE(frame_true(s,
                         "const a = [...d.querySelectorAll('.search-card-title a')].find((a) => "
                         "a.textContent === 'Tomato blight help'); if (!a) return false; a.click(); "
                         "return true;"));
  StartedApp forum;
  ASSERT_NO_FATAL_FAILURE(session_.connect_started("forum", search_window, forum));
  AutomationClient& f = *forum.client;
  const std::string blight_path = "/client/spaces/" + space + "/thread/" + refs.at("blight");
  ASSERT_TRUE(wait_view(
      f,
      [&](const Json& j) {
        return j["path"] == blight_path && j["heading"].is_string() &&
               j["heading"].get<std::string>().find("Tomato blight help") != std::string::npos;
      },
      v))
      << v << session_.host().stderr_text();
  ASSERT_TRUE(frame_true(f, "return d.body.innerText.includes('brown spots');"));
  shot("06-forum-thread", forum.pid);
  // The search client stepped back to its results.
  ASSERT_TRUE(eventually([&] {
    v = search_view();
    return v.is_object() && v["path"] == "/client/search?q=blight";
  }, 60s)) << v;

  // A reply's "View in thread" opens its thread in the running forum.
  ASSERT_TRUE(frame_true(s, type_query("mulch")));
  ASSERT_TRUE(frame_true(s, "d.getElementById('search-input').form.requestSubmit(); return true;"));
  ASSERT_TRUE(eventually([&] {
    cards = frame_eval(s, kCards);
    return cards.is_array() && cards.size() == 1 && cards[0][0] == "REPLY";
  }, 60s)) << cards << search_view();
  // The forum's window is in front: bring the search's back for its picture.
  ASSERT_TRUE(raise_window(s));
  shot("07-reply-result", search_.pid);
  ASSERT_TRUE(frame_true(s,
                         "const a = [...d.querySelectorAll('.search-list article')].find((c) => "
                         "c.querySelector('.search-kind').textContent === 'REPLY'); "
                         "const l = a && a.querySelector('a.search-view-thread'); if (!l) return false; "
                         "l.scrollIntoView(); l.click(); return true;"))
      << frame_eval(s, kCards);
  const std::string water_path = "/client/spaces/" + space + "/thread/" + refs.at("water");
  ASSERT_TRUE(wait_view(
      f,
      [&](const Json& j) {
        return j["path"] == water_path && j["heading"].is_string() &&
               j["heading"].get<std::string>().find("Watering schedule") != std::string::npos;
      },
      v))
      << v << session_.host().stderr_text();
  ASSERT_TRUE(frame_true(f, "return d.body.innerText.includes('Mulch keeps tomato roots cool.');"));
  shot("08-forum-reply-thread", forum.pid);
  EXPECT_EQ(session_.app_pids("forum"), std::vector<pid_t>{forum.pid});

  session_.quit({&forum, &search_});
}

TEST_F(HostSearchXvfb, OperatorsAloneShowEncryptedAndSponsoredThreadsAndABlockIsUndone) {
  const std::string rosa(64, 'a');
  const std::string gretel(64, 'b');
  std::string long_text = "Cedar lasts longest in raised beds.";
  while (long_text.size() < 240) long_text += " Line them with cardboard first.";
  const Json fixture = {
      {"spaces", {{{"name", "Garden"}}}},
      {"profiles",
       {{{"user", rosa}, {"display_name", "Rosa"}},
        {{"user", gretel}, {"display_name", "Gretel"}}}},
      {"sponsorships", {{{"key", rosa}, {"sponsor", "node"}}}},
      {"posts",
       {{{"ref", "beds"},
         {"space", "Garden"},
         {"author", rosa},
         {"title", "Raised beds"},
         {"body", long_text}},
        {{"space", "Garden"},
         {"author", gretel},
         {"title", "[Encrypted Post]"},
         {"body", "[ENCRYPTED:v1:QUJDREVGR0hJSktMTU5PUFFSU1RVVldY]"}},
        {{"space", "Garden"}, {"author", gretel}, {"title", "Soup night"}, {"body", "Leeks."}}}},
  };
  session_.seed(fixture.dump());
  launch();
  if (HasFatalFailure()) return;
  AutomationClient& s = *search_.client;
  ASSERT_TRUE(home_shown());

  ASSERT_TRUE(frame_true(s, type_query("type:thread")));
  ASSERT_TRUE(frame_true(s, "d.getElementById('search-input').form.requestSubmit(); return true;"));
  Json cards;
  ASSERT_TRUE(eventually(
      [&] {
        cards = frame_eval(s, kCards);
        return cards.is_array() && cards.size() == 3;
      },
      60s))
      << cards << search_view();
  // The encrypted thread: its placeholder and badge, no ciphertext.
  EXPECT_TRUE(
      frame_true(s,
                 "const a = [...d.querySelectorAll('.search-list article')].find((c) => "
                 "c.querySelector('.search-card-title').textContent === '[Encrypted Post]'); "
                 "return !!a && a.querySelector('.search-snippet').textContent === "
                 "'This content is in a private space.' && a.textContent.includes('Encrypted') "
                 "&& !d.body.innerText.includes('QUJDREVG');"))
      << cards;
  // The sponsored author's thread: its badge, and its text without the title.
  EXPECT_TRUE(frame_true(s,
                         "const a = [...d.querySelectorAll('.search-list article')].find((c) => "
                         "c.querySelector('.search-card-title').textContent === 'Raised beds'); "
                         "const t = a && a.querySelector('.search-snippet').textContent; "
                         "return !!a && !!a.querySelector('[title=\"Posted via sponsorship\"]') && "
                         "t.startsWith('Cedar lasts') && t.endsWith('...');"))
      << cards;
  resize(search_.pid, 1280, 800);
  ASSERT_TRUE(frame_true(s, "return w.innerWidth > 1100;"));
  ASSERT_TRUE(painted(s));
  shot("11-operators-alone-1280x800", search_.pid);

  // A block from the card: the card goes, the notice offers Undo.
  const std::string block_rosa =
      "const a = [...d.querySelectorAll('.search-list article')].find((c) => "
      "c.querySelector('.search-card-title').textContent === 'Raised beds'); if (!a) return false; "
      "a.querySelector('[aria-label=\"Block options\"]').click(); "
      "const m = [...a.querySelectorAll('[role=menuitem]')].find((b) => b.textContent === "
      "'Block this user'); if (!m) return false; m.click(); return true;";
  const std::string shown_rosa =
      "return [...d.querySelectorAll('.search-card-title')].some((t) => t.textContent === "
      "'Raised beds');";
  ASSERT_TRUE(frame_true(s, block_rosa));
  ASSERT_TRUE(
      frame_true(s, "return !(() => {" + std::string(shown_rosa) +
                        "})() && "
                        "[...d.querySelectorAll('.kv-toast')].some((t) => t.textContent.includes("
                        "'User blocked: hidden from your results.'));"));
  ASSERT_TRUE(painted(s));
  shot("12-block-notice", search_.pid);
  ASSERT_TRUE(
      frame_true(s,
                 "const b = [...d.querySelectorAll('.kv-toast button')].find((b) => "
                 "b.textContent === 'Undo'); if (!b) return false; b.click(); return true;"));
  ASSERT_TRUE(frame_true(s, shown_rosa));

  // Blocked again, it is taken back on the block list the header leads to.
  ASSERT_TRUE(frame_true(s, block_rosa));
  ASSERT_TRUE(
      frame_true(s,
                 "const l = [...d.querySelectorAll('.search-nav a')].find((a) => "
                 "a.textContent === 'Blocklist'); if (!l) return false; l.click(); return true;"));
  ASSERT_TRUE(
      frame_true(s,
                 "return d.body.innerText.includes('Blocked Content') && "
                 "[...d.querySelectorAll('button')].some((b) => b.textContent === 'Unblock');"));
  ASSERT_TRUE(painted(s));
  shot("13-blocklist", search_.pid);
  resize(search_.pid, 1000, 680);
  ASSERT_TRUE(frame_true(s, "return w.innerWidth < 1100;"));
  ASSERT_TRUE(painted(s));
  shot("14-blocklist-1000x680", search_.pid);
  ASSERT_TRUE(
      frame_true(s,
                 "const b = [...d.querySelectorAll('button')].find((b) => b.textContent === "
                 "'Unblock'); if (!b) return false; b.click(); return true;"));
  ASSERT_TRUE(
      frame_true(s, "return d.body.innerText.includes(\"You haven't blocked anything yet.\");"));
  ASSERT_TRUE(frame_true(s, "w.history.back(); return true;"));
  ASSERT_TRUE(frame_true(s, shown_rosa));

  session_.quit({&search_});
}

TEST_F(HostSearchXvfb, WikiPagesNewestLeaveThePublicThreadsCountedAndARerunThatFailsOffersRetry) {
  Json posts = Json::array();
  for (const char* title : {"Compost tea", "Seed swap", "Frost cloth"}) {
    posts.push_back({{"ref", title},
                     {"space", "Garden"},
                     {"title", title},
                     {"body", std::string(title) + " notes from the allotment."},
                     {"created_at", 1700000000}});
  }
  // More than a page of wiki pages, all newer than any thread.
  for (int i = 0; i < 25; ++i) {
    posts.push_back({{"space", "@wiki:Allotment"},
                     {"title", "Wiki page " + std::to_string(i + 1)},
                     {"body", "A page of the allotment wiki."}});
  }
  const Json fixture = {
      {"spaces", {{{"name", "Garden"}}, {{"name", "@wiki:Allotment"}}}},
      {"posts", posts},
  };
  session_.seed(fixture.dump());
  launch();
  if (HasFatalFailure()) return;
  AutomationClient& s = *search_.client;
  ASSERT_TRUE(home_shown());
  // The text is submitted once the box has drawn it (its clear button shows),
  // so the submission carries it; then the results page is for that text.
  const auto submit = [&](const std::string& q) {
    return frame_true(s, type_query(q)) &&
           frame_true(s, "const i = d.getElementById('search-input'); return !!i && i.value === " +
                             Json(q).dump() + " && !!i.form.querySelector('.search-clear');") &&
           frame_true(s, "d.getElementById('search-input').form.requestSubmit(); return true;") &&
           frame_true(s, "return new URLSearchParams(w.location.search).get('q') === " +
                             Json(q).dump() + ";");
  };
  const std::string public_three =
      "const t = [...d.querySelectorAll('.search-list .search-card-title')].map((e) => "
      "e.textContent).sort().join('|'); return t === 'Compost tea|Frost cloth|Seed swap' && "
      "!d.querySelector('.search-none') && !d.querySelector('.search-pagination') && "
      "!d.querySelector('[role=alert]') && !!d.querySelector('.search-count') && "
      "d.querySelector('.search-count').textContent.startsWith('About 3 results');";

  // The home page's own example: the threads behind the wiki pages, counted as
  // shown. It is opened at its address, as a link from another app opens it:
  // a text typed in the first moment after the home page shows was once seen
  // not to be submitted, a fault of its own that this test is not about.
  ASSERT_TRUE(frame_true(s,
                         "w.history.pushState(null, '', '/client/search?q=' + "
                         "encodeURIComponent('type:thread')); "
                         "w.dispatchEvent(new w.PopStateEvent('popstate')); return true;"));
  ASSERT_TRUE(frame_true(s, "return new URLSearchParams(w.location.search).get('q') === 'type:thread';"));
  ASSERT_TRUE(frame_true(s, public_three)) << frame_eval(s, kCards) << search_view();
  resize(search_.pid, 1280, 800);
  ASSERT_TRUE(frame_true(s, "return w.innerWidth > 1100;"));
  ASSERT_TRUE(painted(s));
  shot("21-type-thread-behind-wiki-pages-1280x800", search_.pid);

  // A bound before 1970 bounds nothing, and no refusal shows.
  ASSERT_TRUE(submit("type:thread after:60y"));
  ASSERT_TRUE(frame_true(s, "return w.location.search.includes('60y');"));
  ASSERT_TRUE(frame_true(s, public_three)) << frame_eval(s, kCards) << search_view();
  EXPECT_TRUE(frame_true(s, "return !d.body.innerText.includes('RPC Error');"));
  resize(search_.pid, 1000, 680);
  ASSERT_TRUE(frame_true(s, "return w.innerWidth < 1100;"));
  ASSERT_TRUE(painted(s));
  shot("22-after-60y-1000x680", search_.pid);

  // The node held still: the re-run of a new sort fails, and says so with
  // Retry where the list was; nothing is left to page.
  const std::vector<pid_t> nodes =
      webframe::testing::processes_mentioning((session_.config() / "korvalent").string() + " --listen");
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_EQ(::kill(nodes[0], SIGSTOP), 0);
  ASSERT_TRUE(frame_true(s,
                         "const e = [...d.querySelectorAll('select')].find((x) => "
                         "[...x.options].some((o) => o.value === 'recent')); if (!e) return false; "
                         "Object.getOwnPropertyDescriptor(w.HTMLSelectElement.prototype, 'value')"
                         ".set.call(e, 'recent'); e.dispatchEvent(new w.Event('change', {bubbles: "
                         "true})); return true;"));
  const bool failed = eventually(
      [&] {
        return frame_eval(s,
                          "const a = d.querySelector('.search-error'); return !!a && "
                          "a.textContent.includes('The node did not answer in time.') && "
                          "[...a.querySelectorAll('button')].some((b) => b.textContent === "
                          "'Retry') && !d.querySelector('.search-list') && "
                          "!d.querySelector('.search-pagination');") == true;
      },
      90s);
  if (failed) {
    ASSERT_TRUE(painted(s));
    shot("23-rerun-failed-retry-1000x680", search_.pid);
  }
  ASSERT_EQ(::kill(nodes[0], SIGCONT), 0);
  ASSERT_TRUE(failed) << search_view();
  ASSERT_TRUE(frame_true(s,
                         "const b = [...d.querySelectorAll('.search-error button')].find((b) => "
                         "b.textContent === 'Retry'); if (!b) return false; b.click(); return true;"));
  ASSERT_TRUE(frame_true(s, public_three)) << frame_eval(s, kCards) << search_view();
  resize(search_.pid, 1280, 800);
  ASSERT_TRUE(frame_true(s, "return w.innerWidth > 1100;"));
  ASSERT_TRUE(painted(s));
  shot("24-retried-1280x800", search_.pid);

  session_.quit({&search_});
}

}  // namespace
}  // namespace e2e
