// Two people in two real framelet-chat windows under Xvfb, each on a
// stand-in of their own over one store (the test build, mining at the
// lowered difficulty): a private channel made on its creation page, an
// invite code handed on and redeemed, messages both ways; and a direct
// message asked for from the forum's "Message" button, handed to the chat
// as the host hands it (the route file), accepted on the other side and
// answered. Screenshots go to forum-shots/chat-<test>/.
#include <cstdlib>

#include "forum_harness.h"
#include "host_session.h"
#include "webframe/files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;
using webframe::testing::write_file;

// Sets the React-controlled field `selector` finds as typing does (it is not focused).
std::string set_field(const std::string& selector, const std::string& text) {
  return "const e = d.querySelector(" + Json(selector).dump() +
         "); if (!e || e.disabled) return false; "
         "const proto = e.tagName === 'TEXTAREA' ? w.HTMLTextAreaElement.prototype : "
         "w.HTMLInputElement.prototype; "
         "Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, " +
         Json(text).dump() + "); e.dispatchEvent(new w.Event('input', {bubbles: true})); return true;";
}

// Clicks the enabled button whose text (or accessible name) is `label`, within `scope`.
std::string click_button(const std::string& label, const std::string& scope = "d") {
  return "const b = " + button(label, scope) + "; if (!b) return false; b.click(); return true;";
}

// What a chat window shows, for failure messages.
const std::string kChatState = in_frame(R"(
  return {path: w.location.pathname,
          heading: (d.querySelector('main h1') || d.querySelector('.chat-area-head h1') || {}).textContent || null,
          text: d.body ? d.body.innerText.slice(0, 800) : null};)");

class ChatPrivateXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("chat-");
  }

  fs::path store() { return root_.path() / "shared.sqlite"; }

  std::unique_ptr<Node> node(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--auto-sponsor", "--store", store().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto started = Node::start(qn_program(E2E_QN), args);
    EXPECT_TRUE(started) << started.error();
    return started ? std::move(*started) : nullptr;
  }

  std::string key_of(Node& n) {
    auto access = lanternhub::testing::node_access(n.network_dir());
    EXPECT_TRUE(access) << access.error();
    if (!access) return "";
    auto info = lanternhub::testing::node_call(*access, "get_identity_info", Json::object());
    EXPECT_TRUE(info) << info.error();
    return info ? (*info)["public_key"].get<std::string>() : "";
  }

  std::unique_ptr<AutomatedProgram> open(const fs::path& program, const std::string& app, Node& n,
                                         const std::string& who) {
    auto started = launch_app(program, app, n.network_dir(), root_ / ("config-" + who));
    EXPECT_TRUE(started) << started.error();
    if (!started) return nullptr;
    EXPECT_TRUE((*started)->client().wait_loaded()) << (*started)->stderr_text();
    return std::move(*started);
  }

  Json state(AutomationClient& c) {
    auto r = c.eval(kChatState);
    return r ? *r : Json();
  }

  // Brings the window forward and waits two frames before the picture.
  void photo(AutomationClient& c, const std::string& stage, int pid) {
    EXPECT_TRUE(raise_window(c));
    (void)painted(c);
    shot(stage, pid);
  }

  void resize(int pid, int width, int height) {
    const std::string cmd = "for id in $(xdotool search --onlyvisible --pid " + std::to_string(pid) +
                            "); do xdotool windowsize $id " + std::to_string(width) + " " +
                            std::to_string(height) + "; done";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  // Types `text` into the channel's composer and sends it with Enter.
  bool send_in_channel(AutomationClient& c, const std::string& text) {
    if (!frame_true(c, set_field("textarea.chat-composer-field", text))) return false;
    return frame_true(c,
                      "const box = d.querySelector('textarea.chat-composer-field'); "
                      "box.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'Enter', bubbles: "
                      "true, cancelable: true})); return true;");
  }

  static std::string channel_shows(const std::string& text) {
    return "return [...d.querySelectorAll('.chat-message-text')].some((e) => e.textContent === " +
           Json(text).dump() + ");";
  }
  static std::string dm_shows(const std::string& text, bool own) {
    return "return [...d.querySelectorAll('.chat-dm-bubble:not(.pending)')].some((e) => "
           "e.querySelector('.chat-dm-text').textContent === " +
           Json(text).dump() + " && e.classList.contains('own') === " + (own ? "true" : "false") +
           ");";
  }
};

TEST_F(ChatPrivateXvfb, APrivateChannelIsJoinedWithAnInviteCodeAndTalkedInBothWays) {
  auto node_a = node();
  auto node_b = node();
  ASSERT_TRUE(node_a && node_b);
  const std::string key_b = key_of(*node_b);
  ASSERT_EQ(key_b.size(), 64u);
  auto chat_a = open(E2E_CHAT_TEST, "chat", *node_a, "a");
  auto chat_b = open(E2E_CHAT_TEST, "chat", *node_b, "b");
  ASSERT_TRUE(chat_a && chat_b);
  AutomationClient& a = chat_a->client();
  AutomationClient& b = chat_b->client();
  const int a_pid = chat_a->process().pid(), b_pid = chat_b->process().pid();

  // A makes the channel on its creation page, from the rail.
  ASSERT_TRUE(frame_true(a, "const l = d.querySelector('a[aria-label=\"Create a private channel\"]'); "
                            "if (!l) return false; l.click(); return true;"));
  ASSERT_TRUE(frame_true(a, "return !!d.querySelector('main h1') && "
                            "d.querySelector('main h1').textContent === 'Create Private Channel';"));
  ASSERT_TRUE(frame_true(a, set_field("input[maxlength=\"100\"]", "Crew")));
  photo(a, "01-a-create-page", a_pid);
  ASSERT_TRUE(frame_true(a, click_button("Create Channel")));
  ASSERT_TRUE(frame_true(a, "return /^\\/client\\/channels\\/sp1[0-9a-z]+$/.test(w.location.pathname) && "
                            "!!d.querySelector('.chat-sidebar-head h2');", 120s))
      << state(a);
  const Json a_path = frame_eval(a, "return w.location.pathname;");
  ASSERT_TRUE(a_path.is_string());
  const std::string server = a_path.get<std::string>().substr(std::string("/client/channels/").size());

  // A channel in it, its name sealed by the node.
  ASSERT_TRUE(frame_true(a, click_button("Create Channel", "d.querySelector('.chat-main')")))
      << state(a);
  ASSERT_TRUE(frame_true(a, set_field(".chat-modal input", "plans")));
  ASSERT_TRUE(frame_true(a, click_button("Create", "d.querySelector('.chat-modal')")));
  ASSERT_TRUE(frame_true(a, "return (d.querySelector('.chat-area-head h1') || {}).textContent === '#plans';",
                         120s))
      << state(a);
  photo(a, "02-a-channel", a_pid);

  // The invite: a code from A's node, for B's key.
  ASSERT_TRUE(frame_true(a, click_button("Invite to this channel")));
  ASSERT_TRUE(frame_true(a, set_field("#kv-ps-recipient", key_b)));
  ASSERT_TRUE(frame_true(a, click_button("Create invite code")));
  ASSERT_TRUE(frame_true(a, "const c = d.querySelector('input[aria-label=\"Invite code\"]'); "
                            "return !!c && c.value.startsWith('korvinv1:');"))
      << state(a);
  photo(a, "03-a-invite-code", a_pid);
  const Json code = frame_eval(a, "return d.querySelector('input[aria-label=\"Invite code\"]').value;");
  ASSERT_TRUE(code.is_string());
  ASSERT_TRUE(frame_true(a, click_button("Done")));

  // B redeems it in the space browser and lands in the channel's server.
  ASSERT_TRUE(frame_true(b, "const l = d.querySelector('button[aria-label=\"Join a space\"]'); "
                            "if (!l) return false; l.click(); return true;"))
      << state(b);
  ASSERT_TRUE(frame_true(b, set_field("textarea[aria-label=\"Invite code\"]", code.get<std::string>())));
  photo(b, "04-b-redeem", b_pid);
  ASSERT_TRUE(frame_true(b, click_button("Join private channel")));
  ASSERT_TRUE(frame_true(b, "return w.location.pathname.startsWith('/client/channels/" + server +
                                "/') && (d.querySelector('.chat-area-head h1') || {}).textContent === '#plans';",
                         120s))
      << state(b);

  // Messages both ways, each read by the other's node from the sealed text.
  // A members-only channel reaches the other side on its page's own poll:
  // the two are written at once and cross.
  const std::string from_b = "Hello from B, sealed for the crew";
  const std::string from_a = "Welcome aboard, B";
  ASSERT_TRUE(send_in_channel(b, from_b));
  ASSERT_TRUE(send_in_channel(a, from_a));
  ASSERT_TRUE(frame_true(b, channel_shows(from_b), 120s)) << state(b);
  photo(b, "05-b-sent", b_pid);
  ASSERT_TRUE(frame_true(a, channel_shows(from_a), 120s)) << state(a);
  ASSERT_TRUE(frame_true(a, channel_shows(from_b), 60s)) << state(a);
  photo(a, "06-a-answered", a_pid);
  ASSERT_TRUE(frame_true(b, channel_shows(from_a), 60s)) << state(b);
  photo(b, "07-b-reads-the-answer", b_pid);
  resize(b_pid, 1280, 800);
  ASSERT_TRUE(frame_true(b, "return w.innerWidth === 1280;"));
  photo(b, "08-b-wide", b_pid);
}

TEST_F(ChatPrivateXvfb, ADirectMessageFromTheForumsHandOffIsAcceptedAndAnswered) {
  auto node_b = node();
  ASSERT_TRUE(node_b);
  const std::string key_b = key_of(*node_b);
  ASSERT_EQ(key_b.size(), 64u);
  const fs::path fixture = root_ / "fixture.json";
  write_file(fixture, Json({{"spaces", {{{"name", "General"}}}},
                            {"profiles", {{{"user", key_b}, {"display_name", "Bea"}}}},
                            {"posts",
                             {{{"ref", "thread"},
                               {"space", "General"},
                               {"author", "node"},
                               {"title", "Weekend plans"},
                               {"body", "Who is in?"}}}},
                            {"replies", {{{"parent", "thread"}, {"author", key_b}, {"body", "Count me in."}}}}})
                          .dump());
  auto node_a = node({"--seed-fixture", fixture.string()});
  ASSERT_TRUE(node_a);
  const auto refs = node_a->fixture_refs();
  ASSERT_TRUE(refs.contains("thread")) << node_a->output();

  // A's forum: "Message" beside Bea's reply asks A's node for the DM and
  // hands it to the shell page, which the host would pass to the chat.
  auto forum = open(E2E_FORUM_TEST, "forum", *node_a, "a-forum");
  ASSERT_TRUE(forum);
  AutomationClient& f = forum->client();
  Json v;
  ASSERT_TRUE(wait_view(f, [](const Json& j) { return j["path"] == "/client/spaces"; }, v)) << v;
  ASSERT_TRUE(f.eval("window.__navs = []; window.addEventListener('message', (e) => { "
                     "if (e.data && e.data.type === 'KORVALENT_NAVIGATE') window.__navs.push(e.data); "
                     "}); return true;"));
  ASSERT_TRUE(frame_true(f,
                         "const a = [...d.querySelectorAll('a.spaces-card')].find((a) => "
                         "a.querySelector('.spaces-card-name')?.textContent === 'General'); "
                         "if (!a) return false; a.click(); return true;"));
  ASSERT_TRUE(frame_true(f,
                         "const a = [...d.querySelectorAll('a.forum-thread-title')].find((a) => "
                         "a.textContent.includes('Weekend plans')); if (!a) return false; a.click(); return true;"))
      << frame_snapshot(f);
  ASSERT_TRUE(frame_true(f, "const b = d.querySelector('button[aria-label=\"Message Bea\"]'); "
                            "if (!b) return false; b.scrollIntoView({block: 'center'}); b.click(); return true;"))
      << frame_snapshot(f);
  Json navs;
  ASSERT_TRUE(eventually([&] {
    auto r = f.eval("return window.__navs;");
    navs = r ? *r : Json();
    return navs.is_array() && !navs.empty();
  }, 60s)) << navs << frame_snapshot(f);
  photo(f, "01-forum-message-button", forum->process().pid());
  ASSERT_EQ(navs[0]["client"], "chat");
  const std::string path = navs[0]["path"].get<std::string>();
  ASSERT_TRUE(path.starts_with("/channels/@me/")) << path;
  (void)forum->quit();

  // A's chat, running, takes the route as the host leaves it for a running
  // app, and opens the conversation.
  auto chat_a = open(E2E_CHAT_TEST, "chat", *node_a, "a");
  ASSERT_TRUE(chat_a);
  AutomationClient& a = chat_a->client();
  // Once its landing has opened the first server (A's thread seeded a follow).
  ASSERT_TRUE(frame_true(a, "return w.location.pathname.startsWith('/client/channels/sp1') && "
                            "!!d.querySelector('.chat-area-head h1');", 60s)) << state(a);
  auto written = webframe::write_file_whole(node_a->network_dir() / ".route_chat", path, webframe::Durability::kCheap);
  ASSERT_TRUE(written) << written.error();
  const int a_pid = chat_a->process().pid();
  ASSERT_TRUE(frame_true(a, "return w.location.pathname === " + Json("/client" + path).dump() +
                                " && (d.querySelector('main h1') || {}).textContent === '@ Bea';",
                         60s))
      << state(a);
  const std::string from_a = "Hi Bea, about the weekend";
  ASSERT_TRUE(frame_true(a, set_field("textarea.chat-dm-field", from_a)));
  ASSERT_TRUE(frame_true(a, click_button("Send")));
  ASSERT_TRUE(frame_true(a, dm_shows(from_a, true), 120s)) << state(a);
  photo(a, "02-a-conversation", a_pid);

  // B's chat: the request waits in the DM panel; accepting opens the conversation.
  auto chat_b = open(E2E_CHAT_TEST, "chat", *node_b, "b");
  ASSERT_TRUE(chat_b);
  AutomationClient& b = chat_b->client();
  const int b_pid = chat_b->process().pid();
  // The landing opens B's first server (its reply seeded a follow); the DM
  // home is one click away on the rail once it did.
  ASSERT_TRUE(frame_true(b, "return w.location.pathname.startsWith('/client/channels/sp1') && "
                            "!!d.querySelector('.chat-area-head h1');", 60s)) << state(b);
  ASSERT_TRUE(frame_true(b, "const l = d.querySelector('a[aria-label=\"Home - Direct Messages\"]'); "
                            "if (!l) return false; l.click(); return true;"));
  ASSERT_TRUE(frame_true(b, "return !!d.querySelector('button[aria-label=\"Accept DM request\"]');", 60s))
      << state(b);
  photo(b, "03-b-request", b_pid);
  ASSERT_TRUE(frame_true(b, click_button("Accept DM request")));
  ASSERT_TRUE(frame_true(b, "return w.location.pathname.startsWith('/client/channels/@me/');", 60s)) << state(b);
  ASSERT_TRUE(frame_true(b, dm_shows(from_a, false), 60s)) << state(b);
  const std::string from_b = "Sounds good, see https://example.org/map";
  ASSERT_TRUE(frame_true(b, set_field("textarea.chat-dm-field", from_b)));
  ASSERT_TRUE(frame_true(b, click_button("Send")));
  ASSERT_TRUE(frame_true(b, dm_shows(from_b, true), 120s)) << state(b);
  photo(b, "04-b-answered", b_pid);
  ASSERT_TRUE(frame_true(a, dm_shows(from_b, false), 60s)) << state(a);
  photo(a, "05-a-reads-the-answer", a_pid);
  resize(a_pid, 1280, 800);
  ASSERT_TRUE(frame_true(a, "return w.innerWidth === 1280;"));
  photo(a, "06-a-wide", a_pid);
}

}  // namespace
}  // namespace e2e
