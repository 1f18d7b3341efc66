// The community views in the real framelet-forum under Xvfb beside a
// stand-in node that formed two communities out of one space: the lineage
// tree, the "New communities" rail, a community page with the threads that
// moved into it, the banner over those threads in the parent's list, and a
// "community formed" notice that stays dismissed across a reload.
// Screenshots go to forum-shots/<test>/.
#include <algorithm>
#include <ctime>

#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::write_file;

const char* const kAuthor = "fdee430d40bd57deeac186cd9790033d0f06f909a8806e7ce6e717ab7c7d5029";
// The named community and the one that goes by its automatic name.
const char* const kNamed = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
const char* const kUnnamed = "5e7f00aa11bb22cc33dd44ee55ff66007788990011223344556677889900aabb";

Json community_fixture() {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  Json posts = Json::array();
  const char* const titles[][2] = {
      {"rust-borrow", "Borrow checker stories from the trenches"},
      {"rust-async", "Async runtimes compared for a small web service"},
      {"garden", "What grows on a north-facing balcony?"},
      {"bread", "Rye sourdough that actually rises"},
      {"welcome", "Welcome, introduce yourself"},
  };
  int n = 0;
  for (const auto& t : titles) {
    posts.push_back({{"ref", t[0]},
                     {"space", "General"},
                     {"author", kAuthor},
                     {"title", t[1]},
                     {"body", std::string("About: ") + t[1]},
                     {"created_at", now - 86400 * 3 + 3600 * ++n}});
  }
  return {{"spaces", Json::array({{{"name", "General"}}, {{"name", "Photography"}}})},
          {"posts", posts},
          {"communities",
           Json::array({{{"id", kNamed},
                         {"space", "General"},
                         {"name", "Rustaceans"},
                         {"threads", Json::array({"rust-borrow", "rust-async"})},
                         {"formed_at", now - 3 * 3600},
                         {"formation_height", 40},
                         {"founding_member_count", 4}},
                        {{"id", kUnnamed},
                         {"space", "General"},
                         {"threads", Json::array({"garden"})},
                         {"formed_at", now - 2 * 86400},
                         {"formation_height", 12},
                         {"founding_member_count", 1}}})}};
}

// The space list's lineage parts as the page draws them.
const std::string kSpaceList = R"(
  const texts = (sel, root = d) => [...root.querySelectorAll(sel)].map((e) => e.textContent.trim());
  const rows = [...d.querySelectorAll('.spaces-tree-row')].map((r) => ({
    name: r.querySelector('.spaces-tree-name').textContent,
    badge: (r.querySelector('.spaces-badge') || {}).textContent || null,
    meta: r.querySelector('.spaces-tree-meta').textContent,
  }));
  const rail = d.querySelector('.spaces-rail');
  return {
    tree: rows,
    rail: rail ? {title: rail.querySelector('h2').textContent,
                  cards: [...rail.querySelectorAll('.spaces-rail-card')].map((c) =>
                      [...c.children].map((e) => e.textContent))} : null,
    notices: texts('.spaces-notice-body p'),
  };)";

class ForumCommunity : public ForumXvfb {};

TEST_F(ForumCommunity, ViewsShowTheLineageAndTheMovedThreads) {
  const fs::path fixture = root_.path() / "community-fixture.json";
  write_file(fixture, community_fixture().dump());
  auto node = Node::start(qn_program(E2E_QN), {"--seed-fixture", fixture.string()});
  ASSERT_TRUE(node) << node.error();
  const fs::path data_dir = (*node)->network_dir();
  auto started = start_forum(E2E_FORUM_TEST, data_dir);
  ASSERT_TRUE(started) << started.error();
  auto& shell = **started;
  auto& c = shell.client();
  ASSERT_TRUE(c.wait_loaded()) << shell.stderr_text();
  const int pid = shell.process().pid();
  const std::string unnamed = std::string("community-") + std::string(kUnnamed).substr(0, 8);

  Json v;
  ASSERT_TRUE(wait_view(
      c,
      [](const Json& j) {
        return j["path"] == "/client/spaces" && j["sync"] == "Sync status: Synced";
      },
      v))
      << v << shell.stderr_text() << (*node)->output();

  // The space list opens as the lineage tree: both spaces, General's two
  // communities under it, the newest first in the rail, and one notice each.
  auto list = [&] { return frame_eval(c, kSpaceList); };
  // The list's own children draw the tree until the node's tree is read,
  // which names a community by its own name.
  ASSERT_TRUE(frame_true(c,
                         "return d.querySelectorAll('.spaces-tree-row').length === 4 && "
                         "[...d.querySelectorAll('.spaces-tree-name')].some((e) => e.textContent === 'Rustaceans') && "
                         "d.querySelectorAll('.spaces-rail-card').length === 2 && "
                         "d.querySelectorAll('.spaces-notice').length === 2;"))
      << list() << shell.stderr_text();
  Json shown = list();
  ASSERT_EQ(shown["tree"].size(), 4u) << shown;
  EXPECT_EQ(shown["tree"][0]["name"], "General") << shown;
  EXPECT_EQ(shown["tree"][0]["badge"], nullptr) << shown;
  EXPECT_NE(shown["tree"][0]["meta"].get<std::string>().find("2 offshoots"), std::string::npos)
      << shown;
  Json children = {shown["tree"][1]["name"], shown["tree"][2]["name"]};
  EXPECT_NE(std::find(children.begin(), children.end(), "Rustaceans"), children.end()) << shown;
  EXPECT_NE(std::find(children.begin(), children.end(), unnamed), children.end()) << shown;
  for (int i : {1, 2}) {
    const std::string badge = shown["tree"][i]["badge"].get<std::string>();
    EXPECT_EQ(badge.rfind("formed ", 0), 0u) << shown;
    EXPECT_NE(badge.find(shown["tree"][i]["name"] == "Rustaceans" ? "· 4 founding" : "· 1 founding"),
              std::string::npos)
        << shown;
  }
  EXPECT_EQ(shown["tree"][3]["name"], "Photography") << shown;
  EXPECT_EQ(shown["rail"]["title"], "New communities") << shown;
  const Json& first = shown["rail"]["cards"][0];
  EXPECT_EQ(first[1], "General/Rustaceans") << shown;
  EXPECT_EQ(first[2], "from General") << shown;
  EXPECT_EQ(first[3], "4 founding members") << shown;
  EXPECT_EQ(shown["rail"]["cards"][1][1], "General/" + unnamed) << shown;
  EXPECT_EQ(shown["rail"]["cards"][1][3], "1 founding member") << shown;
  // Each notice names its community as the rail does, the named one too.
  Json notices = shown["notices"];
  std::sort(notices.begin(), notices.end());
  ASSERT_EQ(notices.size(), 2u) << shown;
  EXPECT_EQ(notices[1].get<std::string>().rfind("General/" + unnamed + " is ready — 1 founding member.", 0), 0u) << shown;
  EXPECT_EQ(notices[0].get<std::string>().rfind("General/Rustaceans is ready — 4 founding members", 0), 0u) << shown;
  shot("01-lineage-tree-rail-notices", pid);
  // The rail's cards stack badge, name, origin and founders, each on its own line.
  const Json stacked = frame_eval(c, R"(
    const card = d.querySelector('.spaces-rail-card');
    card.scrollIntoView({block: 'center'});
    const tops = [...card.children].map((e) => e.getBoundingClientRect().top);
    return tops.every((t, i) => i === 0 || t > tops[i - 1]);)");
  EXPECT_EQ(stacked, true);
  shot("01b-rail-and-tree", pid);

  // The rail's card opens the community: its name, where it grew out of,
  // when it formed, and the two threads that moved into it.
  ASSERT_TRUE(frame_true(c,
                         "const a = d.querySelector('.spaces-rail-card'); "
                         "if (!a) return false; a.click(); return true;"));
  ASSERT_TRUE(wait_view(
      c,
      [](const Json& j) {
        return j["path"].get<std::string>().find("/community/") != std::string::npos &&
               j["heading"] == "General/Rustaceans";
      },
      v))
      << v << shell.stderr_text();
  ASSERT_TRUE(frame_true(c, "return d.querySelectorAll('.forum-thread-item').length === 2;"))
      << frame_eval(c, "return d.querySelector('main').innerText;");
  const Json community = frame_eval(c, R"(
    const s = d.querySelector('.forum-community');
    return {
      grew: s.querySelector('.forum-grew-out').textContent,
      parent: s.querySelector('.forum-grew-out a').getAttribute('href'),
      crumbs: s.querySelector('.forum-breadcrumbs').textContent,
      line: s.querySelector('.forum-space-heading .forum-muted').textContent,
      titles: [...s.querySelectorAll('.forum-thread-title-text')].map((e) => e.textContent).sort(),
    };)");
  EXPECT_EQ(community["grew"], "Grew out of General") << community;
  EXPECT_EQ(community["crumbs"], "General/Rustaceans") << community;
  EXPECT_EQ(community["line"].get<std::string>().rfind("Formed ", 0), 0u) << community;
  EXPECT_NE(community["line"].get<std::string>().find("4 founding members · 2 threads"),
            std::string::npos)
      << community;
  EXPECT_EQ(community["titles"],
            Json::array({"Async runtimes compared for a small web service",
                         "Borrow checker stories from the trenches"}))
      << community;
  shot("02-community-page", pid);

  // "Grew out of" leads back to General, whose list carries the moved
  // threads under banners that name the community they grew into.
  ASSERT_TRUE(frame_true(c, "d.querySelector('.forum-grew-out a').click(); return true;"));
  ASSERT_TRUE(wait_view(c, [](const Json& j) { return j["heading"] == "General"; }, v)) << v;
  ASSERT_TRUE(frame_true(c,
                         "return d.querySelectorAll('.forum-thread-item').length === 5 && "
                         "d.querySelectorAll('.forum-moved-banner').length === 3;"))
      << frame_eval(c, "return d.querySelector('main').innerText;");
  const Json banners = frame_eval(c, R"(
    return [...d.querySelectorAll('.forum-thread-item')]
        .filter((r) => r.querySelector('.forum-moved-banner'))
        .map((r) => [r.querySelector('.forum-thread-title-text').textContent,
                     r.querySelector('.forum-moved-banner').textContent,
                     r.querySelector('.forum-moved-banner').getAttribute('href')])
        .sort();)");
  ASSERT_EQ(banners.size(), 3u) << banners;
  const std::string to_named = std::string("/community/") + kNamed;
  for (const auto& row : banners) {
    const std::string title = row[0], text = row[1], href = row[2];
    const bool rust = title.find("Borrow") == 0 || title.find("Async") == 0;
    EXPECT_NE(text.find(rust ? "General/Rustaceans" : "General/" + unnamed), std::string::npos)
        << row;
    EXPECT_EQ(href.find(rust ? to_named : std::string("/community/") + kUnnamed) !=
                  std::string::npos,
              true)
        << row;
  }
  // Each banner's text is whole, not cut at the edge.
  EXPECT_EQ(frame_eval(c,
                       "return [...d.querySelectorAll('.forum-moved-banner > span:first-child')]"
                       ".every((s) => s.scrollHeight <= s.clientHeight + 1 && "
                       "s.scrollWidth <= s.clientWidth + 1);"),
            true);
  shot("03-parent-space-banners", pid);

  // A community the parent does not list (not synced yet) says so and
  // leads back to the parent, whose threads are all still there.
  const Json general = frame_eval(
      c, "return /\\/spaces\\/([^/]+)\\//.exec(d.querySelector('.forum-moved-banner')"
         ".getAttribute('href'))[1];");
  ASSERT_TRUE(general.is_string()) << general;
  route(data_dir, "/spaces/" + general.get<std::string>() + "/community/" + std::string(64, 'e'));
  ASSERT_TRUE(wait_view(c, [](const Json& j) { return j["heading"] == "Community not found"; }, v))
      << v;
  shot("03b-community-not-found", pid);
  ASSERT_TRUE(frame_true(c,
                         "const a = [...d.querySelectorAll('main a')].find((e) => e.textContent "
                         "=== 'Open parent space'); if (!a) return false; a.click(); return true;"));
  ASSERT_TRUE(wait_view(c, [](const Json& j) { return j["heading"] == "General"; }, v)) << v;

  // Dismissing the named community's notice takes it away at once, and a
  // reload (the node now counting it read too) does not bring it back.
  route(data_dir, "/spaces");
  ASSERT_TRUE(frame_true(c, "return d.querySelectorAll('.spaces-notice').length === 2;"))
      << list();
  const std::string dismiss_named =
      "const n = [...d.querySelectorAll('.spaces-notice')].find((e) => "
      "e.querySelector('a').getAttribute('href').endsWith('" +
      std::string(kNamed) +
      "')); if (!n) return false; "
      "[...n.querySelectorAll('button')].find((b) => b.textContent === 'Dismiss').click(); "
      "return true;";
  ASSERT_TRUE(frame_true(c, dismiss_named)) << list();
  ASSERT_TRUE(frame_true(c, "return d.querySelectorAll('.spaces-notice').length === 1;"))
      << list();
  shot("04-notice-dismissed", pid);
  ASSERT_TRUE(frame_true(c, "w.__beforeReload = true; w.location.reload(); return true;"));
  ASSERT_TRUE(frame_true(c, "return w.__beforeReload === undefined;", 30s));
  ASSERT_TRUE(frame_true(c,
                         "return d.querySelectorAll('.spaces-rail-card').length === 2 && "
                         "d.querySelectorAll('.spaces-notice').length === 1;"))
      << list() << shell.stderr_text();
  shown = list();
  ASSERT_EQ(shown["notices"].size(), 1u) << shown;
  EXPECT_EQ(shown["notices"][0].get<std::string>().rfind("General/" + unnamed + " is ready", 0), 0u)
      << shown;
  shot("05-after-reload", pid);

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

}  // namespace
}  // namespace e2e
