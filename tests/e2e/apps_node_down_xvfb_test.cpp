// The five apps open in their installed shells beside one stand-in, each
// with something typed, when the node stops: every app says plainly that the
// node is not running, a send fails before any mining and keeps what was
// typed, the chat pauses its composer, the status bars show no figures of
// the silent node as current, and the notice takes its own room above each
// app's header at 1000x680 and 1280x800. Screenshots go to
// forum-shots/node-down-<test>/.
#include "app_shells.h"
#include "host_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;

// The runtime's texts (lib/nodeReachability.ts, the chat's composer).
constexpr const char* kNotice =
    "The node is not running: it cannot be reached. Sending is paused until it answers again; "
    "what you type is kept.";
constexpr const char* kSendFailed =
    "The node is not running: it cannot be reached. Nothing was sent.";
constexpr const char* kChatPaused = "Sending is paused: the node cannot be reached.";

const std::string kFixture = R"({
  "identity_name": "Node",
  "spaces": [{"name": "General"}, {"name": "Lobby"}, {"name": "@wiki:Notes"}],
  "profiles": [{"user": "node", "display_name": "Ada"}],
  "posts": [
    {"ref": "general", "space": "Lobby", "author": "node", "title": "general", "body": "", "created_at": 1700000000},
    {"ref": "hello", "space": "General", "author": "node", "title": "Hello", "body": "First post", "created_at": 1700000100}],
  "follows": [{"user": "node", "space": "Lobby"}, {"user": "node", "space": "General"}]
})";

// Installs, once per page, a watch that remembers whether a mining display
// ever showed (the runtime's progress view).
const std::string kWatchMining = R"(
  if (!w.__miningSeen) {
    w.__miningSeen = {seen: false};
    const look = () => { if (d.querySelector('.korvalent-pow-progress')) w.__miningSeen.seen = true; };
    new w.MutationObserver(look).observe(d.body, {childList: true, subtree: true});
    look();
  }
  return true;)";

// The top of each app's header: its bar, or in the chat its rail, the
// server's title and the channel's.
const std::map<std::string, std::vector<std::string>> kHeaderTops = {
    {"forum", {".forum-header"}},
    {"feed", {".feed-header"}},
    {"chat", {".chat-rail", ".chat-sidebar-head", ".chat-area-head"}},
    {"wiki", {".wiki-header"}},
    {"search", {".search-header"}},
};

class AppsNodeDownXvfb : public AppShells {
 protected:
  void SetUp() override {
    AppShells::SetUp();
    shots_in("node-down-");
  }

  // The frame's whole text.
  std::string text(AutomationClient& c) {
    const Json r = frame_eval(c, "return d.body ? d.body.innerText : '';");
    return r.is_string() ? r.get<std::string>() : "";
  }

  ::testing::AssertionResult shows(AutomationClient& c, const std::string& wanted,
                                   std::chrono::milliseconds timeout = 60s) {
    std::string seen;
    if (eventually([&] { return (seen = text(c)).find(wanted) != std::string::npos; }, timeout))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << wanted << "\" in: " << seen.substr(0, 3000);
  }

  // The page helpers keep the node's address and cookie once it is gone.
  Json ev(AutomationClient& c, const std::string& script) {
    return frame_eval(c, page_ + script, 60s);
  }
  bool ok(AutomationClient& c, const std::string& script, std::chrono::milliseconds timeout = 60s) {
    return frame_true(c, page_ + script, timeout);
  }
  void snap(AutomationClient& c, AutomatedProgram& app, const std::string& stage) {
    EXPECT_TRUE(raise_window(c));
    EXPECT_TRUE(painted(c));
    shot(stage, app.process().pid());
  }

  // Every header top of `app` lies wholly below the notice's bottom edge.
  void expect_header_below_notice(AutomationClient& c, const std::string& app) {
    const Json seen = ev(c, "const notice = d.querySelector('.kv-node-down'); const tops = " +
                                Json(kHeaderTops.at(app)).dump() + R"(.map((s) => {
        const e = d.querySelector(s);
        return e ? e.getBoundingClientRect().top : null;
      });
      return {bottom: notice ? notice.getBoundingClientRect().bottom : null, tops};)");
    ASSERT_TRUE(seen.is_object() && seen["bottom"].is_number()) << app << ": " << seen;
    EXPECT_GT(seen["bottom"].get<double>(), 0) << app << ": " << seen;
    for (const Json& top : seen["tops"]) {
      EXPECT_TRUE(top.is_number() && top.get<double>() >= seen["bottom"].get<double>())
          << app << ": the header starts under the notice: " << seen;
    }
  }

  std::string page_;
};

TEST_F(AppsNodeDownXvfb, EveryAppSaysTheNodeStoppedAndASendFailsBeforeMining) {
  ASSERT_NO_FATAL_FAILURE(start_node(kFixture));
  const auto refs = node_->fixture_refs();
  ASSERT_TRUE(refs.contains("general")) << node_->output();
  page_ = helpers(*node_);

  // The forum, on its new-thread page with a title and a body typed.
  auto started = start_forum(E2E_FORUM, node_->network_dir());
  ASSERT_TRUE(started) << started.error();
  shell_ = std::move(*started);
  ASSERT_TRUE(shell_->client().wait_loaded()) << shell_->stderr_text();
  auto& forum = shell_->client();
  ASSERT_FALSE(open_new_thread(forum, node_->network_dir()).empty());
  ASSERT_TRUE(ok(forum, R"(
    setField(d.getElementById('new-thread-title'), 'Kept title');
    setField(d.querySelector('main textarea'), 'Kept body');
    return true;)"));

  // The feed, on its compose page with a space chosen and a post typed.
  auto& feed = open_app("feed").client();
  ASSERT_NO_FATAL_FAILURE(route_app("feed", "/compose"));
  ASSERT_TRUE(ok(feed, R"(
    const s = d.querySelector('main select');
    const o = s && [...s.options].find((e) => e.value);
    if (!o) return false;
    Object.getOwnPropertyDescriptor(w.HTMLSelectElement.prototype, 'value').set.call(s, o.value);
    s.dispatchEvent(new w.Event('change', {bubbles: true}));
    setField(d.querySelector('main input[type=text]'), 'Feed title');
    setField(d.querySelector('main textarea'), 'Feed body');
    return true;)"));

  // The chat, in Lobby's #general with a message typed.
  auto& chat = open_app("chat").client();
  ASSERT_TRUE(ok(chat,
                 "const a = d.querySelector('nav[aria-label=\"Servers\"] "
                 "a[aria-label=\"Lobby\"]'); if (!a) return false; a.click(); return true;"));
  ASSERT_TRUE(ok(chat, "const a = d.querySelector('.chat-channel[href$=\"" + refs.at("general") +
                           "\"]'); if (!a) return false; a.click(); return true;"));
  ASSERT_TRUE(ok(chat, R"(
    const box = d.querySelector('textarea.chat-composer-field');
    if (!box || box.disabled) return false;
    setField(box, 'Chat message');
    return !!d.querySelector('button[aria-label="Send message"]');)"));

  // The wiki and the search, with the node's figures in their status bars.
  auto& wiki = open_app("wiki").client();
  auto& search = open_app("search").client();
  // The wiki, on the new-page form of its namespace with a page typed.
  ASSERT_TRUE(ok(wiki, R"(
    const a = [...d.querySelectorAll('.wiki-namespace-card')].find((e) => e.textContent.startsWith('Notes'));
    if (!a) return false; a.click(); return true;)"));
  ASSERT_TRUE(ok(wiki, R"(
    const a = d.querySelector('main a[href$="/new"]'); if (!a) return false; a.click(); return true;)"));
  ASSERT_TRUE(ok(wiki, R"(
    const t = d.querySelector('input[aria-label=Title]'), c = d.querySelector('textarea[aria-label=Content]');
    if (!t || !c) return false;
    setField(t, 'Wiki title'); setField(c, 'Wiki text');
    return true;)"));
  for (AutomationClient* c : {&wiki, &search}) EXPECT_TRUE(shows(*c, "Sync 100%"));
  // Nothing said about the node while it runs.
  for (AutomationClient* c : {&forum, &feed, &chat, &wiki, &search}) {
    EXPECT_TRUE(frame_true(*c, "return !d.querySelector('.kv-node-down');", 5s));
  }
  snap(forum, *shell_, "01-forum-typed");
  snap(feed, *apps_["feed"], "02-feed-typed");
  snap(chat, *apps_["chat"], "03-chat-typed");

  node_.reset();

  // Every app says so, within a few probes; the chat once, where its
  // composer is, and not also along the top edge.
  for (AutomationClient* c : {&forum, &feed, &wiki, &search}) {
    EXPECT_TRUE(frame_true(
        *c,
        "return d.querySelector('.kv-node-down')?.textContent === " + Json(kNotice).dump() + ";",
        60s));
  }
  EXPECT_TRUE(shows(chat, kChatPaused));
  const std::string chat_text = text(chat);
  EXPECT_EQ(chat_text.find("The node is not running"), std::string::npos) << chat_text;
  EXPECT_EQ(chat_text.find(kChatPaused), chat_text.rfind(kChatPaused)) << chat_text;
  EXPECT_TRUE(ok(chat, "return !d.querySelector('.kv-node-down');"));

  // The notice lies above each header, not over it.
  const std::vector<std::pair<std::string, AutomationClient*>> all = {
      {"forum", &forum}, {"feed", &feed}, {"chat", &chat}, {"wiki", &wiki}, {"search", &search}};
  for (const auto& [name, c] : all) {
    if (name != "chat") expect_header_below_notice(*c, name);
  }

  // The forum's send fails before any mining; what was typed stays.
  ASSERT_TRUE(ok(forum, kWatchMining));
  ASSERT_TRUE(ok(forum, "button('Create Thread').click(); return true;"));
  EXPECT_TRUE(shows(forum, kSendFailed));
  EXPECT_EQ(
      ev(forum,
         "return {mined: w.__miningSeen.seen, title: d.getElementById('new-thread-title').value, "
         "body: d.querySelector('main textarea').value};"),
      Json({{"mined", false}, {"title", "Kept title"}, {"body", "Kept body"}}));
  EXPECT_EQ(text(forum).find("Failed to sign"), std::string::npos);
  snap(forum, *shell_, "04-forum-node-down");

  // The feed's likewise.
  ASSERT_TRUE(ok(feed, kWatchMining));
  ASSERT_TRUE(ok(feed,
                 "const b = d.querySelector('main button[type=submit]'); if (!b || b.disabled) "
                 "return false; b.click(); return true;"));
  EXPECT_TRUE(shows(feed, kSendFailed));
  EXPECT_EQ(ev(feed,
               "return {mined: w.__miningSeen.seen, title: d.querySelector('main "
               "input[type=text]').value, body: d.querySelector('main textarea').value};"),
            Json({{"mined", false}, {"title", "Feed title"}, {"body", "Feed body"}}));
  snap(feed, *apps_["feed"], "05-feed-node-down");

  // The chat's composer is paused: no Send, Enter sends nothing, the text stays.
  ASSERT_TRUE(ok(chat, kWatchMining));
  ASSERT_TRUE(ok(chat, R"(
    const box = d.querySelector('textarea.chat-composer-field');
    box.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true}));
    return true;)"));
  EXPECT_EQ(
      ev(chat,
         "return {send: !!d.querySelector('button[aria-label=\"Send message\"]'), mined: "
         "w.__miningSeen.seen, text: d.querySelector('textarea.chat-composer-field').value};"),
      Json({{"send", false}, {"mined", false}, {"text", "Chat message"}}));
  snap(chat, *apps_["chat"], "06-chat-node-down");

  // The wiki's save likewise: its own progress never counts an attempt.
  ASSERT_TRUE(ok(wiki, R"(
    w.__wikiMined = false;
    const look = () => {
      const m = /Attempts: ([0-9][0-9,.\s]*)/.exec(d.body.innerText);
      if (m && Number(m[1].replace(/[^0-9]/g, '')) > 0) w.__wikiMined = true;
    };
    new w.MutationObserver(look).observe(d.body, {childList: true, subtree: true, characterData: true});
    const b = button('Create Page'); if (!b || b.disabled) return false; b.click(); return true;)"));
  EXPECT_TRUE(shows(wiki, kSendFailed));
  EXPECT_EQ(ev(wiki,
               "return {mined: w.__wikiMined, title: d.querySelector('input[aria-label=Title]').value, "
               "text: d.querySelector('textarea[aria-label=Content]').value};"),
            Json({{"mined", false}, {"title", "Wiki title"}, {"text", "Wiki text"}}));

  // The bars: disconnected, and the last figures marked as such.
  for (AutomationClient* c : {&wiki, &search}) {
    EXPECT_TRUE(frame_true(*c, R"(
      const bar = d.querySelector('.kv-status-bar')?.textContent ?? '';
      return bar.includes('Disconnected') && bar.includes('Last known:');)",
                           60s));
  }
  snap(wiki, *apps_["wiki"], "07-wiki-node-down");
  snap(search, *apps_["search"], "08-search-node-down");

  // No read that failed shows the engine's own text for a fetch that found
  // no server (WebKit's, and Chromium's where a page was written against it).
  for (const auto& [name, c] : all) {
    const std::string seen = text(*c);
    for (const char* raw : {"Load failed", "Failed to fetch"}) {
      EXPECT_EQ(seen.find(raw), std::string::npos) << name << " shows \"" << raw << "\": " << seen;
    }
  }

  // The same in windows of 1280x800.
  int stage = 9;
  for (const auto& [name, c] : all) {
    AutomatedProgram& app = name == "forum" ? *shell_ : *apps_[name];
    ASSERT_NO_FATAL_FAILURE(resize_window(app.client(), app.process().pid(), 1280, 800));
    EXPECT_TRUE(frame_true(*c, "return w.innerWidth === 1280;"));
    if (name != "chat") expect_header_below_notice(*c, name);
    snap(*c, app, (stage < 10 ? "0" : "") + std::to_string(stage) + "-" + name + "-1280x800");
    ++stage;
  }

  for (auto& [name, app] : apps_) {
    auto code = app->quit();
    EXPECT_TRUE(code) << name << ": " << code.error();
  }
  auto code = shell_->quit();
  EXPECT_TRUE(code) << code.error();
}

}  // namespace
}  // namespace e2e
