// The wiki in the real framelet-wiki under Xvfb, started as the host starts
// it (--app-id wiki --data-dir <network folder>) beside a stand-in seeded
// with wiki namespaces, pages, revisions and a comment. Screenshots go to
// forum-shots/wiki-<test>/ beside the forum's, at the default window and at
// 1280x800.
#include <ctime>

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
      {"posts",
       Json::array({
           {{"ref", "pancakes"}, {"space", "@wiki:Recipes"}, {"author", "node"},
            {"title", "Pancakes"}, {"body", first}, {"created_at", now - 7200}},
           {{"ref", "bread"}, {"space", "@wiki:Recipes"}, {"author", "node"},
            {"title", "Bread"}, {"body", "Flour, water, salt, time."},
            {"created_at", now - 5400}},
           {{"ref", "start"}, {"space", "@wiki:Help"}, {"author", "node"},
            {"title", "Getting Started"}, {"body", "Every page is a post."},
            {"created_at", now - 3 * 86400}},
           {{"ref", "chat"}, {"space", "General"}, {"author", "node"},
            {"title", "Not a wiki page"}, {"body", "Social talk."}, {"created_at", now - 60}},
       })},
      {"replies",
       Json::array({
           {{"ref", "rev1"}, {"parent", "pancakes"}, {"author", "node"},
            {"body", revision("Add eggs", "Mix flour, eggs and milk.")},
            {"created_at", now - 3600}},
           {{"ref", "rev2"}, {"parent", "pancakes"}, {"author", "node"},
            {"body", revision("List the ingredients", current)}, {"created_at", now - 1800}},
           {{"ref", "comment"}, {"parent", "pancakes"}, {"author", "node"},
            {"body", "Could we add a vegan version?"}, {"created_at", now - 900}},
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
    std::error_code ec;
    fs::remove(shots_, ec);
    shots_ = shots_.parent_path() / ("wiki-" + shots_.filename().string());
    fs::remove_all(shots_, ec);
    fs::create_directories(shots_);
  }

  void open() {
    const fs::path file = root_.path() / "fixture.json";
    write_file(file, fixture(static_cast<int64_t>(std::time(nullptr))).dump(2));
    auto started_node = Node::start(qn_program(E2E_QN), {"--seed-fixture", file.string()});
    ASSERT_TRUE(started_node) << started_node.error();
    node_ = std::move(*started_node);
    refs_ = node_->fixture_refs();
    auto started = launch_app(E2E_WIKI, "wiki", node_->network_dir(), root_ / "config");
    ASSERT_TRUE(started) << started.error();
    shell_ = std::move(*started);
    ASSERT_TRUE(shell_->client().wait_loaded()) << shell_->stderr_text();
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
  EXPECT_EQ(cards, (std::vector<std::string>{"Drafts0 pages", "Help1 page", "Recipes2 pages"})) << v;
  const Json& changes = v["changes"];
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Pancakes", "Comment"}, {"Pancakes", "Edited"}, {"Pancakes", "Edited"},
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

  // A namespace's index: its pages, newest first, with their reply counts.
  ASSERT_TRUE(click("[...d.querySelectorAll('.wiki-namespace-card')].find((a) => "
                    "a.textContent.startsWith('Recipes'))"));
  ASSERT_TRUE(wait_wiki(
      [](const Json& j) { return j["heading"] == "Namespace: Recipes" && j["rows"].size() == 2; }, v))
      << v;
  EXPECT_TRUE(v["path"].get<std::string>().starts_with("/ns/sp1")) << v;
  EXPECT_EQ(v["rows"][0][0], "Bread");
  EXPECT_EQ(v["rows"][1][0], "Pancakes");
  EXPECT_EQ(v["rows"][1][1], "Ada");
  EXPECT_EQ(v["rows"][1][3], "3");
  EXPECT_EQ(v["foot"], "2 pages in this namespace");
  shot("02-namespace", pid);

  // The page: the newest revision rendered, opening with its own text, not
  // with the title again and not with the revision header.
  ASSERT_TRUE(click("[...d.querySelectorAll('.wiki-page-table a')].find((a) => "
                    "a.textContent === 'Pancakes')"));
  ASSERT_TRUE(wait_wiki(
      [](const Json& j) { return j["heading"] == "Pancakes" && !j["content"].is_null(); }, v))
      << v;
  const std::string page_path = v["path"];
  EXPECT_EQ(page_path, "/ns/" + page_path.substr(4, page_path.find('/', 4) - 4) + "/page/" + pancakes);
  EXPECT_EQ(v["firstText"], "Ingredients") << v;
  const std::string html = v["content"];
  EXPECT_NE(html.find("<li>2 eggs</li>"), std::string::npos) << html;
  EXPECT_NE(html.find("<code>10 min</code>"), std::string::npos) << html;
  EXPECT_NE(html.find("<blockquote>"), std::string::npos) << html;
  EXPECT_EQ(html.find("wiki-revision"), std::string::npos) << html;
  EXPECT_FALSE(v["header_leak"].get<bool>()) << v;
  shot("03-page", pid);

  // A reload of the frame on the page's route shows that page again.
  auto marked = shell_->client().eval(
      in_frame("w.__beforeReload = true; w.location.reload(); return true;"));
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
  ASSERT_TRUE(click("[...d.querySelectorAll('.wiki-side-link')].find((a) => "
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

}  // namespace
}  // namespace e2e
