// The whole suite as a user meets it, under Xvfb: the real lanternhub on
// regtest (its node identity the network's genesis), unlocked, and each of
// the five apps started once from its tile in the installed layout. Each
// app's main path: a forum thread and a reply, the feed's home and a post
// composed there (then found in the forum's space), a chat channel and a
// message, a wiki page edited and its history, a search whose result hands
// over to the forum. The hand-overs forum -> chat ("Message" on a reply's
// author, then a direct message sent on the conversation's page) and
// search -> forum, and the navigation broker's round trip between running
// apps (the running chat takes the forum's route, the running forum the
// search's, neither started twice). Screenshots of every app, at the size
// it opens and at 1280x800, go to forum-shots/suite-<test>/.
#include <map>

#include "forum_harness.h"
#include "host_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lanternhub::testing::DesktopPage;
using webframe::Json;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;

constexpr const char* kPassword = "suite test password";
// Rosa, the other person on the network (a key made from a seed, so a direct
// message can be sealed to it).
constexpr const char* kRosa = "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29";

const std::string kFixture = std::string(R"({
  "spaces": [{"name": "General"}, {"name": "Lounge"}, {"name": "@wiki:Handbook"}],
  "profiles": [{"user": ")") + kRosa + R"(", "display_name": "Rosa"}],
  "posts": [
    {"ref": "welcome", "space": "General", "author": ")" + kRosa + R"(", "title": "Welcome to the suite",
     "body": "Reply here, then look around the other apps."},
    {"ref": "channel", "space": "Lounge", "author": ")" + kRosa + R"(", "title": "general", "body": ""},
    {"ref": "page", "space": "@wiki:Handbook", "author": ")" + kRosa + R"(", "title": "Getting started",
     "body": "The first version of the handbook."}],
  "replies": [
    {"ref": "hello", "parent": "welcome", "author": ")" + kRosa + R"(", "body": "Glad you found it."},
    {"ref": "hi", "parent": "channel", "author": ")" + kRosa + R"(", "body": "Hi from the lounge"}]
})";

class SuiteXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("suite-");
  }

  // The host of the installed layout, unlocked on its grid with every tile's icon shown.
  void start_host() {
    ASSERT_TRUE(session_.create_identity(kPassword));
    ASSERT_NO_FATAL_FAILURE(session_.start(installed_host(root_.path())));
    ASSERT_NO_FATAL_FAILURE(session_.unlock(kPassword));
    DesktopPage& grid = session_.page();
    // Each tile shows its app's icon.
    const std::string icons =
        "all('.app-tile').map((t) => { const i = t.querySelector('img.app-icon'); "
        "return {name: norm(t.innerText), loaded: !!i && i.complete && i.naturalWidth > 0, "
        "letter: !!t.querySelector('.app-icon-fallback')}; })";
    if (!grid.wait_for("return " + icons + ".every((t) => t.loaded && !t.letter);")) {
      auto shown = grid.run("return " + icons + ";");
      FAIL() << (shown ? shown->dump() : shown.error()) << session_.host().stderr_text();
    }
    shot("01-host-grid", session_.pid());
  }

  // Where a frame stands, for a failed wait.
  Json where(AutomationClient& c) { return frame_snapshot(c); }

  // Brings `pid`'s window in front of the others (a capture shows what lies
  // over it) and photographs it without a blinking caret, which never gives
  // two equal captures.
  void photo(AutomationClient& c, const std::string& stage, pid_t pid) {
    EXPECT_TRUE(raise_window(c));
    (void)c.eval(in_frame("d.activeElement?.blur(); return true;"));
    (void)painted(c);
    shot(stage, pid);
  }

  HostSession session_{root_ / "host"};
};

TEST_F(SuiteXvfb, EveryAppFromTheGridWithTheHandOversBetweenThem) {
  const auto refs = session_.seed(kFixture);
  ASSERT_TRUE(refs.contains("welcome") && refs.contains("channel") && refs.contains("page")) << Json(refs);
  ASSERT_NO_FATAL_FAILURE(start_host());
  // What the chat's rail and the feed's home show: the spaces the user follows.
  auto node = session_.node();
  ASSERT_TRUE(node) << node.error();
  auto me = lanternhub::testing::node_call(*node, "get_identity_info", Json::object());
  ASSERT_TRUE(me) << me.error();
  const std::string my_key = (*me)["public_key"];
  auto listed = lanternhub::testing::node_call(*node, "list_spaces", {{"limit", 50}});
  ASSERT_TRUE(listed) << listed.error();
  std::map<std::string, std::string> space;
  for (const auto& s : (*listed)["spaces"]) {
    if (s["name"].is_string()) space[s["name"]] = s["space_id"];
  }
  ASSERT_TRUE(space.contains("General") && space.contains("Lounge")) << *listed;
  for (const char* name : {"General", "Lounge"}) {
    auto followed = lanternhub::testing::node_call(*node, "follow_space", {{"user", my_key}, {"space_id", space[name]}});
    ASSERT_TRUE(followed) << followed.error();
  }

  // --- The forum: the seeded thread, a reply mined and posted. ---
  StartedApp forum;
  ASSERT_NO_FATAL_FAILURE(session_.from_tile("forum", "Forum", forum));
  AutomationClient& f = *forum.client;
  Json v;
  ASSERT_TRUE(wait_view(f, [](const Json& j) { return j["path"] == "/client/spaces"; }, v)) << v;
  ASSERT_TRUE(frame_true(f, click("[...d.querySelectorAll('a.spaces-card')].find((a) => "
                                  "a.querySelector('.spaces-card-name')?.textContent === 'General')")));
  ASSERT_TRUE(frame_true(f, click("[...d.querySelectorAll('a.forum-thread-title')].find((a) => "
                                  "a.textContent.includes('Welcome to the suite'))")));
  const std::string thread_path = "/client/spaces/" + space["General"] + "/thread/" + refs.at("welcome");
  ASSERT_TRUE(frame_true(f, "return w.location.pathname.endsWith('/thread/" + refs.at("welcome") +
                                "') && d.body.innerText.includes('Glad you found it.') && "
                                "!!d.querySelector('.thread-reply-box textarea');"));
  ASSERT_TRUE(frame_true(f, type_into("d.querySelector('.thread-reply-box textarea')", "A reply from the suite")));
  ASSERT_TRUE(frame_true(f, click("[...d.querySelectorAll('.thread-reply-box button')].find((b) => "
                                  "b.type === 'submit' && /reply/i.test(b.textContent))")));
  ASSERT_TRUE(frame_true(f,
                         "return [...d.querySelectorAll('[data-reply-id] .thread-reply-body')].some((e) => "
                         "e.textContent === 'A reply from the suite');",
                         300s))
      << session_.host().stderr_text();
  shot("02-forum-thread-and-reply", forum.pid);

  // --- The chat from its tile: the Lounge's #general channel and a message sent. ---
  StartedApp chat;
  ASSERT_NO_FATAL_FAILURE(session_.from_tile("chat", "Chat", chat));
  AutomationClient& c = *chat.client;
  // The landing opens the rail's first server first; the Lounge is picked after that.
  ASSERT_TRUE(frame_true(c, "const a = d.querySelector('nav[aria-label=\"Servers\"] .chat-rail-servers a'); "
                            "const h = d.querySelector('.chat-sidebar-head h2'); "
                            "return !!a && !!h && h.textContent.trim() === a.getAttribute('aria-label') && "
                            "!!d.querySelector('.chat-area-head h1');"))
      << where(c);
  ASSERT_TRUE(frame_true(c, click("d.querySelector('nav[aria-label=\"Servers\"] a[aria-label=\"Lounge\"]')")))
      << where(c);
  ASSERT_TRUE(frame_true(c, "return (d.querySelector('.chat-sidebar-head h2') || {}).textContent === 'Lounge';"))
      << where(c);
  ASSERT_TRUE(frame_true(c, click("d.querySelector('.chat-channel[href$=\"" + refs.at("channel") + "\"]')")))
      << where(c);
  ASSERT_TRUE(frame_true(c,
                         "return (d.querySelector('.chat-area-head h1') || {}).textContent === '#general' && "
                         "[...d.querySelectorAll('.chat-message-text')].some((e) => e.textContent === "
                         "'Hi from the lounge');"))
      << where(c);
  ASSERT_TRUE(frame_true(c, type_into("d.querySelector('textarea.chat-composer-field')", "Hello from the suite")));
  ASSERT_TRUE(frame_true(c, "return !!d.querySelector('button[aria-label=\"Send message\"]');"));
  ASSERT_TRUE(frame_true(c,
                         "d.querySelector('textarea.chat-composer-field').dispatchEvent(new w.KeyboardEvent("
                         "'keydown', {key: 'Enter', bubbles: true, cancelable: true})); return true;"));
  ASSERT_TRUE(frame_true(c,
                         "const m = [...d.querySelectorAll('.chat-message')].find((e) => "
                         "e.querySelector('.chat-message-text')?.textContent === 'Hello from the suite'); "
                         "return !!m && m.className.includes('status-sent');",
                         300s))
      << where(c) << session_.host().stderr_text();
  shot("03-chat-message-sent", chat.pid);

  // --- Forum -> chat: "Message" beside Rosa's reply; the running chat takes
  // the hand-over and opens the conversation's page, with no second process. ---
  const std::string message_rosa =
      "[...d.querySelectorAll('.chat-dm-button, button')].find((b) => "
      "(b.getAttribute('aria-label') || '').startsWith('Message Rosa') || (b.title || '').startsWith('Message Rosa'))";
  ASSERT_TRUE(f.eval("window.__navs = []; window.addEventListener('message', (e) => { "
                     "if (e.data && e.data.type === 'KORVALENT_NAVIGATE') window.__navs.push(e.data); }); "
                     "return true;"));
  ASSERT_TRUE(frame_true(f, click(message_rosa))) << where(f);
  Json navs;
  ASSERT_TRUE(eventually(
      [&] {
        auto r = f.eval("return window.__navs;");
        navs = r ? *r : Json();
        return navs.is_array() && !navs.empty();
      },
      60s))
      << navs << where(f);
  ASSERT_EQ(navs[0]["client"], "chat") << navs;
  const std::string dm_path = navs[0]["path"];
  ASSERT_TRUE(dm_path.starts_with("/channels/@me/")) << dm_path;
  // The conversation goes by Rosa's name once the chat's sync has learnt of it from the node.
  ASSERT_TRUE(frame_true(c, "return w.location.pathname === '/client" + dm_path + "' && "
                            "(d.querySelector('main h1') || {}).textContent === '@ Rosa';"))
      << where(c);
  EXPECT_TRUE(eventually([&] { return !fs::exists(session_.network_dir() / ".route_chat"); }, 60s));
  EXPECT_EQ(session_.app_pids("chat"), std::vector<pid_t>{chat.pid});
  // A message sealed to the conversation, mined and taken by the node (the
  // first one also makes the conversation's thread).
  const std::string to_rosa = "Hello Rosa, a word from the suite";
  ASSERT_TRUE(frame_true(c, type_into("d.querySelector('textarea.chat-dm-field')", to_rosa))) << where(c);
  ASSERT_TRUE(frame_true(c, click("[...d.querySelectorAll('.chat-dm-composer button')].find((b) => "
                                  "b.textContent === 'Send')")))
      << where(c);
  ASSERT_TRUE(frame_true(c,
                         "return [...d.querySelectorAll('.chat-dm-bubble.own:not(.pending) .chat-dm-text')].some("
                         "(e) => e.textContent === " + Json(to_rosa).dump() + ");",
                         300s))
      << where(c) << session_.host().stderr_text();
  photo(c, "04-chat-direct-message", chat.pid);
  // Messages both ways between two identities are the chat's own window
  // test (chat_private_xvfb_test).

  // --- The feed: its home over the followed spaces. ---
  StartedApp feed;
  ASSERT_NO_FATAL_FAILURE(session_.from_tile("feed", "Feed", feed));
  AutomationClient& fd = *feed.client;
  ASSERT_TRUE(frame_true(fd,
                         "return [...d.querySelectorAll('.feed-card-title')].some((e) => "
                         "e.textContent.trim() === 'Welcome to the suite');"))
      << where(fd);
  shot("05-feed-home", feed.pid);
  // A post written on the compose page in a followed space, mined and taken
  // by the node; the feed opens it, and its home shows it.
  const std::string post_title = "Notes from the feed";
  ASSERT_TRUE(frame_true(fd, click("d.querySelector('a.feed-fab')"))) << where(fd);
  ASSERT_TRUE(frame_true(fd, "return (d.querySelector('main h1') || {}).textContent === 'Create Post' && "
                             "[...d.querySelectorAll('main select option')].some((o) => "
                             "o.textContent.trim() === 'General') && !d.querySelector('main select').disabled;"))
      << where(fd);
  ASSERT_TRUE(frame_true(fd, "const s = d.querySelector('main select'); "
                             "const o = [...s.options].find((e) => e.textContent.trim() === 'General'); "
                             "Object.getOwnPropertyDescriptor(w.HTMLSelectElement.prototype, 'value').set.call(s, "
                             "o.value); s.dispatchEvent(new w.Event('change', {bubbles: true})); return true;"));
  ASSERT_TRUE(frame_true(fd, type_into("d.querySelector('main input[type=text]')", post_title)));
  ASSERT_TRUE(frame_true(fd, type_into("d.querySelector('main textarea')", "Written on the feed's compose page.")));
  const std::string create_post =
      "[...d.querySelectorAll('main form button')].find((b) => b.type === 'submit' && "
      "b.textContent === 'Create Post')";
  ASSERT_TRUE(frame_true(fd, "const b = " + create_post + "; return !!b && !b.disabled;")) << where(fd);
  ASSERT_TRUE(frame_true(fd, "d.activeElement?.blur(); return true;"));
  shot("06-feed-compose", feed.pid);
  ASSERT_TRUE(frame_true(fd, click(create_post))) << where(fd);
  ASSERT_TRUE(frame_true(fd,
                         "return w.location.pathname.startsWith('/client/post/') && "
                         "(d.querySelector('main h1') || {}).textContent === " + Json(post_title).dump() + ";",
                         300s))
      << where(fd) << session_.host().stderr_text();
  shot("07-feed-post", feed.pid);
  ASSERT_TRUE(frame_true(fd, click("d.querySelector('header a.feed-home')"))) << where(fd);
  ASSERT_TRUE(frame_true(fd,
                         "return !w.location.pathname.includes('/post/') && "
                         "[...d.querySelectorAll('.feed-card-title')].some((e) => e.textContent.trim() === " +
                             Json(post_title).dump() + ");"))
      << where(fd);
  // Replying, reacting, saving and images are the feed's own window test
  // (feed_xvfb_test).

  // --- The wiki: the page edited, then its history with the edit. ---
  StartedApp wiki;
  ASSERT_NO_FATAL_FAILURE(session_.from_tile("wiki", "Wiki", wiki));
  AutomationClient& wk = *wiki.client;
  ASSERT_TRUE(frame_true(wk, click("[...d.querySelectorAll('.wiki-namespace-card')].find((a) => "
                                   "a.textContent.startsWith('Handbook'))")))
      << where(wk);
  ASSERT_TRUE(frame_true(wk, click("[...d.querySelectorAll('.wiki-page-table a')].find((a) => "
                                   "a.textContent === 'Getting started')")))
      << where(wk);
  ASSERT_TRUE(frame_true(wk, "return (d.querySelector('main h1') || {}).textContent === 'Getting started' && "
                             "!!d.querySelector('.wiki-content') && "
                             "d.querySelector('.wiki-content').textContent.includes('first version');"))
      << where(wk);
  ASSERT_TRUE(frame_true(wk, click("d.querySelector('a.wiki-edit-link')"))) << where(wk);
  // The editor fills in the page's text once it has read it; typing goes after that.
  ASSERT_TRUE(frame_true(wk, "const t = d.querySelector('textarea.wiki-editor-text'); "
                             "return !!t && t.value.includes('first version');"))
      << where(wk);
  ASSERT_TRUE(frame_true(wk, type_into("d.querySelector('textarea.wiki-editor-text')",
                                       "The second version, written from the suite.")))
      << where(wk);
  ASSERT_TRUE(frame_true(wk, "return d.querySelector('.wiki-editor-preview').textContent.includes('second version');"))
      << where(wk);
  ASSERT_TRUE(frame_true(wk, type_into("d.querySelector('.wiki-summary-field input')", "Rewrite the intro")));
  shot("08-wiki-editor", wiki.pid);
  ASSERT_TRUE(frame_true(wk, click("d.querySelector('.wiki-editor-actions button')")));
  // Mined, signed and taken by the node: the editor returns to the page, which shows the edit.
  ASSERT_TRUE(frame_true(wk,
                         "return !w.location.pathname.endsWith('/edit') && !!d.querySelector('.wiki-content') && "
                         "d.querySelector('.wiki-content').textContent.includes('second version');",
                         300s))
      << where(wk) << session_.host().stderr_text();
  shot("09-wiki-page-edited", wiki.pid);
  ASSERT_TRUE(frame_true(wk, click("[...d.querySelectorAll('a')].find((a) => "
                                   "(a.getAttribute('href') || '').endsWith('/history'))")))
      << where(wk);
  ASSERT_TRUE(frame_true(wk, "const rows = [...d.querySelectorAll('.wiki-history-row')]; return rows.length === 2 && "
                             "rows.some((r) => r.querySelector('.wiki-history-summary').textContent === "
                             "'Rewrite the intro');"))
      << where(wk);
  shot("10-wiki-history", wiki.pid);

  // --- The search: a thread result hands over to the running forum. ---
  StartedApp search;
  ASSERT_NO_FATAL_FAILURE(session_.from_tile("search", "Search", search));
  AutomationClient& s = *search.client;
  // The page and its node connection ready (the status bar has the node's figures), as a user sees them.
  ASSERT_TRUE(frame_true(s, "return (d.querySelector('main h1') || {}).textContent === 'Search' && "
                            "d.body.innerText.includes('Discover content') && "
                            "(d.querySelector('.kv-status-bar') || {}).textContent?.includes('Synced');"))
      << where(s);
  ASSERT_TRUE(frame_true(s, type_into("d.getElementById('search-input')", "welcome")));
  ASSERT_TRUE(frame_true(s, "return d.getElementById('search-input').value === 'welcome';")) << where(s);
  ASSERT_TRUE(frame_true(s, "d.getElementById('search-input').form.requestSubmit(); return true;"));
  ASSERT_TRUE(frame_true(s, "return w.location.pathname === '/client/search';")) << where(s);
  ASSERT_TRUE(frame_true(s, "return [...d.querySelectorAll('.search-card-title a')].some((a) => "
                            "a.textContent === 'Welcome to the suite');"))
      << where(s);
  shot("11-search-results", search.pid);
  // The forum first leaves the thread for the space's list, which has the
  // feed's post among its threads; arriving on the thread again is then the
  // hand-over's doing.
  ASSERT_TRUE(f.eval(in_frame("w.history.pushState({}, '', '/client/spaces'); "
                              "w.dispatchEvent(new w.PopStateEvent('popstate')); return true;")));
  ASSERT_TRUE(wait_view(f, [](const Json& j) { return j["path"] == "/client/spaces"; }, v)) << v;
  ASSERT_TRUE(frame_true(f, click("[...d.querySelectorAll('a.spaces-card')].find((a) => "
                                  "a.querySelector('.spaces-card-name')?.textContent === 'General')")))
      << where(f);
  ASSERT_TRUE(frame_true(f, "return [...d.querySelectorAll('a.forum-thread-title')].some((a) => "
                            "a.textContent.includes(" + Json(post_title).dump() + "));"))
      << where(f);
  photo(f, "12-forum-space-with-the-feeds-post", forum.pid);
  ASSERT_TRUE(frame_true(s, click("[...d.querySelectorAll('.search-card-title a')].find((a) => "
                                  "a.textContent === 'Welcome to the suite')")));
  ASSERT_TRUE(wait_view(f, [&](const Json& j) { return j["path"] == thread_path; }, v))
      << v << session_.host().stderr_text();
  ASSERT_TRUE(frame_true(f, "return d.body.innerText.includes('A reply from the suite');"));
  shot("13-forum-from-search", forum.pid);

  // Every app, and the grid, at 1280x800.
  struct Wide {
    StartedApp* app;
    const char* stage;
  };
  for (const Wide& w : {Wide{&forum, "14-forum-1280"}, Wide{&chat, "15-chat-1280"}, Wide{&feed, "16-feed-1280"},
                        Wide{&wiki, "17-wiki-1280"}, Wide{&search, "18-search-1280"}}) {
    ASSERT_NO_FATAL_FAILURE(resize_window(*w.app->client, w.app->pid, 1280, 800));
    photo(*w.app->client, w.stage, w.app->pid);
  }
  ASSERT_NO_FATAL_FAILURE(resize_window(session_.host().client(), session_.pid(), 1280, 800));
  // The host has no shell command to come forward: the window system raises it.
  for (const std::string& id : windows_of(session_.pid())) {
    EXPECT_TRUE(lanternhub::testing::output_of("xdotool", {"windowraise", id}));
  }
  shot("19-host-grid-1280", session_.pid());

  // Neither running app was started a second time by the hand-overs.
  EXPECT_EQ(session_.app_pids("forum"), std::vector<pid_t>{forum.pid});
  EXPECT_EQ(session_.app_pids("chat"), std::vector<pid_t>{chat.pid});

  // The node holds what was written.
  auto replies = lanternhub::testing::node_call(*node, "get_replies", {{"content_id", refs.at("welcome")}});
  ASSERT_TRUE(replies) << replies.error();
  EXPECT_EQ((*replies)["total_count"], 2) << *replies;

  session_.quit({&search, &wiki, &feed, &chat, &forum});
}

}  // namespace
}  // namespace e2e
