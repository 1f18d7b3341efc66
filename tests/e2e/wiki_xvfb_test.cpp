// The wiki in the real framelet-wiki under Xvfb, started as the host starts
// it (--app-id wiki --data-dir <network folder>) beside a stand-in seeded
// with wiki namespaces, pages, revisions and a comment: reading it in the
// installed build, and writing a page through its whole life in the test
// build, which mines at a lowered difficulty. Screenshots go to
// forum-shots/wiki-<test>/ beside the forum's, at the default window and at
// 1280x800.
#include <chrono>
#include <ctime>
#include <iostream>
#include <thread>

#include "action_builder.h"
#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::eventually;
using webframe::testing::write_file;

const std::string kMarker = "<!--wiki-revision v1";

std::string revision(const std::string& summary, const std::string& text) {
  return kMarker + "\nsummary: " + summary + "\n-->\n" + text;
}

// Two namespaces with pages, one without, and a social space the wiki leaves
// out. "Pancakes" has two revisions (the newer is its text) and a comment.
Json fixture(int64_t now) {
  const std::string first = "Mix flour and milk.";
  const std::string current =
      "## Ingredients\n\n- 200 g flour\n- 2 eggs\n- 300 ml milk\n\n"
      "Whisk until smooth, then rest the batter for `10 min`.\n\n"
      "> Best eaten warm.\n\n[More recipes](https://example.org/recipes)";
  return Json{
      {"identity_name", "Node"},
      {"profiles", Json::array({{{"user", "node"}, {"display_name", "Ada"}}})},
      {"spaces", Json::array({{{"name", "@wiki:Recipes"}},
                              {{"name", "@wiki:Help"}},
                              {{"name", "@wiki:Drafts"}},
                              {{"name", "General"}}})},
      {"posts", Json::array({
                    {{"ref", "pancakes"},
                     {"space", "@wiki:Recipes"},
                     {"author", "node"},
                     {"title", "Pancakes"},
                     {"body", first},
                     {"created_at", now - 7200}},
                    {{"ref", "bread"},
                     {"space", "@wiki:Recipes"},
                     {"author", "node"},
                     {"title", "Bread"},
                     {"body", "Flour, water, salt, time."},
                     {"created_at", now - 5400}},
                    {{"ref", "start"},
                     {"space", "@wiki:Help"},
                     {"author", "node"},
                     {"title", "Getting Started"},
                     {"body", "Every page is a post."},
                     {"created_at", now - 3 * 86400}},
                    {{"ref", "chat"},
                     {"space", "General"},
                     {"author", "node"},
                     {"title", "Not a wiki page"},
                     {"body", "Social talk."},
                     {"created_at", now - 60}},
                })},
      {"replies", Json::array({
                      {{"ref", "rev1"},
                       {"parent", "pancakes"},
                       {"author", "node"},
                       {"body", revision("Add eggs", "Mix flour, eggs and milk.")},
                       {"created_at", now - 3600}},
                      {{"ref", "rev2"},
                       {"parent", "pancakes"},
                       {"author", "node"},
                       {"body", revision("List the ingredients", current)},
                       {"created_at", now - 1800}},
                      {{"ref", "comment"},
                       {"parent", "pancakes"},
                       {"author", "node"},
                       {"body", "Could we add a vegan version?"},
                       {"created_at", now - 900}},
                  })},
  };
}

// What the frame shows: its route below "/client", the headings, the
// sidebar, the namespace cards, the recent changes, the page list and the
// rendered page, and whether a revision header shows anywhere as text.
const std::string kWikiView = in_frame(R"(
  const text = (sel) => { const e = d.querySelector(sel); return e ? e.textContent.trim() : null; };
  const all = (sel) => [...d.querySelectorAll(sel)].map((e) => e.textContent.trim());
  const body = d.body ? d.body.innerText : '';
  return {
    path: w.location.pathname.replace(/^\/client/, '') || '/',
    title: d.title,
    heading: text('main h1'),
    sidebar: all('.wiki-sidebar .wiki-side-name'),
    cards: all('.wiki-namespace-card'),
    changes: [...d.querySelectorAll('.wiki-change')].map((li) => ({
      title: li.querySelector('.wiki-change-title').textContent.trim(),
      href: li.querySelector('.wiki-change-title').getAttribute('href'),
      kind: li.querySelector('.wiki-change-kind').textContent.trim(),
      summary: li.querySelector('.wiki-change-summary') ? li.querySelector('.wiki-change-summary').textContent.trim() : null,
      meta: li.querySelector('.wiki-change-meta').textContent.trim(),
    })),
    rows: [...d.querySelectorAll('.wiki-page-table tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent.trim())),
    foot: text('.wiki-table-foot'),
    empty: text('main .kv-empty-state'),
    content: d.querySelector('.wiki-content') ? d.querySelector('.wiki-content').innerHTML : null,
    firstText: d.querySelector('.wiki-content') ? d.querySelector('.wiki-content').firstElementChild.textContent.trim() : null,
    footer: text('.wiki-footer p'),
    status: text('.wiki-app > .kv-status-bar'),
    header: !!d.querySelector('header .wiki-title'),
    header_leak: body.includes('wiki-revision') || body.includes('summary:'),
  };)");

class WikiXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("wiki-");
  }

  void open(const fs::path& program = E2E_WIKI) {
    open(program, fixture(static_cast<int64_t>(std::time(nullptr))));
  }

  // The wiki on a stand-in seeded with `seed`; a web link it hands to the
  // shell reaches a recording handler made the desktop's default for web
  // addresses (read with opened()).
  void open(const fs::path& program, const Json& seed) {
    const fs::path file = root_.path() / "fixture.json";
    write_file(file, seed.dump(2));
    auto started_node = Node::start(qn_program(E2E_QN), {"--seed-fixture", file.string()});
    ASSERT_TRUE(started_node) << started_node.error();
    node_ = std::move(*started_node);
    refs_ = node_->fixture_refs();
    const fs::path config = root_ / "config", data_home = root_ / "data-home";
    const fs::path handler = root_ / "record-url";
    fs::create_directories(data_home / "applications");
    fs::create_directories(config);
    webframe::testing::write_program(
        handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_file().string() + "'\n");
    write_file(data_home / "applications" / "korvalent-test-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + handler.string() +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    write_file(config / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=korvalent-test-browser.desktop\n"
               "x-scheme-handler/https=korvalent-test-browser.desktop\n");
    auto started =
        AutomatedProgram::start({program,
                                 {"--app-id", "wiki", "--data-dir", node_->network_dir().string()},
                                 {{"DBUS_SESSION_BUS_ADDRESS", ""},
                                  {"XDG_CONFIG_HOME", config.string()},
                                  {"XDG_DATA_HOME", data_home.string()},
                                  {"GIO_USE_PORTALS", "0"}}});
    ASSERT_TRUE(started) << started.error();
    shell_ = std::move(*started);
    ASSERT_TRUE(shell_->client().wait_loaded()) << shell_->stderr_text();
  }

  fs::path opened_file() { return root_.path() / "opened.txt"; }
  // The web addresses the desktop was asked to open, one a line.
  std::string opened() {
    std::error_code ec;
    if (!fs::exists(opened_file(), ec)) return "";
    return webframe::testing::read_file(opened_file());
  }

  // Goes to `route` of the wiki as its own links do (no reload).
  void go(const std::string& route) {
    ASSERT_EQ(run("w.history.pushState({}, '', '/client' + " + Json(route).dump() +
                  "); w.dispatchEvent(new w.PopStateEvent('popstate')); return true;"),
              Json(true));
  }

  // One screenshot at 1000x680 and one at 1280x800 of what the window shows.
  void shots(const std::string& stage) {
    const int pid = shell_->process().pid();
    for (const auto& [width, height] : {std::pair{1000, 680}, std::pair{1280, 800}}) {
      ASSERT_NO_FATAL_FAILURE(resize(width, height));
      ASSERT_TRUE(painted(shell_->client()));
      shot(stage + "-" + std::to_string(width), pid);
    }
  }

  // In the history, marks row `older` and row `newer` (0 the newest) and
  // asks for their comparison.
  void compare(int older, int newer) {
    ASSERT_EQ(
        run("const rows = d.querySelectorAll('.wiki-history-row'); rows[" + std::to_string(older) +
            "].querySelector('input[aria-label=Older]').click(); rows[" + std::to_string(newer) +
            "].querySelector('input[aria-label=Newer]').click(); return true;"),
        Json(true));
    ASSERT_TRUE(press("button('Compare selected revisions')"));
  }

  Json call(const std::string& method, const Json& params) {
    auto access = lanternhub::testing::node_access(node_->network_dir());
    if (!access) return Json{{"error", access.error()}};
    auto r = lanternhub::testing::node_call(*access, method, params);
    return r ? *r : Json{{"error", r.error()}};
  }

  bool wait_wiki(const std::function<bool(const Json&)>& ok, Json& last) {
    return eventually(
        [&] {
          auto r = shell_->client().eval(kWikiView);
          last = r ? *r : Json();
          return last.is_object() && ok(last);
        },
        60s);
  }

  bool click(const std::string& selector_script) {
    auto r = shell_->client().eval(in_frame("const e = " + selector_script +
                                            "; if (!e) return false; e.click(); return true;"));
    return r && *r == true;
  }

  void resize(int width, int height) {
    const int pid = shell_->process().pid();
    auto ids = lanternhub::testing::output_of(
        "xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)});
    ASSERT_TRUE(ids) << ids.error();
    std::istringstream lines(*ids);
    for (std::string id; std::getline(lines, id);) {
      if (id.empty()) continue;
      auto r = lanternhub::testing::output_of(
          "xdotool", {"windowsize", "--sync", id, std::to_string(width), std::to_string(height)});
      ASSERT_TRUE(r) << r.error();
    }
    ASSERT_TRUE(eventually(
        [&] {
          auto r = shell_->client().eval("return [window.innerWidth, window.innerHeight];");
          return r && *r == Json({width, height});
        },
        60s))
        << "the window did not take " << width << "x" << height;
  }

  // Runs `script` in the frame with the page helpers; its answer, or null.
  Json run(const std::string& script) { return frame_eval(shell_->client(), kHelpers + script); }

  // Waits until `script` (with the page helpers) returns true; on failure
  // prints where the frame stood.
  bool until(const std::string& script, std::chrono::milliseconds timeout = 60s) {
    return frame_true(shell_->client(), kHelpers + script, timeout);
  }

  // Clicks what `element` finds once the page shows it, enabled.
  bool press(const std::string& element) {
    return until("const e = " + element +
                 "; if (!e || e.disabled) return false; e.click(); return true;");
  }

  static inline const std::string kHelpers = R"(
    const setField = (el, value) => {
      const proto = el instanceof w.HTMLTextAreaElement ? w.HTMLTextAreaElement : w.HTMLInputElement;
      Object.getOwnPropertyDescriptor(proto.prototype, 'value').set.call(el, value);
      el.dispatchEvent(new w.Event('input', {bubbles: true}));
    };
    const byText = (sel, name) => [...d.querySelectorAll(sel)].find((e) => e.textContent.trim() === name);
    const button = (name) => byText('button', name);
    const link = (name) => byText('a', name);
    const main = () => (d.querySelector('main') || d.body).innerText;
    const heading = () => (d.querySelector('main h1') || {}).textContent || '';
    const route = () => w.location.pathname.replace(/^\/client/, '');
  )";

  std::unique_ptr<Node> node_;
  std::unique_ptr<AutomatedProgram> shell_;
  std::map<std::string, std::string> refs_;
};

TEST_F(WikiXvfb, HomeNamespaceIndexRecentChangesAndAPage) {
  ASSERT_NO_FATAL_FAILURE(open());
  const int pid = shell_->process().pid();
  const std::string pancakes = refs_.at("pancakes");

  // Home: the three namespaces (not the social space) and the recent
  // changes, newest first; edits and the comment sit under their page with
  // the edit's summary, never the raw header.
  Json v;
  ASSERT_TRUE(wait_wiki(
      [](const Json& j) {
        return j["heading"] == "Korvalent Wiki" && j["cards"].size() == 3 &&
               j["changes"].size() == 6 && j["sidebar"].size() == 3;
      },
      v))
      << v << shell_->stderr_text() << node_->output();
  EXPECT_EQ(v["path"], "/");
  EXPECT_EQ(v["title"], "Korvalent Wiki");
  EXPECT_TRUE(v["header"].get<bool>());
  std::vector<std::string> cards = v["cards"];
  std::sort(cards.begin(), cards.end());
  EXPECT_EQ(cards, (std::vector<std::string>{"Drafts0 pages", "Help1 page", "Recipes2 pages"}))
      << v;
  const Json& changes = v["changes"];
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Pancakes", "Comment"}, {"Pancakes", "Edited"},   {"Pancakes", "Edited"},
      {"Bread", "New page"},   {"Pancakes", "New page"}, {"Getting Started", "New page"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(changes[i]["title"], expected[i].first) << i << " " << v;
    EXPECT_EQ(changes[i]["kind"], expected[i].second) << i << " " << v;
  }
  EXPECT_EQ(changes[0]["summary"], "Could we add a vegan version?");
  EXPECT_EQ(changes[1]["summary"], "List the ingredients");
  EXPECT_EQ(changes[2]["summary"], "Add eggs");
  // Every change of "Pancakes" opens the page itself, not the reply.
  for (int i : {0, 1, 2, 4}) {
    const std::string href = changes[i]["href"];
    EXPECT_TRUE(href.ends_with("/page/" + pancakes)) << href;
  }
  EXPECT_EQ(changes[0]["meta"], "in Recipes by Ada") << v;
  EXPECT_FALSE(v["header_leak"].get<bool>()) << v;
  EXPECT_EQ(v["footer"],
            "Korvalent Wiki — Decentralized knowledge, no central servers. Content decays "
            "naturally without engagement.");
  shot("01-home", pid);

  // A namespace's index: its pages, newest first, with their revision counts.
  ASSERT_TRUE(
      click("[...d.querySelectorAll('.wiki-namespace-card')].find((a) => "
            "a.textContent.startsWith('Recipes'))"));
  ASSERT_TRUE(wait_wiki(
      [](const Json& j) { return j["heading"] == "Namespace: Recipes" && j["rows"].size() == 2; },
      v))
      << v;
  EXPECT_TRUE(v["path"].get<std::string>().starts_with("/ns/sp1")) << v;
  EXPECT_EQ(v["rows"][0][0], "Bread");
  EXPECT_EQ(v["rows"][1][0], "Pancakes");
  EXPECT_EQ(v["rows"][1][1], "Ada");
  // Two revisions; the comment is no revision.
  EXPECT_EQ(v["rows"][1][3], "2");
  EXPECT_EQ(v["foot"], "2 pages in this namespace");
  shot("02-namespace", pid);

  // The page: the newest revision rendered, opening with its own text, not
  // with the title again and not with the revision header.
  ASSERT_TRUE(
      click("[...d.querySelectorAll('.wiki-page-table a')].find((a) => "
            "a.textContent === 'Pancakes')"));
  ASSERT_TRUE(wait_wiki(
      [](const Json& j) { return j["heading"] == "Pancakes" && !j["content"].is_null(); }, v))
      << v;
  const std::string page_path = v["path"];
  EXPECT_EQ(page_path,
            "/ns/" + page_path.substr(4, page_path.find('/', 4) - 4) + "/page/" + pancakes);
  EXPECT_EQ(v["firstText"], "Ingredients") << v;
  const std::string html = v["content"];
  EXPECT_NE(html.find("<li>2 eggs</li>"), std::string::npos) << html;
  EXPECT_NE(html.find("<code>10 min</code>"), std::string::npos) << html;
  EXPECT_NE(html.find("<blockquote>"), std::string::npos) << html;
  EXPECT_EQ(html.find("wiki-revision"), std::string::npos) << html;
  EXPECT_FALSE(v["header_leak"].get<bool>()) << v;
  shot("03-page", pid);

  // A reload of the frame on the page's route shows that page again.
  auto marked =
      shell_->client().eval(in_frame("w.__beforeReload = true; w.location.reload(); return true;"));
  ASSERT_TRUE(marked && *marked == true) << (marked ? marked->dump() : marked.error());
  ASSERT_TRUE(eventually(
      [&] {
        auto r = shell_->client().eval(in_frame("return w.__beforeReload === undefined;"));
        return r && *r == true;
      },
      60s))
      << "the frame did not reload";
  ASSERT_TRUE(wait_wiki(
      [&](const Json& j) {
        return j["path"] == page_path && j["heading"] == "Pancakes" && !j["content"].is_null();
      },
      v))
      << v;
  EXPECT_TRUE(v["header"].get<bool>()) << v;

  // The namespace without pages says so; an unknown route goes home.
  ASSERT_TRUE(
      click("[...d.querySelectorAll('.wiki-side-link')].find((a) => "
            "a.textContent.startsWith('Drafts'))"));
  ASSERT_TRUE(wait_wiki(
      [](const Json& j) {
        return j["heading"] == "Namespace: Drafts" && j["empty"].is_string() &&
               j["empty"].get<std::string>().starts_with("No pages yet");
      },
      v))
      << v;
  shot("04-empty-namespace", pid);
  ASSERT_TRUE(shell_->client().eval(
      in_frame("w.history.pushState({}, '', '/client/no/such/route'); "
               "w.dispatchEvent(new w.PopStateEvent('popstate')); return true;")));
  ASSERT_TRUE(wait_wiki(
      [](const Json& j) { return j["path"] == "/" && j["heading"] == "Korvalent Wiki"; }, v))
      << v;

  // The same views at 1280x800.
  ASSERT_NO_FATAL_FAILURE(resize(1280, 800));
  ASSERT_TRUE(wait_wiki([](const Json& j) { return j["changes"].size() == 6; }, v)) << v;
  shot("05-home-1280", pid);
  ASSERT_TRUE(click("d.querySelector('.wiki-change-title')"));
  ASSERT_TRUE(wait_wiki(
      [](const Json& j) { return j["heading"] == "Pancakes" && !j["content"].is_null(); }, v))
      << v;
  shot("06-page-1280", pid);
}

// A page written, edited twice, compared, discussed, linked to a page that
// does not exist yet (which is then written from the link), found through
// the wiki's search and kept alive, each step shown.
TEST_F(WikiXvfb, APageThroughItsWholeLife) {
  ASSERT_NO_FATAL_FAILURE(open(E2E_WIKI_TEST));
  const int pid = shell_->process().pid();
  const auto mined = 180s;  // a few hundred evaluations in the workers, under load

  // A new page in "Recipes", from its index.
  ASSERT_TRUE(
      until("return heading() === 'Korvalent Wiki' && "
            "d.querySelectorAll('.wiki-namespace-card').length === 3;"))
      << shell_->stderr_text() << node_->output();
  ASSERT_TRUE(
      press("[...d.querySelectorAll('.wiki-namespace-card')].find((a) => "
            "a.textContent.startsWith('Recipes'))"));
  ASSERT_TRUE(until("return heading() === 'Namespace: Recipes' && !!link('+ New Page');"));
  ASSERT_TRUE(press("link('+ New Page')"));
  ASSERT_TRUE(until("return heading() === 'Create New Page' && !!d.querySelector('textarea');"));
  ASSERT_EQ(run(R"(
    setField(d.querySelector('input[aria-label=Title]'), 'Waffles');
    setField(d.querySelector('textarea'), '## Batter\n\nMix 250 g flour, 2 eggs and 400 ml milk.\n\nServe with [[Maple Syrup]].');
    return true;)"),
            Json(true));
  // The preview renders as it is typed, the link to the missing page in its own style.
  ASSERT_TRUE(
      until("const p = d.querySelector('.wiki-editor-preview'); "
            "return !!p && !!p.querySelector('h2') && !!p.querySelector('a.wiki-link-missing');"));
  shot("07-new-page", pid);

  ASSERT_TRUE(press("button('Create Page')"));
  ASSERT_TRUE(
      until("return heading() === 'Waffles' && /\\/page\\/sha256:/.test(route()) && "
            "!!d.querySelector('.wiki-content h2');",
            mined))
      << run("return main();") << shell_->stderr_text();
  const std::string page_route = run("return route();").get<std::string>();
  EXPECT_EQ(
      run("return d.querySelector('.wiki-content a.wiki-link-missing')?.textContent ?? null;"),
      "Maple Syrup");
  shot("09-page-created", pid);

  // Two edits, each with its summary, each shown on the page once saved.
  const std::vector<std::tuple<std::string, std::string, std::string>> edits = {
      {"Rest the batter",
       "## Batter\n\nMix 250 g flour, 2 eggs and 400 ml milk.\n\nRest the batter for 10 "
       "minutes.\n\nServe with [[Maple Syrup]].",
       "Rest the batter for 10 minutes."},
      {"More eggs",
       "## Batter\n\nMix 250 g flour, 3 eggs and 400 ml milk.\n\nRest the batter for 10 "
       "minutes.\n\nServe with [[Maple Syrup]].",
       "3 eggs"},
  };
  // The history orders revisions by their second, and the test build mines
  // within one: each edit is signed in a second of its own.
  const auto next_second = [] {
    std::this_thread::sleep_until(
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) +
        std::chrono::seconds(1));
  };
  int edit_number = 0;
  for (const auto& [summary, text, shown] : edits) {
    ++edit_number;
    next_second();
    ASSERT_TRUE(press("link('Edit')"));
    ASSERT_TRUE(
        until("return heading() === 'Editing: Waffles' && "
              "d.querySelector('textarea').value.includes('Serve with');"));
    ASSERT_EQ(run("setField(d.querySelector('textarea'), " + Json(text).dump() +
                  "); setField(d.querySelector('input[placeholder=\"Briefly describe your "
                  "changes\"]'), " +
                  Json(summary).dump() + "); return true;"),
              Json(true));
    if (edit_number == 1) {
      ASSERT_TRUE(
          until("return d.querySelector('.wiki-editor-preview').textContent.includes('Rest the "
                "batter');"));
      shot("10-editing", pid);
    }
    ASSERT_TRUE(press("button('Save Changes')"));
    ASSERT_TRUE(until("return route() === " + Json(page_route).dump() +
                          " && d.querySelector('.wiki-content')?.textContent.includes(" +
                          Json(shown).dump() + ");",
                      mined))
        << run("return main();");
  }
  ASSERT_TRUE(until("return main().includes('2 revisions');")) << run("return main();");
  shot("11-page-edited", pid);

  // The history: the first version and both edits, newest first, by name;
  // the first version compared with the newest.
  ASSERT_TRUE(press("link('History')"));
  ASSERT_TRUE(until("return d.querySelectorAll('.wiki-history-row').length === 3;"))
      << run("return main();");
  const Json rows =
      run("return [...d.querySelectorAll('.wiki-history-row')].map((r) => "
          "r.innerText.replace(/\\s+/g, ' ').trim());");
  ASSERT_EQ(rows.size(), 3u) << rows;
  EXPECT_NE(rows[0].get<std::string>().find("More eggs"), std::string::npos) << rows;
  EXPECT_NE(rows[1].get<std::string>().find("Rest the batter"), std::string::npos) << rows;
  EXPECT_NE(rows[2].get<std::string>().find("Original page created"), std::string::npos) << rows;
  EXPECT_EQ(
      run("return d.querySelector('.wiki-breadcrumbs').innerText.replace(/\\s+/g, ' ').trim();"),
      "Home › Recipes › Waffles › History");
  shot("12-history", pid);
  ASSERT_NO_FATAL_FAILURE(compare(2, 0));
  ASSERT_TRUE(until("return !!d.querySelector('.wiki-diff');")) << run("return main();");
  const Json diff = run(R"(return {
      counts: d.querySelector('.wiki-diff-counts').textContent.trim(),
      removed: [...d.querySelectorAll('tr.wiki-diff-removed .wiki-diff-text')].map((t) => t.textContent),
      added: [...d.querySelectorAll('tr.wiki-diff-added .wiki-diff-text')].map((t) => t.textContent)};)");
  EXPECT_EQ(diff["counts"], "+3 -1") << diff;
  EXPECT_EQ(diff["removed"], Json::array({"- Mix 250 g flour, 2 eggs and 400 ml milk."})) << diff;
  EXPECT_EQ(diff["added"], Json::array({"+ Mix 250 g flour, 3 eggs and 400 ml milk.", "+ ",
                                        "+ Rest the batter for 10 minutes."}))
      << diff;
  shot("13-diff", pid);

  // The discussion: empty, then the comment posted and listed.
  ASSERT_TRUE(press("link('Discuss')"));
  ASSERT_TRUE(
      until("return heading() === 'Discussion: Waffles' && main().includes('No discussion yet');"))
      << run("return main();");
  ASSERT_EQ(run("setField(d.querySelector('textarea[aria-label=Comment]'), 'Could we add a "
                "gluten-free version?'); return true;"),
            Json(true));
  ASSERT_TRUE(press("button('Post Comment')"));
  ASSERT_TRUE(
      until("return d.querySelectorAll('.wiki-comment').length === 1 && main().includes('1 comment "
            "on this page');",
            mined))
      << run("return main();");
  EXPECT_NE(run("return d.querySelector('.wiki-comment').innerText;")
                .get<std::string>()
                .find("Could we add a gluten-free version?"),
            std::string::npos);
  shot("14-discussion", pid);

  // The link to the missing page: the resolver finds nothing and offers to
  // write it in the namespace the link was followed from, titled by the link's own text.
  ASSERT_TRUE(press("link('Read')"));
  ASSERT_TRUE(until("return !!d.querySelector('.wiki-content a.wiki-link-missing');"));
  ASSERT_TRUE(press("d.querySelector('.wiki-content a.wiki-link-missing')"));
  ASSERT_TRUE(
      until("return route() === '/wiki/maple-syrup' && heading() === 'No page called “maple-syrup” "
            "yet' && "
            "!!link('Create “Maple Syrup” in Recipes');"))
      << run("return main();");
  shot("15-missing-page", pid);
  ASSERT_TRUE(press("link('Create “Maple Syrup” in Recipes')"));
  ASSERT_TRUE(
      until("return heading() === 'Create New Page' && "
            "d.querySelector('input[aria-label=Title]').value === 'Maple Syrup';"));
  ASSERT_EQ(run("setField(d.querySelector('textarea'), 'Warm it before serving.'); return true;"),
            Json(true));
  ASSERT_TRUE(press("button('Create Page')"));
  ASSERT_TRUE(
      until("return heading() === 'Maple Syrup' && !!d.querySelector('.wiki-content');", mined))
      << run("return main();");
  shot("16-linked-page-created", pid);

  // The wiki's search finds the first page by a word its edits added; its
  // link now leads to the page just written.
  ASSERT_TRUE(press("d.querySelector('.wiki-nav a[href$=\"/search\"]')"));
  ASSERT_TRUE(until(
      "return heading() === 'Search' && !!d.querySelector('input[aria-label=\"Search query\"]');"));
  ASSERT_EQ(run("setField(d.querySelector('input[aria-label=\"Search query\"]'), 'minutes'); "
                "return true;"),
            Json(true));
  ASSERT_TRUE(
      until("return d.querySelector('input[aria-label=\"Search query\"]').value === 'minutes';"))
      << run("return d.querySelector('input[aria-label=\"Search query\"]').value;");
  ASSERT_TRUE(press("d.querySelector('.wiki-search-form button[type=submit]')"));
  // Both revisions match, not the first version: one result, its text without a revision header.
  ASSERT_TRUE(
      until("return heading() === 'Search' && !!link('Waffles') && main().includes('1 result for "
            "“minutes”');"))
      << run("return main();");
  const Json snippet = run("return d.querySelector('.wiki-search-snippet').textContent;");
  EXPECT_EQ(snippet.get<std::string>().find("wiki-revision"), std::string::npos) << snippet;
  const std::string meta = run("return d.querySelector('.wiki-search-result "
                               ".wiki-page-meta').innerText.replace(/\\s+/g, ' ').trim();")
                               .get<std::string>();
  EXPECT_TRUE(meta.starts_with("Recipes Last edited: ") && meta.ends_with(" by Ada")) << meta;
  shot("17-search", pid);
  ASSERT_TRUE(press("link('Waffles')"));
  ASSERT_TRUE(until("return route() === " + Json(page_route).dump() +
                    " && !!d.querySelector('.wiki-content a.wiki-link:not(.wiki-link-missing)');"))
      << run("return main();");

  // Keep alive, with its answer beside the button.
  ASSERT_TRUE(press("button('♥ Keep alive')"));
  ASSERT_TRUE(until(
      "return d.querySelector('.wiki-action-message')?.textContent === 'Kept alive! Decay reset.';",
      mined))
      << run("return main();") << shell_->stderr_text();
  shot("18-kept-alive", pid);

  // The page and the diff at 1280x800.
  ASSERT_NO_FATAL_FAILURE(resize(1280, 800));
  shot("19-page-1280", pid);
  ASSERT_TRUE(press("link('History')"));
  ASSERT_TRUE(until("return d.querySelectorAll('.wiki-history-row').length === 3;"));
  ASSERT_NO_FATAL_FAILURE(compare(2, 0));
  ASSERT_TRUE(until("return !!d.querySelector('.wiki-diff');"));
  shot("20-diff-1280", pid);
}

const devnode::testing::TestKey& grace() {
  static const auto key = devnode::testing::TestKey::from_byte(0x47);
  return key;
}

// The fixture with Grace, a second identity whose key the test holds (so
// that it can save a revision as her own client would), and a comment with
// a link to a wiki route and a web link on "Pancakes" (comments are
// markdown alone, without wiki links).
Json fixture_with_grace(int64_t now) {
  Json f = fixture(now);
  f["profiles"].push_back({{"user", grace().pk_hex()}, {"display_name", "Grace"}});
  f["sponsorships"] = Json::array({{{"key", grace().pk_hex()}, {"sponsor", "node"}}});
  f["replies"].push_back({{"ref", "links"},
                          {"parent", "pancakes"},
                          {"author", grace().pk_hex()},
                          {"body",
                           "Try it with [our bread](/wiki/bread), or see [the vegan "
                           "forum](https://example.org/vegan)."},
                          {"created_at", now - 600}});
  return f;
}

// Links in a comment and in the editor's preview keep the user in the wiki
// (wiki links as routes, web links handed to the desktop) and the editor's
// text survives them; a revision Grace saves while the editor is open is
// said before "Save Changes" replaces it. Each view at 1000x680 and 1280x800.
TEST_F(WikiXvfb, LinksKeepTheWikiAndAnotherEditorsRevisionIsSaidBeforeSaving) {
  ASSERT_NO_FATAL_FAILURE(
      open(E2E_WIKI_TEST, fixture_with_grace(static_cast<int64_t>(std::time(nullptr)))));
  const std::string pancakes = refs_.at("pancakes");
  const auto mined = 180s;
  const std::string in_client =
      "w.location.pathname.startsWith('/client') && !!d.querySelector('header .wiki-title')";

  ASSERT_TRUE(
      until("return heading() === 'Korvalent Wiki' && "
            "d.querySelectorAll('.wiki-namespace-card').length === 3;"))
      << shell_->stderr_text() << node_->output();
  ASSERT_TRUE(
      press("[...d.querySelectorAll('.wiki-namespace-card')].find((a) => "
            "a.textContent.startsWith('Recipes'))"));
  ASSERT_TRUE(press(
      "[...d.querySelectorAll('.wiki-page-table a')].find((a) => a.textContent === 'Pancakes')"));
  ASSERT_TRUE(until("return heading() === 'Pancakes' && !!d.querySelector('.wiki-content');"))
      << run("return main();");
  const std::string page_route = run("return route();").get<std::string>();
  ASSERT_TRUE(page_route.ends_with("/page/" + pancakes)) << page_route;

  // The discussion: the web link in Grace's comment goes to the desktop's
  // browser and the discussion stays; its wiki link opens the page.
  ASSERT_TRUE(press("link('Discuss')"));
  ASSERT_TRUE(
      until("return heading() === 'Discussion: Pancakes' && "
            "d.querySelectorAll('.wiki-comment').length === 2;"))
      << run("return main();");
  ASSERT_TRUE(press("d.querySelector('.wiki-comment a[href=\"https://example.org/vegan\"]')"));
  ASSERT_TRUE(eventually([&] { return !opened().empty(); }, 30s)) << shell_->stderr_text();
  EXPECT_EQ(opened(), "https://example.org/vegan\n");
  EXPECT_TRUE(until("return route() === " + Json(page_route + "/discuss").dump() + " && " +
                    in_client + ";"))
      << run("return w.location.href;");
  ASSERT_NO_FATAL_FAILURE(shots("01-discussion"));
  ASSERT_TRUE(press("d.querySelector('.wiki-comment a[href=\"/wiki/bread\"]')"));
  ASSERT_TRUE(until("return heading() === 'Bread' && !!d.querySelector('.wiki-content') && " +
                    in_client + ";"))
      << run("return [w.location.href, main()];");

  // The editor: the same two links in its preview.
  const std::string typed = "My text, see [[Bread]] and [the web](https://example.org/x).";
  ASSERT_NO_FATAL_FAILURE(go(page_route + "/edit"));
  ASSERT_TRUE(
      until("return heading() === 'Editing: Pancakes' && "
            "d.querySelector('textarea').value.includes('Whisk until smooth');"))
      << run("return main();");
  ASSERT_EQ(run("setField(d.querySelector('textarea'), " + Json(typed).dump() +
                "); setField(d.querySelector('input[placeholder=\"Briefly describe your "
                "changes\"]'), 'Mine'); return true;"),
            Json(true));
  ASSERT_TRUE(press("d.querySelector('.wiki-editor-preview a[href=\"https://example.org/x\"]')"));
  ASSERT_TRUE(eventually(
      [&] { return opened() == "https://example.org/vegan\nhttps://example.org/x\n"; }, 30s))
      << opened();
  EXPECT_TRUE(until("return route() === " + Json(page_route + "/edit").dump() + " && " + in_client +
                    " && d.querySelector('textarea').value === " + Json(typed).dump() + ";"))
      << run("return [w.location.href, main()];");
  ASSERT_TRUE(press("d.querySelector('.wiki-editor-preview a.wiki-link')"));
  ASSERT_TRUE(until("return heading() === 'Bread' && " + in_client + ";"))
      << run("return [w.location.href, main()];");
  ASSERT_NO_FATAL_FAILURE(go(page_route + "/edit"));
  ASSERT_TRUE(
      until("return heading() === 'Editing: Pancakes' && d.querySelector('textarea').value === " +
            Json(typed).dump() + " && main().includes('Your unsaved changes were kept.');"))
      << run("return [d.querySelector('textarea')?.value, main()];");

  // The text area fills its half of the split as the preview does, not one
  // line of it.
  EXPECT_EQ(run("const t = d.querySelector('.wiki-editor-text').getBoundingClientRect(), "
                "p = d.querySelector('.wiki-editor-preview').getBoundingClientRect(); "
                "return Math.abs(t.height - p.height) < 2 && t.height >= 200;"),
            Json(true))
      << run("return [d.querySelector('.wiki-editor-text').getBoundingClientRect().height, "
             "d.querySelector('.wiki-editor-preview').getBoundingClientRect().height];");

  // Grace saves a revision of her own while this editor is open: "Save
  // Changes" says so and sends nothing; "Save anyway" then saves over it,
  // and the page shows the saved text at once.
  const Json theirs = call(
      "submit_reply",
      devnode::testing::reply_params(grace(), pancakes, revision("Grace's edit", "Grace's text."),
                                     static_cast<uint64_t>(devnode::testing::unix_now())));
  ASSERT_FALSE(theirs.contains("error")) << theirs;
  const auto reply_count = [&] {
    return call("get_replies", {{"content_id", pancakes}, {"limit", 50}})["total_count"];
  };
  const Json before = reply_count();
  ASSERT_TRUE(press("button('Save Changes')"));
  ASSERT_TRUE(
      until("return main().includes('This page was changed while you were editing: a newer "
            "revision by Grace');"))
      << run("return main();");
  EXPECT_EQ(run("return d.querySelector('textarea').value;"), Json(typed));
  EXPECT_EQ(run("return main().includes('Mining proof-of-work');"), Json(false));
  ASSERT_NO_FATAL_FAILURE(shots("02-editor-newer-revision"));
  EXPECT_EQ(reply_count(), before);
  // Every text the page shows once the save has brought the user back to it:
  // the saved one at once, never an older one first.
  ASSERT_EQ(run("w.__shown = []; const page = " + Json("/client" + page_route).dump() +
                "; const look = () => { const c = d.querySelector('.wiki-content'); "
                "if (w.location.pathname === page && c && w.__shown.at(-1) !== c.textContent) "
                "w.__shown.push(c.textContent); }; "
                "new w.MutationObserver(look).observe(d.body, {subtree: true, childList: true, "
                "characterData: true}); return true;"),
            Json(true));
  ASSERT_TRUE(press("button('Save anyway')"));
  ASSERT_TRUE(until("return route() === " + Json(page_route).dump() +
                        " && !!d.querySelector('.wiki-content')?.textContent.includes('My text');",
                    mined))
      << run("return main();") << shell_->stderr_text();
  const Json shown = run("return w.__shown;");
  ASSERT_FALSE(shown.empty()) << shown;
  for (const auto& text : shown)
    EXPECT_NE(text.get<std::string>().find("My text"), std::string::npos) << shown;

  // The history: the first version, both fixture edits, Grace's and this one.
  ASSERT_TRUE(press("link('History')"));
  ASSERT_TRUE(until("return d.querySelectorAll('.wiki-history-row').length === 5;"))
      << run("return main();");
  const Json rows =
      run("return [...d.querySelectorAll('.wiki-history-row')].map((r) => "
          "r.innerText.replace(/\\s+/g, ' ').trim());");
  EXPECT_NE(rows[0].get<std::string>().find("Mine"), std::string::npos) << rows;
  EXPECT_NE(rows[1].get<std::string>().find("Grace's edit"), std::string::npos) << rows;
  EXPECT_NE(rows[1].get<std::string>().find("Grace"), std::string::npos) << rows;
  ASSERT_NO_FATAL_FAILURE(shots("03-history"));
  ASSERT_NO_FATAL_FAILURE(compare(2, 0));
  ASSERT_TRUE(until("return !!d.querySelector('.wiki-diff');")) << run("return main();");
  ASSERT_NO_FATAL_FAILURE(shots("04-diff"));

  // The search, found by a word of a page.
  ASSERT_NO_FATAL_FAILURE(go("/search"));
  ASSERT_TRUE(until(
      "return heading() === 'Search' && !!d.querySelector('input[aria-label=\"Search query\"]');"));
  ASSERT_EQ(
      run("setField(d.querySelector('input[aria-label=\"Search query\"]'), 'flour'); return true;"),
      Json(true));
  ASSERT_TRUE(press("d.querySelector('.wiki-search-form button[type=submit]')"));
  ASSERT_TRUE(
      until("return heading() === 'Search' && !!link('Bread') && main().includes('for “flour”');"))
      << run("return main();");
  ASSERT_NO_FATAL_FAILURE(shots("05-search"));
}

// Beside the wiki, a forum space whose thread shares the word "flour" with
// the wiki's pages.
Json fixture_with_forum(int64_t now) {
  Json f = fixture(now);
  f["spaces"].push_back({{"name", "Bakery"}});
  f["posts"].push_back({{"ref", "forum-thread"},
                        {"space", "Bakery"},
                        {"author", "node"},
                        {"title", "Which flour to buy"},
                        {"body", "Rye or spelt flour?"},
                        {"created_at", now - 120}});
  return f;
}

// "Save Changes" pressed twice before the view redraws makes one save (its
// two re-reads of the revisions) and one revision; the wiki's search leaves out the thread
// of a forum space the user hid, which the namespace list no longer names.
TEST_F(WikiXvfb, OneSavePerPressAndOnlyWikiPagesAmongTheResults) {
  ASSERT_NO_FATAL_FAILURE(
      open(E2E_WIKI_TEST, fixture_with_forum(static_cast<int64_t>(std::time(nullptr)))));
  const std::string pancakes = refs_.at("pancakes");
  const std::string forum_thread = refs_.at("forum-thread");
  const auto mined = 180s;

  // The user hides the forum space; the node still finds its thread.
  const Json me = call("get_identity_info", Json::object());
  ASSERT_TRUE(me.contains("public_key")) << me;
  std::string bakery;
  const Json spaces = call("list_spaces", {{"limit", 50}, {"offset", 0}});
  for (const auto& s : spaces.value("spaces", Json::array()))
    if (s.contains("name") && s["name"] == "Bakery") bakery = s["space_id"];
  ASSERT_FALSE(bakery.empty()) << spaces;
  const Json hidden = call("hide_space", {{"space_id", bakery}, {"user", me["public_key"]}});
  ASSERT_FALSE(hidden.contains("error")) << hidden;
  const Json found = call("search", {{"query", "flour"}, {"types", Json::array({"thread"})}, {"limit", 50}});
  ASSERT_NE(found.dump().find(forum_thread.substr(7)), std::string::npos) << found;

  ASSERT_TRUE(until("return heading() === 'Korvalent Wiki';"))
      << shell_->stderr_text() << node_->output();
  ASSERT_NO_FATAL_FAILURE(go("/search?q=flour"));
  ASSERT_TRUE(until("return !!link('Bread') && !!link('Pancakes') && main().includes('for “flour”');"))
      << run("return main();");
  EXPECT_EQ(run("return main().includes('Which flour to buy') || "
                "[...d.querySelectorAll('main a')].some((a) => a.getAttribute('href').includes(" +
                Json(forum_thread.substr(7)).dump() + "));"),
            Json(false))
      << run("return main();");
  ASSERT_NO_FATAL_FAILURE(shots("01-search-without-forum"));

  // Every re-read of the page's revisions the editor asks for is counted.
  const std::string page_route = run("return link('Pancakes').getAttribute('href');");
  ASSERT_TRUE(page_route.ends_with("/page/" + pancakes)) << page_route;
  ASSERT_NO_FATAL_FAILURE(go(page_route.substr(page_route.find("/ns/")) + "/edit"));
  ASSERT_TRUE(
      until("return heading() === 'Editing: Pancakes' && "
            "d.querySelector('textarea').value.includes('Whisk until smooth');"))
      << run("return main();");
  ASSERT_EQ(run("w.__rereads = 0; const send = w.fetch; w.fetch = (url, init) => { "
                "if (w.location.pathname.endsWith('/edit') && typeof init?.body === 'string' && "
                "init.body.includes('\"get_replies\"')) w.__rereads += 1; "
                "return send.call(w, url, init); }; "
                "setField(d.querySelector('textarea'), 'Pressed twice.'); return true;"),
            Json(true));
  const auto reply_count = [&] {
    return call("get_replies", {{"content_id", pancakes}, {"limit", 50}})["total_count"];
  };
  const Json before = reply_count();
  ASSERT_TRUE(until("const b = button('Save Changes'); if (!b || b.disabled) return false; "
                    "b.click(); b.click(); return true;"));
  ASSERT_TRUE(until("return !!d.querySelector('.wiki-content')?.textContent.includes('Pressed "
                    "twice.') && !w.location.pathname.endsWith('/edit');",
                    mined))
      << run("return main();") << shell_->stderr_text();
  // One save reads them twice: before its mining and again before sending.
  EXPECT_EQ(run("return w.__rereads;"), Json(2));
  EXPECT_EQ(reply_count(), before.get<int>() + 1);
  ASSERT_NO_FATAL_FAILURE(shots("02-saved-once"));
}

// A namespace where one page has more comments than the node's newest 200
// items and another page is older than all of them; beside them a 60 KB
// page of "[[" that any identity could post.
Json large_namespace(int64_t now) {
  Json f = fixture(now);
  f["spaces"].push_back({{"name", "@wiki:Archive"}});
  const std::vector<std::tuple<std::string, std::string, std::string, int64_t>> pages = {
      {"old", "Old page", "Still here after all this time.", now - 30 * 86400},
      {"links", "Links", "See [[Old page]] and [[Busy page]].", now - 20 * 86400},
      {"brackets", "Brackets", std::string(60 * 1024, '['), now - 10 * 86400},
      {"busy", "Busy page", "Everyone talks about this one.", now - 5 * 86400},
  };
  for (const auto& [ref, title, body, at] : pages) {
    f["posts"].push_back({{"ref", ref},
                          {"space", "@wiki:Archive"},
                          {"author", "node"},
                          {"title", title},
                          {"body", body},
                          {"created_at", at}});
  }
  for (int n = 0; n < 250; ++n) {
    f["replies"].push_back({{"parent", "busy"},
                            {"author", "node"},
                            {"body", "Comment " + std::to_string(n)},
                            {"created_at", now - 4 * 86400 + n * 60}});
  }
  return f;
}

TEST_F(WikiXvfb, EveryPageOfABusyNamespaceIsListedAndAPageOfBracketsOpensAsAnyOther) {
  ASSERT_NO_FATAL_FAILURE(
      open(E2E_WIKI, large_namespace(static_cast<int64_t>(std::time(nullptr)))));
  const int pid = shell_->process().pid();
  ASSERT_TRUE(
      until("return heading() === 'Korvalent Wiki' && "
            "d.querySelectorAll('.wiki-namespace-card').length === 4;"))
      << run("return main();") << shell_->stderr_text() << node_->output();
  ASSERT_TRUE(
      press("[...d.querySelectorAll('.wiki-namespace-card')].find((a) => "
            "a.textContent.startsWith('Archive'))"));
  ASSERT_TRUE(
      until("return heading() === 'Namespace: Archive' && d.querySelectorAll('.wiki-page-table "
            "tbody tr').length === 4;"))
      << run("return main();");
  const Json names =
      run("return [...d.querySelectorAll('.wiki-page-table tbody tr')].map((tr) => "
          "tr.children[0].textContent.trim());");
  EXPECT_EQ(names, Json::array({"Busy page", "Brackets", "Links", "Old page"})) << names;
  EXPECT_EQ(run("return d.querySelector('.wiki-table-foot').textContent.trim();"),
            "4 pages in this namespace");
  EXPECT_EQ(run("return main().includes('No pages yet');"), Json(false));
  const std::string ns_route = run("return route();").get<std::string>();
  shot("01-archive", pid);

  // The title index knows the old page: its link is no missing one.
  ASSERT_NO_FATAL_FAILURE(go(ns_route + "/page/" + refs_.at("links")));
  ASSERT_TRUE(
      until("const a = [...d.querySelectorAll('.wiki-content a.wiki-link')]; "
            "return a.length === 2 && a.every((e) => !e.classList.contains('wiki-link-missing'));"))
      << run("return d.querySelector('.wiki-content')?.innerHTML ?? main();");

  // From a route of the wiki to the page's text drawn: a normal page, then
  // the 60 KB page of "[[" (its text stays literal), timed in the frame.
  const auto opening = [&](const std::string& ref, const std::string& ready) {
    return run("const t0 = w.performance.now(); w.history.pushState({}, '', '/client' + " +
               Json(ns_route + "/page/" + refs_.at(ref)).dump() +
               "); w.dispatchEvent(new w.PopStateEvent('popstate')); "
               "for (;;) { const c = d.querySelector('.wiki-content'); if (c && " +
               ready +
               ") break; if (w.performance.now() - t0 > 50000) return null; "
               "await new Promise((r) => w.setTimeout(r, 5)); } return w.performance.now() - t0;");
  };
  const Json normal = opening("old", "c.textContent.includes('Still here')");
  ASSERT_TRUE(normal.is_number()) << run("return main();");
  const Json large = opening("brackets", "c.textContent.length >= 60 * 1024");
  ASSERT_TRUE(large.is_number()) << run("return main();");
  EXPECT_EQ(
      run("return d.querySelector('.wiki-content').textContent.trim() === '['.repeat(60 * 1024);"),
      Json(true));
  EXPECT_EQ(run("return d.querySelectorAll('.wiki-content a').length;"), Json(0));
  RecordProperty("normal_page_ms", std::to_string(normal.get<double>()));
  RecordProperty("brackets_page_ms", std::to_string(large.get<double>()));
  std::cout << "opened: normal page " << normal.get<double>() << " ms, 60 KB of \"[[\" "
            << large.get<double>() << " ms\n";
  ASSERT_TRUE(painted(shell_->client()));
  shot("02-brackets", pid);
}

}  // namespace
}  // namespace e2e
