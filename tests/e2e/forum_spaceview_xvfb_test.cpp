// The space view in the real framelet-forum under Xvfb beside a stand-in
// node seeded with a space of 60 threads (three pages at 25) and replies:
// paging, sorting by replies and the keyboard walking and opening the rows.
// Screenshots go to forum-shots/<test>/.
#include <algorithm>
#include <ctime>
#include <fstream>

#include "forum_harness.h"
#include "webframe/text.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::write_file;

constexpr int kThreads = 60;

const char* const kTopics[] = {
    "Which static site generator do you use in 2026?",
    "Show your desk setup",
    "Sourdough starter died again — what went wrong?",
    "Best trails within an hour of the city",
    "Rust vs. Zig for a small embedded project",
    "Weekly book club: The Left Hand of Darkness",
    "How do you keep notes across devices without a cloud?",
    "Beginner question about film photography",
    "Mechanical keyboards: tactile or linear?",
    "Bike commuting in winter, tips wanted",
};

// Authors as the node knows them: public keys in hex.
const char* const kAuthors[] = {
    "fdee430d40bd57deeac186cd9790033d0f06f909a8806e7ce6e717ab7c7d5029",
    "e010fd1ce1acc173e3b4835b7635f8d4600d774869102adb5cb7b5d7895649ba",
    "469f9b6c1d6ca80af574eebc0fee1c53db857fff4214d204da8269209d5a67ef",
};

// Two small pictures (a landscape, a sunset) and their SHA-256, as the node
// names media.
const char* const kPictures[][2] = {
    {"iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAIAAAD8GO2jAAAANklEQVR42mNIWPqLpohh1IJRC0YtGLVg1IJRC+"
     "higdLROJqiUQtGLRgKFog22NIUjVowAiwAAFQpYJvm1XmaAAAAAElFTkSuQmCC",
     "280b51a26a88d4b20343a434d129f92bd8af54c72a035e8a43795f9eb4d3427a"},
    {"iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAIAAAD8GO2jAAAASUlEQVR42mP4WSxGU8QwasGoBcPHgt/"
     "7VTAR1SzAajqRdjBQYjoxdoxaMGoBPSygeT6gR06mqCziK5lAUzRqwagFoxaMWkAEAgCFCId4Fw160gAAAABJRU5ErkJg"
     "gg==",
     "581a19fc1a59157ea4e8fd45a6cbe5885c0ea2e8e13dc286ab2bfd71b32f0d27"},
};

// Thread n (1 = oldest) gets (n * 7) % 11 replies when n is a multiple of 3.
int replies_of(int n) {
  return n % 3 == 0 ? (n * 7) % 11 : 0;
}

std::string title_of(int n) {
  return std::string(kTopics[(n - 1) % 10]) + " (#" + std::to_string(n) + ")";
}

Json space_fixture() {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  Json posts = Json::array(), replies = Json::array(), media = Json::array(), refs = Json::array();
  for (const auto& picture : kPictures) {
    media.push_back({{"media_type", "image/png"}, {"data", picture[0]}});
    refs.push_back({{"media_hash", picture[1]}, {"media_type", "image/png"}, {"size_bytes", 200}});
  }
  for (int n = 1; n <= kThreads; ++n) {
    const std::string ref = "t" + std::to_string(n);
    posts.push_back({{"ref", ref},
                     {"space", "General"},
                     {"author", kAuthors[n % 3]},
                     {"title", title_of(n)},
                     {"body", "Thread number " + std::to_string(n) + "."},
                     {"created_at", now - (kThreads - n + 1) * 1800}});
    // Two threads near the top of the first page carry pictures.
    if (n == 59) posts.back()["media_refs"] = refs;
    if (n == 57) posts.back()["media_refs"] = Json::array({refs[1]});
    for (int r = 0; r < replies_of(n); ++r) {
      replies.push_back({{"parent", ref},
                         {"author", kAuthors[(n + r + 1) % 3]},
                         {"body", "Reply " + std::to_string(r + 1)},
                         {"created_at", now - 60 * (r + 1)}});
    }
  }
  return {{"spaces", Json::array({{{"name", "General"}}})},
          {"media", media},
          {"posts", posts},
          {"replies", replies}};
}

// The ids of the space's rows and the number of rows, as the page shows them.
const std::string kRows = R"(
  const rows = [...d.querySelectorAll('.forum-thread-item')];
  return {
    titles: rows.map((r) => r.querySelector('.forum-thread-title-text').textContent),
    selected: rows.findIndex((r) => r.classList.contains('forum-thread-selected')),
    focused: !!d.activeElement && d.activeElement.classList.contains('forum-thread-row'),
    current: (d.querySelector('.forum-pagination [aria-current=page]') || {}).textContent || null,
    pressed: (d.querySelector('.forum-sort [aria-pressed=true]') || {}).textContent || null,
  };)";

// Where the layout's fixed parts are: the document's own scroll, the
// header's top and the status bar's bottom against the window's height.
const std::string kLayout = R"(
  const header = d.querySelector('.forum-header').getBoundingClientRect();
  const bar = d.querySelector('.forum-status-bar').getBoundingClientRect();
  return {scrolled: d.scrollingElement.scrollTop, header: Math.round(header.top),
          bar: Math.round(bar.bottom), window: w.innerHeight};)";

TEST_F(ForumXvfb, TheSpaceViewPagesSortsAndAnswersTheKeyboard) {
  const fs::path fixture = root_.path() / "space-fixture.json";
  write_file(fixture, space_fixture().dump());
  auto node = Node::start(qn_program(E2E_QN), {"--seed-fixture", fixture.string()});
  ASSERT_TRUE(node) << node.error();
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
        return j["path"] == "/client/spaces" && j["sync"] == "Sync status: Synced";
      },
      v))
      << v << shell.stderr_text() << (*node)->output();

  // The space's id, as the node lists it.
  const Json listed = frame_eval(
      c,
      "const r = await w.fetch(" + Json((*node)->endpoint()).dump() +
          ", {method: 'POST', headers: {'Content-Type': 'application/json', Authorization: " +
          Json("Basic " + webframe::base64_encode("__cookie__:" + (*node)->cookie())).dump() +
          "}, body: JSON.stringify({jsonrpc: '2.0', id: 1, method: 'list_spaces', params: {limit: "
          "100, offset: 0}})}); const b = await r.json(); "
          "return b.result.spaces.find((s) => s.name === 'General').space_id;");
  ASSERT_TRUE(listed.is_string()) << listed << shell.stderr_text();
  const std::string space = listed.get<std::string>();

  // Page 1: the newest 25 threads, newest first, under the space's name.
  route(data_dir, "/spaces/" + space);
  auto rows = [&] { return frame_eval(c, kRows); };
  ASSERT_TRUE(frame_true(c,
                         "return d.querySelectorAll('.forum-thread-item').length === 25 && "
                         "d.querySelector('main h1').textContent === 'General';"))
      << rows() << shell.stderr_text();
  Json r = rows();
  EXPECT_EQ(r["titles"][0], title_of(60)) << r;
  EXPECT_EQ(r["titles"][24], title_of(36)) << r;
  EXPECT_EQ(r["current"], "1") << r;
  EXPECT_EQ(r["pressed"], "Newest") << r;
  EXPECT_EQ(r["selected"], 0) << r;
  // The pictures of the threads that have them, as thumbnails.
  EXPECT_TRUE(
      frame_true(c,
                 "const rows = d.querySelectorAll('.forum-thread-item'); "
                 "const loaded = (row) => [...row.querySelectorAll('.forum-thread-thumbs img')]"
                 ".filter((i) => i.complete && i.naturalWidth === 32).length; "
                 "return loaded(rows[1]) === 2 && loaded(rows[3]) === 1 && "
                 "!rows[0].querySelector('.forum-thread-thumbs');"))
      << rows() << shell.stderr_text();
  EXPECT_TRUE(frame_true(c,
                         "return d.body.textContent.includes('60 posts in this space') && "
                         "!!d.querySelector('[aria-label=\"Page 3\"]') && "
                         "!d.querySelector('[aria-label=\"Page 4\"]');"))
      << shell.stderr_text();
  shot("01-space-page-1", pid);

  // A page number reads that page: the rows change.
  ASSERT_TRUE(frame_true(c, "d.querySelector('[aria-label=\"Page 2\"]').click(); return true;"));
  ASSERT_TRUE(frame_true(c,
                         "const t = d.querySelector('.forum-thread-title-text'); return !!t && "
                         "t.textContent === " +
                             Json(title_of(35)).dump() + ";"))
      << rows() << shell.stderr_text();
  r = rows();
  EXPECT_EQ(r["titles"].size(), 25u) << r;
  EXPECT_EQ(r["current"], "2") << r;
  shot("02-space-page-2", pid);
  ASSERT_TRUE(frame_true(
      c, "d.querySelector('.forum-pagination').scrollIntoView({block: 'end'}); return true;"));
  shot("02b-pager-on-page-2", pid);
  ASSERT_TRUE(frame_true(c, "d.querySelector('[aria-label=\"Next page\"]').click(); return true;"));
  ASSERT_TRUE(frame_true(c,
                         "return d.querySelectorAll('.forum-thread-item').length === 10 && "
                         "d.querySelector('.forum-thread-title-text').textContent === " +
                             Json(title_of(10)).dump() + ";"))
      << rows() << shell.stderr_text();

  // "Most Replies" on page 3 returns to page 1, sorted by reply count,
  // equal counts in the node's (newest first) order. Only the page's pane
  // scrolls back to the top: the header and the status bar stay in place.
  const Json layout = frame_eval(c, kLayout);
  ASSERT_TRUE(layout.is_object()) << layout;
  EXPECT_EQ(layout["scrolled"], 0) << layout;
  EXPECT_EQ(layout["bar"], layout["window"]) << layout;
  ASSERT_TRUE(frame_true(c,
                         "d.querySelector('main').scrollTop = 400; return d.querySelector('main').scrollTop > 0;"));
  ASSERT_TRUE(frame_true(c,
                         "[...d.querySelectorAll('.forum-sort button')].find((b) => b.textContent "
                         "=== 'Most Replies').click(); return true;"));
  std::vector<int> expected;
  for (int n = 60; n >= 36; --n) expected.push_back(n);
  std::stable_sort(expected.begin(), expected.end(),
                   [](int a, int b) { return replies_of(a) > replies_of(b); });
  ASSERT_TRUE(frame_true(c,
                         "const t = d.querySelector('.forum-thread-title-text'); return !!t && "
                         "t.textContent === " +
                             Json(title_of(expected[0])).dump() + ";"))
      << rows() << shell.stderr_text();
  r = rows();
  ASSERT_EQ(r["titles"].size(), 25u) << r;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(r["titles"][i], title_of(expected[i])) << i;
  EXPECT_EQ(r["current"], "1") << r;
  EXPECT_EQ(r["pressed"], "Most Replies") << r;
  EXPECT_EQ(frame_eval(c, kLayout), layout);
  EXPECT_TRUE(frame_true(c,
                         "return d.querySelector('main h1').getBoundingClientRect().top >= "
                         "d.querySelector('main').getBoundingClientRect().top;"));
  EXPECT_TRUE(frame_true(c, "return d.querySelector('.forum-thread-count').textContent === " +
                                Json(std::to_string(replies_of(expected[0]))).dump() + ";"));
  shot("03-sorted-by-replies", pid);

  // The keyboard: j twice, k once selects the second row, highlighted and
  // focused; Enter opens its thread route.
  const auto key = [&](const std::string& k) {
    return frame_true(c, "d.body.dispatchEvent(new w.KeyboardEvent('keydown', {key: " +
                             Json(k).dump() + ", bubbles: true})); return true;");
  };
  ASSERT_TRUE(key("j"));
  ASSERT_TRUE(key("j"));
  ASSERT_TRUE(frame_true(c,
                         "const s = d.querySelector('.forum-thread-selected'); return !!s && "
                         "s.getAttribute('data-index') === '2';"))
      << rows();
  ASSERT_TRUE(key("k"));
  ASSERT_TRUE(frame_true(c,
                         "const s = d.querySelector('.forum-thread-selected'); return !!s && "
                         "s.getAttribute('data-index') === '1' && "
                         "d.activeElement === s.querySelector('.forum-thread-row');"))
      << rows();
  shot("04-keyboard-selection", pid);
  const std::string opened = frame_eval(c,
                                        "return d.querySelector('.forum-thread-selected "
                                        ".forum-thread-title').getAttribute('href');")
                                 .get<std::string>();
  EXPECT_NE(opened.find("/spaces/" + space + "/thread/sha256:"), std::string::npos) << opened;
  ASSERT_TRUE(key("Enter"));
  ASSERT_TRUE(wait_view(
      c, [&](const Json& j) { return j["path"] == opened; }, v))
      << v;
  shot("05-opened-thread", pid);

  // Back on the list, "?" opens the shortcuts.
  ASSERT_TRUE(key("Backspace"));
  ASSERT_TRUE(wait_view(
      c, [&](const Json& j) { return j["path"] == "/client/spaces/" + space; }, v))
      << v;
  ASSERT_TRUE(frame_true(c, "return d.querySelectorAll('.forum-thread-item').length === 25;"));
  ASSERT_TRUE(key("?"));
  ASSERT_TRUE(frame_true(c,
                         "const h = d.querySelector('[role=dialog] h2'); return !!h && "
                         "h.textContent === 'Keyboard Shortcuts';"))
      << shell.stderr_text();
  shot("06-shortcuts", pid);
  ASSERT_TRUE(key("Escape"));
  ASSERT_TRUE(frame_true(c, "return !d.querySelector('[role=dialog]');"));

  // At 100 a page the list is windowed: 60 threads, a few rows drawn; the
  // selection walked past the visible rows scrolls them along.
  ASSERT_TRUE(frame_true(c,
                         "w.localStorage.setItem('korvalent-preferences', JSON.stringify({"
                         "threadsPerPage: 100, threadOrdering: 'newest'})); w.__before = true; "
                         "w.location.reload(); return true;"));
  ASSERT_TRUE(frame_true(c,
                         "return w.__before === undefined && "
                         "!!d.querySelector('.forum-thread-window') && "
                         "d.body.textContent.includes('60 threads');"))
      << rows() << shell.stderr_text();
  r = rows();
  EXPECT_LT(r["titles"].size(), 30u) << r;
  EXPECT_EQ(r["titles"][0], title_of(60)) << r;
  // A key at a time, as a user presses them, each after the selection
  // moved: the list registers its rows with the keyboard once it has drawn
  // them, and a key pressed before that has fewer rows to walk.
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(key("j"));
    ASSERT_TRUE(frame_true(c, "const s = d.querySelector('.forum-thread-selected'); return !!s && "
                              "s.getAttribute('data-index') === '" +
                                  std::to_string(i) + "';"))
        << "after " << i << " presses: " << rows();
  }
  ASSERT_TRUE(
      frame_true(c,
                 "const s = d.querySelector('.forum-thread-selected'); if (!s || "
                 "s.getAttribute('data-index') !== '20') return false; "
                 "const box = d.querySelector('.forum-thread-window').getBoundingClientRect(); "
                 "const row = s.getBoundingClientRect(); "
                 "return row.top >= box.top - 1 && row.bottom <= box.bottom + 1;"))
      << rows();
  EXPECT_EQ(frame_eval(c,
                       "return d.querySelector('.forum-thread-selected "
                       ".forum-thread-title-text').textContent;"),
            title_of(40));
  shot("07-windowed-list-selection", pid);

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

// A chat server beside a forum space, at 1280x800: the server's channels
// are listed as the chat's, with the way into the chat, and its threads are
// counted without them; a post whose body the node does not hold yet stays
// a thread of its space.
TEST_F(ForumXvfb, TheChatsChannelsAreListedAsChannelsAndOpenInTheChat) {
  fs::create_directories(root_.path() / "config" / "korvalent" / "app-windows");
  write_file(root_.path() / "config" / "korvalent" / "app-windows" / "forum.json",
             R"({"x":40,"y":40,"w":1280,"h":800})");
  const fs::path fixture = root_.path() / "channels-fixture.json";
  write_file(fixture, R"({
    "spaces": [{"name": "Gardening"}, {"name": "Lounge"}],
    "posts": [
      {"ref": "general", "space": "Lounge", "author": ")" + std::string(kAuthors[0]) + R"(", "title": "general"},
      {"ref": "random", "space": "Lounge", "author": ")" + std::string(kAuthors[0]) + R"(", "title": "random"},
      {"ref": "tomatoes", "space": "Gardening", "author": ")" + std::string(kAuthors[1]) + R"(", "title": "Tomatoes split", "body": "After the rain they all split."},
      {"ref": "seeds", "space": "Gardening", "author": ")" + std::string(kAuthors[1]) + R"(", "title": "Seed swap notes", "body": "Bring envelopes.", "held": "body"}
    ]})");
  auto node = Node::start(qn_program(E2E_QN), {"--seed-fixture", fixture.string()});
  ASSERT_TRUE(node) << node.error();
  const fs::path data_dir = (*node)->network_dir();
  auto started = start_forum(E2E_FORUM, data_dir);
  ASSERT_TRUE(started) << started.error();
  auto& shell = **started;
  auto& c = shell.client();
  ASSERT_TRUE(c.wait_loaded()) << shell.stderr_text();
  const int pid = shell.process().pid();

  // The sidebar marks the server and counts its threads alone.
  const std::string side = R"(
    const entry = (name) => [...d.querySelectorAll('.spaces-side-link')].find((a) => a.querySelector('.spaces-side-name').textContent === name);
    const lounge = entry('Lounge'), garden = entry('Gardening');
    return !!lounge && !!garden && !!lounge.querySelector('.spaces-side-chat') &&
      lounge.querySelector('.spaces-side-count').textContent === '0' &&
      !garden.querySelector('.spaces-side-chat') && garden.querySelector('.spaces-side-count').textContent === '2';)";
  ASSERT_TRUE(frame_true(c, side)) << shell.stderr_text() << (*node)->output();
  ASSERT_EQ(frame_eval(c, R"(
    [...d.querySelectorAll('.spaces-side-link')].find((a) => a.textContent.includes('Lounge')).click(); return true;)"),
            Json(true));
  ASSERT_TRUE(frame_true(c, R"(
    const list = d.querySelector('.forum-chat-channels');
    return !!list && [...list.querySelectorAll('.forum-chat-channel-name')].map((e) => e.textContent).join() === '#random,#general' &&
      d.querySelector('.forum-space-heading p').textContent === '0 posts in this space' &&
      !d.querySelector('.forum-thread-title');)"))
      << frame_snapshot(c);
  shot("01-chat-server", pid);

  // "Open in Chat" asks the shell for the chat on that channel, through the host's request file.
  const fs::path request = data_dir / ".nav_request";
  ASSERT_EQ(frame_eval(c, "d.querySelector('.forum-chat-channels button').click(); return true;"), Json(true));
  ASSERT_TRUE(webframe::testing::eventually([&] { return fs::exists(request); }, 30s)) << shell.stderr_text();
  {
    std::ifstream in(request);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"app\":\"chat\""), std::string::npos) << text;
    EXPECT_NE(text.find("/channels/sp1"), std::string::npos) << text;
  }

  ASSERT_EQ(frame_eval(c, R"(
    [...d.querySelectorAll('.spaces-side-link')].find((a) => a.textContent.includes('Gardening')).click(); return true;)"),
            Json(true));
  ASSERT_TRUE(frame_true(c, R"(
    const titles = [...d.querySelectorAll('.forum-thread-title-text')].map((e) => e.textContent);
    return titles.includes('Seed swap notes') && titles.includes('Tomatoes split') && !d.querySelector('.forum-chat-channels');)"))
      << frame_snapshot(c);
  shot("02-forum-space", pid);

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

}  // namespace
}  // namespace e2e
