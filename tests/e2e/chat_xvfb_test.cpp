// The chat in the real framelet-chat under Xvfb, started as the host starts
// it (--app-id chat --data-dir <network folder>) beside a stand-in seeded
// with two followed spaces, their channels and messages. A second stand-in
// over the same store writes as another person would. Screenshots go to
// forum-shots/chat-<test>/ beside the forum's.
#include <cstdlib>

#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::eventually;
using webframe::testing::write_file;

constexpr const char* kGrace = "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29";

const std::string kFixture = std::string(R"({
  "identity_name": "Node",
  "spaces": [{"name": "Lobby"}, {"name": "Garden Club"}, {"name": "Elsewhere"}],
  "profiles": [{"user": "node", "display_name": "Ada"}, {"user": ")") + kGrace + R"(", "display_name": "Grace"}],
  "posts": [
    {"ref": "general", "space": "Lobby", "author": "node", "title": "general", "body": "", "created_at": 1700000000},
    {"ref": "frontend", "space": "Lobby", "author": "node", "title": "[Dev] Frontend chat", "body": "", "created_at": 1700000100},
    {"ref": "seeds", "space": "Garden Club", "author": "node", "title": "seed-swap", "body": "", "created_at": 1700000050}],
  "replies": [
    {"ref": "hello", "parent": "general", "author": "node", "body": "Welcome to the lobby!", "created_at": 1700000200},
    {"ref": "hi", "parent": "general", "author": ")" + kGrace + R"(", "body": "Hi Ada, glad to be here.", "created_at": 1700000260}],
  "follows": [{"user": "node", "space": "Lobby"}, {"user": "node", "space": "Garden Club"}]
})";

// What the frame shows: its route, the rail, the sidebar's channels with
// their marks, the open channel and its messages.
const std::string kChatView = in_frame(R"(
  const text = (sel) => { const e = d.querySelector(sel); return e ? e.textContent.trim() : null; };
  return {
    path: w.location.pathname,
    width: w.innerWidth,
    title: d.title,
    rail: [...d.querySelectorAll('nav[aria-label="Servers"] .chat-rail-servers a')].map((a) => a.getAttribute('aria-label')),
    activeServer: (d.querySelector('nav[aria-label="Servers"] a[aria-current="page"]') || {}).ariaLabel || null,
    server: text('.chat-sidebar-head h2'),
    channels: [...d.querySelectorAll('.chat-channel')].map((a) => ({
      name: a.querySelector('.chat-channel-name').textContent,
      unread: a.classList.contains('unread'),
      active: a.classList.contains('active'),
      badge: a.querySelector('.chat-unread-badge') ? a.querySelector('.chat-unread-badge').textContent : null })),
    categories: [...d.querySelectorAll('.chat-category-head')].map((e) => e.textContent.replace(/[▸▾]/g, '').trim()),
    heading: text('.chat-area-head h1'),
    messages: [...d.querySelectorAll('.chat-message-text')].map((e) => e.textContent),
    authors: [...d.querySelectorAll('.chat-author')].map((e) => e.textContent),
    statuses: [...d.querySelectorAll('.chat-message')].map((e) => e.className.replace(/.*status-/, '')),
    composer: (d.querySelector('textarea.chat-composer-field') || {}).placeholder || null,
    user: text('.chat-user-name'),
    visible: d.body ? d.body.innerText.slice(0, 600) : null,
  };)");

class ChatXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("chat-");
  }

  void open(const char* program = E2E_CHAT) {
    const fs::path fixture = root_.path() / "fixture.json";
    write_file(fixture, kFixture);
    auto started_node = Node::start(qn_program(E2E_QN), {"--store", store().string(), "--seed-fixture", fixture.string()});
    ASSERT_TRUE(started_node) << started_node.error();
    node_ = std::move(*started_node);
    auto started = launch_app(program, "chat", node_->network_dir(), root_ / "config");
    ASSERT_TRUE(started) << started.error();
    shell_ = std::move(*started);
    ASSERT_TRUE(shell_->client().wait_loaded()) << shell_->stderr_text();
  }

  // The store the chat's node opens; another stand-in over it writes as another person would.
  fs::path store() { return root_.path() / "qn.sqlite"; }

  bool wait_chat(const std::function<bool(const Json&)>& ok, Json& last, std::chrono::milliseconds timeout = 60s) {
    return eventually(
        [&] {
          auto r = shell_->client().eval(kChatView);
          last = r ? *r : Json();
          return last.is_object() && ok(last);
        },
        timeout);
  }

  bool click(const std::string& selector) {
    auto r = shell_->client().eval(in_frame("const e = d.querySelector(" + Json(selector).dump() +
                                            "); if (!e) return false; e.click(); return true;"));
    return r && *r == true;
  }

  // Waits for the frame's text to hold `text`; a failed wait prints what was there.
  ::testing::AssertionResult shows(const std::string& text) {
    std::string seen;
    const bool ok = eventually(
        [&] {
          auto r = shell_->client().eval(in_frame("return d.body ? d.body.innerText : '';"));
          seen = r && r->is_string() ? r->get<std::string>() : "";
          return seen.find(text) != std::string::npos;
        },
        60s);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << text << "\" in: " << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);
  }

  std::unique_ptr<Node> node_;
  std::unique_ptr<AutomatedProgram> shell_;
};

Json channel(const Json& v, const std::string& name) {
  for (const auto& c : v["channels"]) {
    if (c["name"] == name) return c;
  }
  return Json();
}

TEST_F(ChatXvfb, TheRailChannelsAndALiveStream) {
  ASSERT_NO_FATAL_FAILURE(open());
  const int pid = shell_->process().pid();
  const auto refs = node_->fixture_refs();
  ASSERT_TRUE(refs.contains("general")) << node_->output();

  // The landing path opens the first server of the rail and its newest
  // channel; Lobby is then one click away.
  Json v;
  ASSERT_TRUE(wait_chat([](const Json& j) {
    return j["rail"].size() == 2 && !j["heading"].is_null() && j["server"] == j["rail"][0];
  }, v)) << v << shell_->stderr_text() << node_->output();
  EXPECT_EQ(v["title"], "Korvalent Chat");
  EXPECT_EQ(v["activeServer"], v["rail"][0]) << v;
  const Json rail = v["rail"];
  EXPECT_TRUE(rail == Json({"Lobby", "Garden Club"}) || rail == Json({"Garden Club", "Lobby"})) << v;
  EXPECT_EQ(v["user"], "Ada") << v;
  ASSERT_TRUE(click("nav[aria-label=\"Servers\"] a[aria-label=\"Lobby\"]"));
  // A server opens on its channel of the latest activity: #general, whose
  // messages are newer than the other channel.
  ASSERT_TRUE(wait_chat([](const Json& j) {
    return j["server"] == "Lobby" && j["channels"].size() == 2 && j["heading"] == "#general" &&
           j["messages"].size() == 3 && j["activeServer"] == "Lobby";
  }, v)) << v;
  EXPECT_EQ(v["categories"], Json({"DEV", "TEXT CHANNELS"})) << v;
  // The channel the server opened on is read; the other carries its mark.
  int unread = 0;
  for (const auto& c : v["channels"]) {
    EXPECT_NE(c["active"] == true, c["unread"] == true) << v;
    if (c["unread"] == true) {
      EXPECT_EQ(c["badge"], "1") << v;
      ++unread;
    }
  }
  EXPECT_EQ(unread, 1) << v;
  shot("01-server", pid);

  // Opening the other channel clears its mark and shows its post alone.
  ASSERT_TRUE(click(".chat-channel[href$=\"" + refs.at("frontend") + "\"]"));
  ASSERT_TRUE(wait_chat([](const Json& j) {
    return j["heading"] == "#frontend-chat" && j["messages"].size() == 1;
  }, v)) << v;
  EXPECT_EQ(channel(v, "frontend-chat")["unread"], false) << v;
  EXPECT_EQ(channel(v, "frontend-chat")["badge"], nullptr) << v;

  // Back on #general: its stream, post pinned first.
  ASSERT_TRUE(click(".chat-channel[href$=\"" + refs.at("general") + "\"]"));
  ASSERT_TRUE(wait_chat([](const Json& j) {
    // Authors go by their profiles' names once those are read.
    return j["heading"] == "#general" && j["messages"].size() == 3 && j["authors"] == Json({"Ada", "Grace"});
  }, v)) << v;
  EXPECT_EQ(v["messages"], Json({"general", "Welcome to the lobby!", "Hi Ada, glad to be here."})) << v;
  EXPECT_EQ(channel(v, "general")["unread"], false) << v;
  EXPECT_EQ(v["authors"], Json({"Ada", "Grace"})) << v;
  shot("02-channel", pid);

  // Grace answers through a node of her own over the same store: the
  // message appears without a reload, once.
  const fs::path later = root_.path() / "later.json";
  write_file(later, std::string(R"({"replies": [{"parent": ")") + refs.at("general") +
                        R"(", "author": ")" + kGrace + R"(", "body": "Posted from another node."}]})");
  auto other = Node::start(qn_program(E2E_QN), {"--store", store().string(), "--seed-fixture", later.string()});
  ASSERT_TRUE(other) << other.error();
  ASSERT_TRUE(wait_chat([](const Json& j) {
    return j["messages"].size() == 4 && j["messages"][3] == "Posted from another node.";
  }, v)) << v << node_->output() << (*other)->output();
  EXPECT_EQ(v["heading"], "#general");
  shot("03-live-message", pid);

  // The wider window a user may open: nothing cut off.
  const std::string resize = "for id in $(xdotool search --onlyvisible --pid " + std::to_string(pid) +
                             "); do xdotool windowsize $id 1280 800; done";
  EXPECT_EQ(std::system(resize.c_str()), 0);
  ASSERT_TRUE(wait_chat([](const Json& j) { return j["width"] == 1280 && j["messages"].size() == 4; }, v)) << v;
  shot("04-wide", pid);
}

// The test build mines at the lowered difficulty, so a message goes out in a moment.
TEST_F(ChatXvfb, AMessageFromTheComposerReachesTheStream) {
  ASSERT_NO_FATAL_FAILURE(open(E2E_CHAT_TEST));
  const int pid = shell_->process().pid();
  const auto refs = node_->fixture_refs();
  ASSERT_TRUE(refs.contains("general")) << node_->output();
  Json v;
  // The landing opens the rail's first server first; Lobby is picked after that.
  ASSERT_TRUE(wait_chat([](const Json& j) {
    return j["rail"].size() == 2 && !j["heading"].is_null() && j["server"] == j["rail"][0];
  }, v)) << v << shell_->stderr_text();
  ASSERT_TRUE(click("nav[aria-label=\"Servers\"] a[aria-label=\"Lobby\"]"));
  ASSERT_TRUE(wait_chat([](const Json& j) { return j["server"] == "Lobby" && j["channels"].size() == 2; }, v)) << v;
  ASSERT_TRUE(click(".chat-channel[href$=\"" + refs.at("general") + "\"]"));
  ASSERT_TRUE(wait_chat([](const Json& j) {
    return j["heading"] == "#general" && j["messages"].size() == 3 && j["composer"] == "Message #general";
  }, v)) << v;

  // Typed, then Enter, as a user sends it.
  auto typed = shell_->client().eval(in_frame(R"(
    const box = d.querySelector('textarea.chat-composer-field');
    if (!box || box.disabled) return false;
    Object.getOwnPropertyDescriptor(w.HTMLTextAreaElement.prototype, 'value').set.call(box, 'Sent from the composer');
    box.dispatchEvent(new w.Event('input', {bubbles: true}));
    return true;)"));
  ASSERT_TRUE(typed && *typed == true) << (typed ? typed->dump() : typed.error());
  ASSERT_TRUE(eventually([&] {
    auto r = shell_->client().eval(in_frame("return !!d.querySelector('button[aria-label=\"Send message\"]');"));
    return r && *r == true;
  }, 60s));
  shot("05-composer-typed", pid);
  auto sent = shell_->client().eval(in_frame(R"(
    const box = d.querySelector('textarea.chat-composer-field');
    box.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true}));
    return true;)"));
  ASSERT_TRUE(sent && *sent == true);

  // Mined, signed, accepted by the node and read back: shown once, as sent,
  // and the composer is empty again.
  ASSERT_TRUE(wait_chat([](const Json& j) {
    // The author goes by the profile's name once it is read.
    if (j["messages"].size() != 4 || j["messages"][3] != "Sent from the composer" || j["authors"] != Json({"Ada", "Grace", "Ada"})) return false;
    for (const auto& s : j["statuses"]) {
      if (s != "sent") return false;
    }
    return true;
  }, v)) << v << shell_->stderr_text() << node_->output();
  auto left = shell_->client().eval(in_frame("return d.querySelector('textarea.chat-composer-field').value;"));
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, "") << v;
  EXPECT_EQ(v["authors"], Json({"Ada", "Grace", "Ada"})) << v;
  shot("06-message-sent", pid);

  // A reaction on the sent message, picked from the item's picker.
  auto opened = shell_->client().eval(in_frame(R"(
    const item = [...d.querySelectorAll('.chat-message')].find((e) => e.textContent.includes('Sent from the composer'));
    const add = item && item.querySelector('button[aria-label="Add reaction"]');
    if (!add) return false;
    add.click();
    return true;)"));
  ASSERT_TRUE(opened && *opened == true);
  ASSERT_TRUE(click("button[aria-label=\"React with 👍\"]"));
  std::string badges;
  ASSERT_TRUE(eventually([&] {
    auto r = shell_->client().eval(in_frame(
        "return [...d.querySelectorAll('.chat-reaction[aria-pressed]')].map((b) => b.ariaLabel).join('|');"));
    badges = r && r->is_string() ? r->get<std::string>() : "";
    return badges == "👍 reaction, 1 person";
  }, 60s)) << badges << shell_->stderr_text();
  shot("06b-reaction", pid);

  // An image picked in the composer goes up with the text; the stream shows
  // it in the message's gallery, read back from the node.
  auto attached = shell_->client().eval(in_frame(R"(
    const input = d.querySelector('#chat-composer input[type=file]');
    if (!input) return false;
    const c = d.createElement('canvas'); c.width = 160; c.height = 90;
    const g = c.getContext('2d'); g.fillStyle = '#3b82f6'; g.fillRect(0, 0, 160, 90); g.fillStyle = '#f47067'; g.fillRect(20, 20, 60, 50);
    const bytes = Uint8Array.from(w.atob(c.toDataURL('image/png').split(',')[1]), (ch) => ch.charCodeAt(0));
    const t = new w.DataTransfer();
    t.items.add(new w.File([bytes], 'squares.png', {type: 'image/png'}));
    input.files = t.files;
    input.dispatchEvent(new w.Event('change', {bubbles: true}));
    const box = d.querySelector('textarea.chat-composer-field');
    Object.getOwnPropertyDescriptor(w.HTMLTextAreaElement.prototype, 'value').set.call(box, 'With a picture');
    box.dispatchEvent(new w.Event('input', {bubbles: true}));
    return true;)"));
  ASSERT_TRUE(attached && *attached == true) << (attached ? attached->dump() : attached.error());
  std::string previews;
  ASSERT_TRUE(eventually([&] {
    auto r = shell_->client().eval(in_frame(
        "return d.querySelectorAll('.chat-attachment img').length + ':' + !!d.querySelector('button[aria-label=\"Send message\"]');"));
    previews = r && r->is_string() ? r->get<std::string>() : "";
    return previews == "1:true";
  }, 60s)) << previews;
  shot("06c-image-attached", pid);
  ASSERT_TRUE(click("button[aria-label=\"Send message\"]"));
  std::string gallery;
  ASSERT_TRUE(eventually([&] {
    auto r = shell_->client().eval(in_frame(R"(
      const item = [...d.querySelectorAll('.chat-message')].find((e) => e.textContent.includes('With a picture'));
      if (!item) return 'no item';
      const img = item.querySelector('.chat-message-images img');
      return item.className.replace(/.*status-/, '') + ':' + (img && img.src.startsWith('data:image/') && img.naturalWidth === 160 ? 'image' : 'none');)"));
    gallery = r && r->is_string() ? r->get<std::string>() : "";
    return gallery == "sent:image";
  }, 60s)) << gallery << shell_->stderr_text() << node_->output();
  shot("06d-image-in-stream", pid);

  // A photo over the node's 1 MB cap, sent alone: compressed to a JPEG on
  // the way up, and shown from the node as such.
  auto big = shell_->client().eval(in_frame(R"(
    const input = d.querySelector('#chat-composer input[type=file]');
    if (!input) return 0;
    const c = d.createElement('canvas'); c.width = 1100; c.height = 1100;
    const g = c.getContext('2d');
    const px = g.createImageData(1100, 1100);
    for (let i = 0; i < px.data.length; i++) px.data[i] = (i % 4 === 3) ? 255 : Math.floor(Math.random() * 256);
    g.putImageData(px, 0, 0);
    const bytes = Uint8Array.from(w.atob(c.toDataURL('image/png').split(',')[1]), (ch) => ch.charCodeAt(0));
    const t = new w.DataTransfer();
    t.items.add(new w.File([bytes], 'noise.png', {type: 'image/png'}));
    input.files = t.files;
    input.dispatchEvent(new w.Event('change', {bubbles: true}));
    return bytes.length;)"));
  ASSERT_TRUE(big && big->is_number()) << (big ? big->dump() : big.error());
  ASSERT_GT(big->get<double>(), 1048576.0) << *big;
  ASSERT_TRUE(eventually([&] {
    auto r = shell_->client().eval(in_frame("return d.querySelectorAll('.chat-attachment').length === 1 && !!d.querySelector('button[aria-label=\"Send message\"]');"));
    return r && *r == true;
  }, 60s));
  ASSERT_TRUE(click("button[aria-label=\"Send message\"]"));
  std::string jpeg;
  ASSERT_TRUE(eventually([&] {
    auto r = shell_->client().eval(in_frame(R"(
      const items = [...d.querySelectorAll('.chat-message')].filter((e) => !e.querySelector('.chat-message-text'));
      const item = items[items.length - 1];
      if (!item) return 'no item';
      const img = item.querySelector('.chat-message-images img');
      return item.className.replace(/.*status-/, '') + ':' + (img ? img.src.slice(0, 15) : 'none');)"));
    jpeg = r && r->is_string() ? r->get<std::string>() : "";
    return jpeg == "sent:data:image/jpeg";
  }, 60s)) << jpeg << shell_->stderr_text() << node_->output();
  shot("06d2-compressed-image", pid);

  // Focus on Grace's message shows its actions: reaction, reply, block and report.
  auto focused = shell_->client().eval(in_frame(R"(
    const item = [...d.querySelectorAll('.chat-message')].find((e) => e.textContent.includes('glad to be here'));
    if (!item) return '';
    item.focus();
    return [...item.querySelectorAll('[aria-label="Message actions"] button')].map((b) => b.ariaLabel || b.title).join('|');)"));
  ASSERT_TRUE(focused && focused->is_string()) << (focused ? focused->dump() : focused.error());
  EXPECT_NE(focused->get<std::string>().find("Reply to message"), std::string::npos) << *focused;
  EXPECT_NE(focused->get<std::string>().find("Report message"), std::string::npos) << *focused;
  shot("06e-actions", pid);

  // Reply on Grace's message: the composer says what it answers.
  auto replied = shell_->client().eval(in_frame(R"(
    const item = [...d.querySelectorAll('.chat-message')].find((e) => e.textContent.includes('glad to be here'));
    const b = item && item.querySelector('button[aria-label="Reply to message"]');
    if (!b) return false;
    b.click();
    return true;)"));
  ASSERT_TRUE(replied && *replied == true);
  ASSERT_TRUE(shows("Replying to message")) << shell_->stderr_text();
  shot("06e-reply-bar", pid);
  ASSERT_TRUE(click("button[aria-label=\"Cancel reply\"]"));

  // A report of Grace's message: the dialog tells what the node answered.
  auto reporting = shell_->client().eval(in_frame(R"(
    const item = [...d.querySelectorAll('.chat-message')].find((e) => e.textContent.includes('glad to be here'));
    const b = item && item.querySelector('button[aria-label="Report message"]');
    if (!b) return false;
    b.click();
    return true;)"));
  ASSERT_TRUE(reporting && *reporting == true);
  auto reason = shell_->client().eval(in_frame(R"(
    const input = [...d.querySelectorAll('.kv-modal input[type=radio]')].find((i) => i.value === 'advertising');
    if (!input) return false;
    input.click();
    const go = [...d.querySelectorAll('.kv-modal button')].find((b) => b.textContent.trim() === 'Report');
    if (!go || go.disabled) return false;
    return true;)"));
  ASSERT_TRUE(reason && *reason == true) << (reason ? reason->dump() : reason.error());
  shot("06f-report-dialog", pid);
  auto submitted = shell_->client().eval(in_frame(R"(
    const go = [...d.querySelectorAll('.kv-modal button')].find((b) => b.textContent.trim() === 'Report');
    go.click();
    return true;)"));
  ASSERT_TRUE(submitted && *submitted == true);
  ASSERT_TRUE(shows("Report Submitted")) << shell_->stderr_text() << node_->output();
  shot("06g-report-submitted", pid);
  ASSERT_TRUE(click(".kv-modal .kv-button-primary"));

  const std::string resize = "for id in $(xdotool search --onlyvisible --pid " + std::to_string(pid) +
                             "); do xdotool windowsize $id 1280 800; done";
  EXPECT_EQ(std::system(resize.c_str()), 0);
  ASSERT_TRUE(wait_chat([](const Json& j) { return j["width"] == 1280 && j["messages"].size() == 5; }, v)) << v;
  shot("07-message-sent-wide", pid);
}

}  // namespace
}  // namespace e2e
