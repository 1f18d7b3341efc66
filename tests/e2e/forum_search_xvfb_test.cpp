// The forum's search page and settings page in the real framelet-forum
// under Xvfb beside a seeded stand-in node: a search route handed over
// through ".route_forum" shows the node's results, a result opens its
// thread; the search client's hand-over paths open a thread and a
// profile; a setting changed on the settings page is still applied after
// the client frame reloads. Screenshots go to forum-shots/<test>/.
#include <algorithm>
#include <map>

#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::eventually;
using webframe::testing::write_file;

constexpr const char* kFixture = R"({
  "spaces": [{"name": "Gardening"}, {"name": "Tomato Growers"}],
  "posts": [
    {"ref": "blight", "space": "Gardening", "title": "Tomato blight help",
     "body": "My tomato leaves have brown spots. What helps?"},
    {"ref": "evil", "space": "Gardening", "title": "<img src=x onerror=\"parent.__pwned=1\">tomato",
     "body": "<script>parent.__pwned=2</script>"}
  ],
  "replies": [{"ref": "reply", "parent": "blight", "body": "Copper spray works on tomato blight."}],
  "profiles": [{"user": "node", "display_name": "Tomato Fan", "bio": "Grows tomatoes."}]
})";

// The result cards: kind, title and route of each (the link without the
// client's folder).
const std::string kCards = R"(
  const list = d.querySelector('[aria-label="Search results"]');
  if (!list) return null;
  return [...list.querySelectorAll('li')].map((li) => {
    const a = li.querySelector('a');
    return [li.querySelector('.forum-search-kind').textContent,
            li.querySelector('.forum-search-card-title').textContent,
            a ? a.getAttribute('href').replace(/^\/client/, '') : null];
  });)";

// Sets the control labelled `label` the way a user's change reaches React.
std::string set_control(const std::string& label, const std::string& value) {
  return "const l = [...d.querySelectorAll('label')].find((e) => e.textContent === " +
         Json(label).dump() +
         "); const c = l && d.getElementById(l.htmlFor); if (!c) return false; "
         "const proto = c.tagName === 'SELECT' ? w.HTMLSelectElement.prototype : "
         "w.HTMLInputElement.prototype; "
         "Object.getOwnPropertyDescriptor(proto, 'value').set.call(c, " +
         Json(value).dump() +
         "); c.dispatchEvent(new w.Event('input', {bubbles: true})); "
         "c.dispatchEvent(new w.Event('change', {bubbles: true})); return true;";
}

std::string control_value(const std::string& label) {
  return "const l = [...d.querySelectorAll('label')].find((e) => e.textContent === " +
         Json(label).dump() +
         "); const c = l && d.getElementById(l.htmlFor); return c ? c.value : null;";
}

TEST_F(ForumXvfb, SearchHandOverShowsResultsAndSettingsSurviveAReload) {
  const fs::path fixture = root_.path() / "fixture.json";
  write_file(fixture, kFixture);
  auto node = Node::start(qn_program(E2E_QN), {"--seed-fixture", fixture.string()});
  ASSERT_TRUE(node) << node.error();
  const auto refs = (*node)->fixture_refs();
  ASSERT_EQ(refs.size(), 3u) << (*node)->output();
  const fs::path data_dir = (*node)->network_dir();
  auto started = start_forum(E2E_FORUM_TEST, data_dir);
  ASSERT_TRUE(started) << started.error();
  auto& shell = **started;
  auto& c = shell.client();
  ASSERT_TRUE(c.wait_loaded()) << shell.stderr_text();
  const int pid = shell.process().pid();

  Json v;
  ASSERT_TRUE(wait_view(
      c,
      [](const Json& j) {
        return j["path"] == "/client/spaces" && j["sync"] == "Sync status: Synced" &&
               j["identity"].is_string();
      },
      v))
      << v << shell.stderr_text() << (*node)->output();

  // The host hands over a search route; the page lists the node's results
  // in its order, each card linking where it belongs.
  route(data_dir, "/search?q=tomato");
  Json cards;
  ASSERT_TRUE(eventually([&] {
    cards = frame_eval(c, kCards);
    return cards.is_array() && cards.size() == 5;
  })) << cards
      << shell.stderr_text();
  v = view(c);
  EXPECT_EQ(v["path"], "/client/search") << v;
  EXPECT_EQ(v["heading"], "Search Results") << v;
  EXPECT_EQ(frame_eval(c, "return d.querySelector('.forum-search-for').textContent;"),
            "Results for: \"tomato\" (5 found)");
  std::string space, profile;
  for (const auto& card : cards) {
    if (card[0] == "User") profile = card[2];
    if (card[1] == "Tomato blight help") {
      const std::string href = card[2];
      ASSERT_TRUE(href.ends_with("/thread/" + refs.at("blight"))) << cards;
      space = href.substr(std::string("/spaces/").size(),
                          href.find("/thread/") - std::string("/spaces/").size());
    }
  }
  ASSERT_TRUE(space.starts_with("sp1")) << cards;
  const Json expected_reply = {
      "Reply", "Copper spray works on tomato blight.",
      "/spaces/" + space + "/thread/" + refs.at("blight") + "/reply/" + refs.at("reply")};
  EXPECT_NE(std::find(cards.begin(), cards.end(), expected_reply), cards.end()) << cards;
  EXPECT_NE(std::find_if(cards.begin(), cards.end(),
                         [](const Json& card) {
                           return card[0] == "User" && card[1] == "Tomato Fan" &&
                                  card[2].get<std::string>().starts_with("/profile/");
                         }),
            cards.end())
      << cards;
  // Hostile titles and bodies are text: no element made of them, nothing run.
  EXPECT_EQ(frame_eval(c,
                       "return [!!d.querySelector('main img'), "
                       "!!d.querySelector('main script'), w.parent.__pwned === undefined];"),
            Json({false, false, true}));
  shot("01-search-results", pid);

  // A result opens its thread.
  ASSERT_TRUE(frame_true(c,
                         "const t = [...d.querySelectorAll('.forum-search-card-title')].find("
                         "(e) => e.textContent === 'Tomato blight help'); "
                         "if (!t) return false; t.closest('a').click(); return true;"));
  const std::string thread_path = "/client/spaces/" + space + "/thread/" + refs.at("blight");
  ASSERT_TRUE(wait_view(
      c, [&](const Json& j) { return j["path"] == thread_path; }, v))
      << v << shell.stderr_text();
  shot("02-result-opened", pid);

  // The search client's hand-over paths: a thread (a reply goes through
  // its thread), and a person's profile.
  route(data_dir, "/spaces");
  ASSERT_TRUE(wait_view(
      c, [](const Json& j) { return j["path"] == "/client/spaces"; }, v))
      << v;
  route(data_dir, "/spaces/" + space + "/thread/" + refs.at("blight"));
  ASSERT_TRUE(wait_view(
      c, [&](const Json& j) { return j["path"] == thread_path; }, v))
      << v << shell.stderr_text();
  route(data_dir, profile);
  ASSERT_TRUE(wait_view(
      c, [&](const Json& j) { return j["path"] == "/client" + profile && j["header"] == true; }, v))
      << v << shell.stderr_text();
  ASSERT_TRUE(frame_true(c, "return d.querySelector('main').textContent.includes('Tomato Fan');"))
      << shell.stderr_text();
  shot("03-profile-handed-over", pid);

  // A search with nothing found, from the page's own form.
  route(data_dir, "/search");
  ASSERT_TRUE(wait_view(
      c, [](const Json& j) { return j["path"] == "/client/search" && j["heading"] == "Search"; },
      v))
      << v << shell.stderr_text();
  ASSERT_TRUE(frame_true(
      c,
      "return d.activeElement && d.activeElement.getAttribute('aria-label') === 'Search query';"))
      << shell.stderr_text();
  ASSERT_TRUE(frame_true(c,
                         "const i = d.activeElement; "
                         "Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, "
                         "'value').set.call(i, 'zucchini'); "
                         "i.dispatchEvent(new w.Event('input', {bubbles: true})); "
                         "i.form.requestSubmit(); return true;"));
  ASSERT_TRUE(frame_true(c,
                         "return !!d.querySelector('.forum-search-none') && "
                         "d.querySelector('.forum-search-none').textContent.startsWith("
                         "'No results found for \"zucchini\"') && "
                         "d.querySelectorAll('.forum-search-spaces a').length === 2;"))
      << frame_eval(c, "return d.querySelector('main').innerText;") << shell.stderr_text();
  shot("04-no-results", pid);

  // Settings: a change is stored at once and still applied after a reload.
  route(data_dir, "/settings");
  ASSERT_TRUE(wait_view(
      c,
      [](const Json& j) { return j["path"] == "/client/settings" && j["heading"] == "Settings"; },
      v))
      << v << shell.stderr_text();
  ASSERT_TRUE(frame_true(c, set_control("Threads Per Page", "50")));
  ASSERT_TRUE(frame_true(c, set_control("Default Thread Ordering", "active")));
  ASSERT_TRUE(frame_true(c, set_control("Storage Target (MB)", "1200")));
  ASSERT_TRUE(frame_true(c,
                         "return JSON.parse(w.localStorage.getItem('korvalent-preferences')) "
                         ".threadsPerPage === 50;"));
  ASSERT_TRUE(frame_true(c, "return d.querySelector('output').textContent === '1200 MB';"));
  // The default passphrase, sealed under the shell's protection key.
  ASSERT_TRUE(frame_true(c, set_control("Default Passphrase", "  correct horse  ")));
  ASSERT_TRUE(
      frame_true(c,
                 "const b = [...d.querySelectorAll('button')].find((e) => e.textContent "
                 "=== 'Save'); if (!b || b.disabled) return false; b.click(); return true;"));
  ASSERT_TRUE(eventually([&] {
    return frame_eval(c, control_value("Default Passphrase")) == "correct horse";
  })) << shell.stderr_text();
  // The field shows the change at once; the sealed value is written after
  // it, and only what is written survives the reload below.
  ASSERT_TRUE(frame_true(c, "return w.localStorage.getItem('korvalent-default-passphrase') !== null;"))
      << shell.stderr_text();
  EXPECT_EQ(frame_eval(c, "return JSON.stringify({...w.localStorage}).includes('correct horse');"),
            false);
  shot("05-settings-changed", pid);
  ASSERT_TRUE(
      frame_true(c, "d.querySelector('output').scrollIntoView({block: 'center'}); return true;"));
  shot("05b-settings-storage", pid);
  ASSERT_TRUE(frame_true(c, "d.querySelector('main').scrollTop = 1e6; return true;"));
  shot("05c-settings-blocklist-node-reset", pid);

  ASSERT_TRUE(frame_true(c, "w.__beforeReload = true; w.location.reload(); return true;"));
  ASSERT_TRUE(frame_true(c, "return w.__beforeReload === undefined;", 30s));
  ASSERT_TRUE(wait_view(
      c,
      [](const Json& j) {
        return j["path"] == "/client/settings" && j["heading"] == "Settings" &&
               j["sync"] == "Sync status: Synced";
      },
      v))
      << v << shell.stderr_text();
  EXPECT_EQ(frame_eval(c, control_value("Threads Per Page")), "50");
  EXPECT_EQ(frame_eval(c, control_value("Default Thread Ordering")), "active");
  EXPECT_EQ(frame_eval(c, control_value("Storage Target (MB)")), "1200");
  EXPECT_EQ(frame_eval(c, "return d.querySelector('output').textContent;"), "1200 MB");
  EXPECT_TRUE(eventually([&] {
    return frame_eval(c, control_value("Default Passphrase")) == "correct horse";
  })) << shell.stderr_text();
  shot("06-settings-after-reload", pid);

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

}  // namespace
}  // namespace e2e
