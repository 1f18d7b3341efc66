// Two people in two real framelet-chat windows under Xvfb, each on a
// stand-in of their own over one store (the test build, mining at the
// lowered difficulty): a private channel made on its creation page, an
// invite code handed on and redeemed, messages both ways; and a direct
// message asked for from the forum's "Message" button, handed to the chat
// as the host hands it (the route file), accepted on the other side and
// answered. Screenshots go to forum-shots/chat-<test>/.
#include "chat_window.h"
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

// The chat's own texts (hooks/useSendMessage.ts, hooks/useDmConversation.ts).
constexpr const char* kNoImages =
    "Images cannot be sent in this private server: the node seals only text for its members, and "
    "an "
    "image would be stored unencrypted.";
constexpr const char* kNotSent =
    "Not sent: the node cannot be reached. Your message is kept here to send again.";

// What a chat window shows, for failure messages.
const std::string kChatState = in_frame(R"(
  const field = d.querySelector('textarea.chat-composer-field, textarea.chat-dm-field');
  return {path: w.location.pathname,
          heading: (d.querySelector('main h1') || d.querySelector('.chat-area-head h1') || {}).textContent || null,
          field: field ? {disabled: field.disabled, placeholder: field.placeholder, value: field.value} : null,
          text: d.body ? d.body.innerText.slice(0, 800) : null};)");

class ChatPrivateXvfb : public ChatWindowXvfb {
 protected:
  fs::path store() { return root_.path() / "shared.sqlite"; }

  std::unique_ptr<Node> node(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--auto-sponsor", "--store", store().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto started = Node::start(qn_program(E2E_QN), args);
    EXPECT_TRUE(started) << started.error();
    return started ? std::move(*started) : nullptr;
  }

  std::string key_of(Node& n) {
    const Json info = call(n, "get_identity_info", Json::object());
    return info.is_object() ? info["public_key"].get<std::string>() : "";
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

  // Whether any of the store's files (the database, its log) holds `text`.
  bool store_holds(const std::string& text) {
    for (const char* end : {"", "-wal", "-shm"}) {
      const fs::path file = store().string() + end;
      if (fs::exists(file) && webframe::testing::read_file(file).find(text) != std::string::npos)
        return true;
    }
    return false;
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
  static std::string channel_sent(const std::string& text) {
    return "return [...d.querySelectorAll('.chat-message')].some((m) => "
           "m.querySelector('.chat-message-text')"
           "?.textContent === " +
           Json(text).dump() +
           " && !m.classList.contains('status-sending') && "
           "!m.classList.contains('status-failed'));";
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
  ASSERT_TRUE(frame_true(a,
                         "const l = d.querySelector('a[aria-label=\"Create a private channel\"]'); "
                         "if (!l) return false; l.click(); return true;"));
  ASSERT_TRUE(frame_true(a,
                         "return !!d.querySelector('main h1') && "
                         "d.querySelector('main h1').textContent === 'Create Private Channel';"));
  ASSERT_TRUE(frame_true(a, set_field("input[maxlength=\"100\"]", "Crew")));
  photo(a, "01-a-create-page", a_pid);
  ASSERT_TRUE(frame_true(a, click_button("Create Channel")));
  ASSERT_TRUE(
      frame_true(a,
                 "return /^\\/client\\/channels\\/sp1[0-9a-z]+$/.test(w.location.pathname) && "
                 "!!d.querySelector('.chat-sidebar-head h2');",
                 120s))
      << state(a);
  const Json a_path = frame_eval(a, "return w.location.pathname;");
  ASSERT_TRUE(a_path.is_string());
  const std::string server =
      a_path.get<std::string>().substr(std::string("/client/channels/").size());

  // A channel in it, its name sealed by the node.
  ASSERT_TRUE(frame_true(a, click_button("Create Channel", "d.querySelector('.chat-main')")))
      << state(a);
  ASSERT_TRUE(frame_true(a, set_field(".chat-modal input", "plans")));
  ASSERT_TRUE(frame_true(a, click_button("Create", "d.querySelector('.chat-modal')")));
  ASSERT_TRUE(frame_true(
      a, "return (d.querySelector('.chat-area-head h1') || {}).textContent === '#plans';", 120s))
      << state(a);
  photo(a, "02-a-channel", a_pid);

  // The invite: a code from A's node, for B's key.
  ASSERT_TRUE(frame_true(a, click_button("Invite to this channel")));
  ASSERT_TRUE(frame_true(a, set_field("#kv-ps-recipient", key_b)));
  ASSERT_TRUE(frame_true(a, click_button("Create invite code")));
  ASSERT_TRUE(frame_true(a,
                         "const c = d.querySelector('input[aria-label=\"Invite code\"]'); "
                         "return !!c && c.value.startsWith('korvinv1:');"))
      << state(a);
  photo(a, "03-a-invite-code", a_pid);
  const Json code =
      frame_eval(a, "return d.querySelector('input[aria-label=\"Invite code\"]').value;");
  ASSERT_TRUE(code.is_string());
  ASSERT_TRUE(frame_true(a, click_button("Done")));

  // B redeems it in the space browser and lands in the channel's server.
  ASSERT_TRUE(frame_true(b,
                         "const l = d.querySelector('button[aria-label=\"Join a space\"]'); "
                         "if (!l) return false; l.click(); return true;"))
      << state(b);
  ASSERT_TRUE(
      frame_true(b, set_field("textarea[aria-label=\"Invite code\"]", code.get<std::string>())));
  photo(b, "04-b-redeem", b_pid);
  ASSERT_TRUE(frame_true(b, click_button("Join private channel")));
  ASSERT_TRUE(frame_true(
      b,
      "return w.location.pathname.startsWith('/client/channels/" + server +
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
  // Each waits until its own message has left its page (mined and accepted
  // by its node, which under load takes a while), so that the other side's
  // wait covers its page's poll alone.
  ASSERT_TRUE(frame_true(b, channel_sent(from_b), 120s)) << state(b);
  photo(b, "05-b-sent", b_pid);
  ASSERT_TRUE(frame_true(a, channel_sent(from_a), 120s)) << state(a);
  ASSERT_TRUE(frame_true(a, channel_shows(from_b), 60s)) << state(a);
  photo(a, "06-a-answered", a_pid);
  ASSERT_TRUE(frame_true(b, channel_shows(from_a), 60s)) << state(b);
  photo(b, "07-b-reads-the-answer", b_pid);
  resize(b, b_pid, 1280, 800);
  photo(b, "08-b-wide", b_pid);
}

TEST_F(ChatPrivateXvfb, ADirectMessageFromTheForumsHandOffIsAcceptedAndAnswered) {
  auto node_b = node();
  ASSERT_TRUE(node_b);
  const std::string key_b = key_of(*node_b);
  ASSERT_EQ(key_b.size(), 64u);
  const fs::path fixture = root_ / "fixture.json";
  write_file(
      fixture,
      Json({{"spaces", {{{"name", "General"}}}},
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
  ASSERT_TRUE(wait_view(
      f, [](const Json& j) { return j["path"] == "/client/spaces"; }, v))
      << v;
  ASSERT_TRUE(
      f.eval("window.__navs = []; window.addEventListener('message', (e) => { "
             "if (e.data && e.data.type === 'KORVALENT_NAVIGATE') window.__navs.push(e.data); "
             "}); return true;"));
  ASSERT_TRUE(frame_true(f,
                         "const a = [...d.querySelectorAll('a.spaces-card')].find((a) => "
                         "a.querySelector('.spaces-card-name')?.textContent === 'General'); "
                         "if (!a) return false; a.click(); return true;"));
  ASSERT_TRUE(frame_true(
      f,
      "const a = [...d.querySelectorAll('a.forum-thread-title')].find((a) => "
      "a.textContent.includes('Weekend plans')); if (!a) return false; a.click(); return true;"))
      << frame_snapshot(f);
  ASSERT_TRUE(frame_true(
      f,
      "const b = d.querySelector('button[aria-label=\"Message Bea\"]'); "
      "if (!b) return false; b.scrollIntoView({block: 'center'}); b.click(); return true;"))
      << frame_snapshot(f);
  Json navs;
  ASSERT_TRUE(eventually(
      [&] {
        auto r = f.eval("return window.__navs;");
        navs = r ? *r : Json();
        return navs.is_array() && !navs.empty();
      },
      60s))
      << navs << frame_snapshot(f);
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
  ASSERT_TRUE(frame_true(a,
                         "return w.location.pathname.startsWith('/client/channels/sp1') && "
                         "!!d.querySelector('.chat-area-head h1');",
                         60s))
      << state(a);
  auto written = webframe::write_file_whole(node_a->network_dir() / ".route_chat", path,
                                            webframe::Durability::kCheap);
  ASSERT_TRUE(written) << written.error();
  const int a_pid = chat_a->process().pid();
  ASSERT_TRUE(frame_true(a,
                         "return w.location.pathname === " + Json("/client" + path).dump() +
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
  ASSERT_TRUE(frame_true(b,
                         "return w.location.pathname.startsWith('/client/channels/sp1') && "
                         "!!d.querySelector('.chat-area-head h1');",
                         60s))
      << state(b);
  ASSERT_TRUE(frame_true(b,
                         "const l = d.querySelector('a[aria-label=\"Home - Direct Messages\"]'); "
                         "if (!l) return false; l.click(); return true;"));
  ASSERT_TRUE(
      frame_true(b, "return !!d.querySelector('button[aria-label=\"Accept DM request\"]');", 60s))
      << state(b);
  photo(b, "03-b-request", b_pid);
  ASSERT_TRUE(frame_true(b, click_button("Accept DM request")));
  ASSERT_TRUE(frame_true(b, "return w.location.pathname.startsWith('/client/channels/@me/');", 60s))
      << state(b);
  ASSERT_TRUE(frame_true(b, dm_shows(from_a, false), 60s)) << state(b);
  const std::string from_b = "Sounds good, see https://example.org/map";
  ASSERT_TRUE(frame_true(b, set_field("textarea.chat-dm-field", from_b)));
  ASSERT_TRUE(frame_true(b, click_button("Send")));
  ASSERT_TRUE(frame_true(b, dm_shows(from_b, true), 120s)) << state(b);
  photo(b, "04-b-answered", b_pid);
  ASSERT_TRUE(frame_true(a, dm_shows(from_b, false), 60s)) << state(a);
  photo(a, "05-a-reads-the-answer", a_pid);
  resize(a, a_pid, 1280, 800);
  photo(a, "06-a-wide", a_pid);
}

// A private server opened while the node cannot list the user's private
// servers (the page reloads on its channel): its history is read, a message
// typed there goes out sealed and the store's files never hold it; "Attach
// image" is off in a private server of the desktop identity, with the reason
// on its tooltip, before anything is typed.
TEST_F(ChatPrivateXvfb, APrivateServerWhoseListCannotBeReadIsWrittenToSealedAndTakesNoImages) {
  auto n = node();
  ASSERT_TRUE(n);
  const std::string key = key_of(*n);
  auto chat = open(E2E_CHAT_TEST, "chat", *n, "a");
  ASSERT_TRUE(chat);
  AutomationClient& c = chat->client();
  const int pid = chat->process().pid();
  ASSERT_NO_FATAL_FAILURE(make_private_server(c, "Crew", "plans"));
  const Json path = frame_eval(c, "return w.location.pathname.split('/');");
  ASSERT_TRUE(path.is_array() && path.size() == 5) << path;
  const std::string channel = path[4].get<std::string>();
  const std::string no_images = R"(
    const b = d.querySelector('button[aria-label="Attach image"]');
    return !!b && b.disabled && b.closest('.chat-attach-wrap').title === )" +
                                Json(kNoImages).dump() + ";";
  ASSERT_TRUE(frame_true(c, no_images));
  const std::string before = "Said while the list could be read";
  ASSERT_TRUE(send_in_channel(c, before));
  ASSERT_TRUE(frame_true(c, channel_sent(before), 120s)) << state(c);

  // The node fails every read of the list from now on.
  ASSERT_EQ(call(*n, "regtest_fail_method",
                 {{"method", "get_my_private_spaces"}, {"message", "listing unavailable"}}),
            Json({{"failing", true}}));
  auto access = lanternhub::testing::node_access(n->network_dir());
  ASSERT_TRUE(access) << access.error();
  ASSERT_FALSE(lanternhub::testing::node_call(*access, "get_my_private_spaces", {{"user", key}}));
  ASSERT_NO_FATAL_FAILURE(reload_frame(c));
  ASSERT_TRUE(frame_true(
      c,
      "const box = d.querySelector('textarea.chat-composer-field'); return "
      "(d.querySelector('.chat-area-head h1') || {}).textContent === '#plans' && !!box && "
      "!box.disabled && [...d.querySelectorAll('.chat-message-text')].some((e) => e.textContent "
      "=== " +
          Json(before).dump() + ");",
      120s))
      << state(c);
  EXPECT_TRUE(frame_true(c, no_images));
  // Nothing on the page knows the server's name now: it is called what it is.
  EXPECT_TRUE(frame_true(
      c,
      "return (d.querySelector('.chat-sidebar-head h2') || {}).textContent === 'Private server';"))
      << state(c);
  const std::string secret = "Typed while the list cannot be read";
  ASSERT_TRUE(send_in_channel(c, secret));
  ASSERT_TRUE(frame_true(c, channel_sent(secret), 120s)) << state(c);
  photo(c, "01-list-failing-sent-sealed", pid);

  // What went to the node: envelopes only, and nothing of either text at rest.
  const Json replies = call(*n, "get_replies", {{"content_id", channel}});
  ASSERT_TRUE(replies.is_object() && replies["replies"].size() == 2) << replies;
  for (const auto& r : replies["replies"]) {
    EXPECT_TRUE(r["body"].get<std::string>().starts_with("[PRIVATE:")) << r;
  }
  for (const std::string& text : {before, secret}) EXPECT_FALSE(store_holds(text)) << text;
  ASSERT_EQ(call(*n, "regtest_fail_method", {{"method", "get_my_private_spaces"}}),
            Json({{"failing", false}}));
  // Once the list can be read again, the rail's next read gives the server its name back.
  EXPECT_TRUE(frame_true(
      c, "return (d.querySelector('.chat-sidebar-head h2') || {}).textContent === 'Crew';", 90s))
      << state(c);
  resize(c, pid, 1280, 800);
  photo(c, "02-list-read-again-wide", pid);
}

// A direct message sent while the node is stopped stays in the conversation
// with its text and says the node cannot be reached; once the node is back,
// Retry sends it, sealed, and the other side's node opens it.
TEST_F(ChatPrivateXvfb, ADirectMessageSentWhileTheNodeIsDownIsKeptAndSentOnRetry) {
  auto node_a = node();
  auto node_b = node();
  ASSERT_TRUE(node_a && node_b);
  const std::string key_a = key_of(*node_a), key_b = key_of(*node_b);
  ASSERT_TRUE(call(*node_a, "request_dm_managed", {{"recipient", key_b}}).is_object());
  const Json accepted = call(*node_b, "accept_dm_managed", {{"requester", key_a}});
  ASSERT_TRUE(accepted.is_object() && accepted["space_id"].is_string()) << accepted;
  const std::string space = accepted["space_id"].get<std::string>();

  auto chat = open(E2E_CHAT_TEST, "chat", *node_a, "a");
  ASSERT_TRUE(chat);
  AutomationClient& a = chat->client();
  const int pid = chat->process().pid();
  ASSERT_TRUE(frame_true(
      a,
      "const b = d.querySelector('.chat-dm-panel button.chat-dm-open'); if (!b || b.disabled) "
      "return false; b.click(); return true;"))
      << state(a);
  // The conversation's thread is made on its first read.
  ASSERT_TRUE(frame_true(
      a,
      "const box = d.querySelector('textarea.chat-dm-field'); return !!box && !box.disabled && "
      "d.querySelector('.chat-dm-page').innerText.includes('No messages yet');",
      120s))
      << state(a);
  ASSERT_TRUE(eventually(
      [&] {
        const Json listed =
            call(*node_a, "list_space_content", {{"space_id", space}, {"limit", 10}});
        return listed.is_object() && !listed["items"].empty();
      },
      120s));

  ASSERT_TRUE(node_a->stop());
  const std::string text = "Sent while the node was stopped";
  ASSERT_TRUE(frame_true(a, set_field("textarea.chat-dm-field", text)));
  ASSERT_TRUE(frame_true(a, click_button("Send")));
  const std::string kept =
      R"(
    const b = [...d.querySelectorAll('.chat-dm-bubble.own.failed')].find((e) => e.querySelector('.chat-dm-text').textContent === )" +
      Json(text).dump() + R"();
    return !!b && b.querySelector('.chat-dm-failed .kv-error-text').textContent === )" +
      Json(kNotSent).dump() +
      R"( && [...b.querySelectorAll('button')].some((x) => x.textContent === 'Retry')
      && d.querySelector('textarea.chat-dm-field').value === '' && !!d.querySelector('.chat-dm-node-down') && !d.querySelector('.kv-node-down');)";
  ASSERT_TRUE(frame_true(a, kept, 60s)) << state(a);
  // Nothing lies over the entry: its text and its Retry are there to be read and pressed.
  EXPECT_TRUE(frame_true(a, R"(
    const b = d.querySelector('.chat-dm-bubble.failed');
    const retry = [...b.querySelectorAll('button')].find((x) => x.textContent === 'Retry');
    return [b.querySelector('.chat-dm-text'), retry].every((e) => {
      const r = e.getBoundingClientRect();
      return e.contains(d.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    });)"))
      << state(a);
  photo(a, "03-dm-kept-node-down", pid);

  ASSERT_TRUE(node_a->start_again());
  ASSERT_TRUE(frame_true(a, "return !d.querySelector('.chat-dm-node-down');", 60s)) << state(a);
  ASSERT_TRUE(frame_true(a, click_button("Retry", "d.querySelector('.chat-dm-bubble.failed')")));
  ASSERT_TRUE(frame_true(a, dm_shows(text, true) + "", 120s)) << state(a);
  ASSERT_TRUE(frame_true(a,
                         "return !d.querySelector('.chat-dm-bubble.failed') && "
                         "!d.querySelector('.chat-dm-bubble.pending');"))
      << state(a);
  resize(a, pid, 1280, 800);
  photo(a, "04-dm-sent-on-retry-wide", pid);

  // Sent once, sealed, and the other side's node opens it.
  const Json items = call(*node_b, "list_space_content", {{"space_id", space}, {"limit", 10}});
  ASSERT_TRUE(items.is_object() && items["items"].size() == 2) << items;
  std::string body;
  for (const auto& item : items["items"]) {
    if (item["content_type"] == "Reply") body = item["body"].get<std::string>();
  }
  ASSERT_TRUE(body.starts_with("[PRIVATE:")) << items;
  EXPECT_EQ(
      call(*node_b, "decrypt_private_content", {{"space_id", space}, {"content", body}})["content"],
      text);
  EXPECT_FALSE(store_holds(text));
}

// Two members of one private server: a message from one marks its channel
// unread in the other's sidebar (the socket announces nothing from there:
// the mark comes from the list's own poll); a message whose first decrypt
// the node fails reads "Cannot be decrypted" and opens on the next read.
TEST_F(ChatPrivateXvfb, AMemberMessageMarksItsChannelUnreadAndOpensAfterAFailedDecrypt) {
  auto node_a = node();
  auto node_b = node();
  ASSERT_TRUE(node_a && node_b);
  const std::string key_b = key_of(*node_b);
  auto chat_a = open(E2E_CHAT_TEST, "chat", *node_a, "a");
  ASSERT_TRUE(chat_a);
  AutomationClient& a = chat_a->client();
  const int a_pid = chat_a->process().pid();
  ASSERT_NO_FATAL_FAILURE(make_private_server(a, "Crew", "plans"));
  const Json parts = frame_eval(a, "return w.location.pathname.split('/');");
  ASSERT_TRUE(parts.is_array() && parts.size() == 5) << parts;
  const std::string server = parts[3].get<std::string>(), plans = parts[4].get<std::string>();
  // A second channel, where A reads while B writes in the first.
  ASSERT_TRUE(frame_true(a, click_button("New post")));
  ASSERT_TRUE(frame_true(a, set_field(".chat-modal input", "notes")));
  ASSERT_TRUE(frame_true(a, click_button("Create", "d.querySelector('.chat-modal')")));
  ASSERT_TRUE(frame_true(
      a, "return (d.querySelector('.chat-area-head h1') || {}).textContent === '#notes';", 120s))
      << state(a);

  const Json blob = call(*node_a, "create_space_invite_blob", {{"space_id", server}, {"invitee", key_b}});
  ASSERT_TRUE(blob.is_object() && blob["blob"].is_string()) << blob;
  ASSERT_TRUE(call(*node_b, "redeem_space_invite", {{"blob", blob["blob"]}}).is_object());
  auto chat_b = open(E2E_CHAT_TEST, "chat", *node_b, "b");
  ASSERT_TRUE(chat_b);
  AutomationClient& b = chat_b->client();
  const std::string route = "/channels/" + server + "/" + plans;
  auto written = webframe::write_file_whole(node_b->network_dir() / ".route_chat", route,
                                            webframe::Durability::kCheap);
  ASSERT_TRUE(written) << written.error();
  ASSERT_TRUE(frame_true(
      b, "return (d.querySelector('.chat-area-head h1') || {}).textContent === '#plans';", 120s))
      << state(b);
  const std::string from_b = "Plans are on for Friday";
  ASSERT_TRUE(send_in_channel(b, from_b));
  ASSERT_TRUE(frame_true(b, channel_sent(from_b), 120s)) << state(b);

  // A, reading #notes, sees #plans marked once its list reads again.
  const std::string plans_marked =
      "const l = [...d.querySelectorAll('.chat-sidebar a')].find((e) => e.textContent.includes('plans')); "
      "return !!l && l.classList.contains('unread') && "
      "(l.querySelector('.chat-unread-badge') || {}).textContent === '1';";
  ASSERT_TRUE(frame_true(a, plans_marked, 90s)) << state(a);
  photo(a, "09-a-plans-unread", a_pid);

  // A's node fails every decrypt while A opens the channel.
  ASSERT_EQ(call(*node_a, "regtest_fail_method",
                 {{"method", "decrypt_private_content"}, {"message", "busy"}}),
            Json({{"failing", true}}));
  ASSERT_TRUE(frame_true(a,
                         "const l = [...d.querySelectorAll('.chat-sidebar a')].find((e) => "
                         "e.textContent.includes('plans')); if (!l) return false; l.click(); return true;"));
  ASSERT_TRUE(frame_true(a, channel_shows("\xF0\x9F\x94\x92 Cannot be decrypted"), 90s)) << state(a);
  EXPECT_EQ(frame_eval(a, plans_marked), Json(false));
  photo(a, "10-a-cannot-be-decrypted", a_pid);
  ASSERT_EQ(call(*node_a, "regtest_fail_method", {{"method", "decrypt_private_content"}}),
            Json({{"failing", false}}));
  // The next read of the stream opens it.
  ASSERT_TRUE(frame_true(a, channel_shows(from_b), 60s)) << state(a);
  EXPECT_TRUE(frame_true(a, "return !d.body.innerText.includes('Cannot be decrypted');"));
  resize(a, a_pid, 1280, 800);
  photo(a, "11-a-opened-wide", a_pid);
  resize(a, a_pid, 1000, 680);
  photo(a, "12-a-opened-narrow", a_pid);
}

// One window's storage, two identities in turn (a node each over one
// store): a message that failed to go out as A is not shown to B, nor sent
// as B, and is still A's to send when A comes back.
TEST_F(ChatPrivateXvfb, AFailedMessageStaysWithItsAuthorWhenAnotherIdentityUsesTheSameStorage) {
  auto node_b = node();
  ASSERT_TRUE(node_b);
  const std::string key_b = key_of(*node_b);
  const fs::path fixture = root_ / "fixture.json";
  write_file(fixture, Json({{"spaces", {{{"name", "Lobby"}}}},
                            {"posts",
                             {{{"ref", "general"},
                               {"space", "Lobby"},
                               {"author", "node"},
                               {"title", "general"},
                               {"body", ""}}}},
                            {"follows",
                             {{{"user", "node"}, {"space", "Lobby"}},
                              {{"user", key_b}, {"space", "Lobby"}}}}})
                          .dump());
  auto node_a = node({"--seed-fixture", fixture.string()});
  ASSERT_TRUE(node_a);
  const std::string key_a = key_of(*node_a);
  const std::string general = node_a->fixture_refs()["general"];
  const std::string in_general =
      "return (d.querySelector('.chat-area-head h1') || {}).textContent === '#general' && "
      "!d.querySelector('.chat-messages .kv-spinner') && "
      "!!d.querySelector('textarea.chat-composer-field:not([disabled])');";
  const std::string text = "Typed as A while A's node was down";
  const std::string failed_shown =
      "return [...d.querySelectorAll('.chat-message.status-failed')].some((m) => "
      "m.querySelector('.chat-message-text')?.textContent === " + Json(text).dump() + ");";

  auto first = open(E2E_CHAT_TEST, "chat", *node_a, "shared");
  ASSERT_TRUE(first);
  ASSERT_TRUE(frame_true(first->client(), in_general, 120s)) << state(first->client());
  ASSERT_TRUE(node_a->stop());
  ASSERT_TRUE(send_in_channel(first->client(), text));
  ASSERT_TRUE(frame_true(first->client(), failed_shown, 120s)) << state(first->client());
  photo(first->client(), "13-a-failed", first->process().pid());
  (void)first->quit();

  // B on the same storage: nothing of A's shows, so nothing can go out as B.
  auto as_b = open(E2E_CHAT_TEST, "chat", *node_b, "shared");
  ASSERT_TRUE(as_b);
  ASSERT_TRUE(frame_true(as_b->client(), in_general, 120s)) << state(as_b->client());
  // The stored entries join the stream as it first renders: once loaded, one look says it.
  EXPECT_EQ(frame_eval(as_b->client(), "return d.body.innerText.includes(" + Json(text).dump() + ");"),
            Json(false))
      << state(as_b->client());
  photo(as_b->client(), "14-b-same-storage", as_b->process().pid());
  (void)as_b->quit();

  // A again: the entry is there, and Retry sends it as A.
  ASSERT_TRUE(node_a->start_again());
  auto again = open(E2E_CHAT_TEST, "chat", *node_a, "shared");
  ASSERT_TRUE(again);
  AutomationClient& c = again->client();
  ASSERT_TRUE(frame_true(c, failed_shown, 120s)) << state(c);
  ASSERT_TRUE(frame_true(c, click_button("Retry", "d.querySelector('.chat-message.status-failed')")));
  ASSERT_TRUE(frame_true(c, channel_sent(text), 120s)) << state(c);
  resize(c, again->process().pid(), 1280, 800);
  photo(c, "15-a-sent-on-retry-wide", again->process().pid());
  const Json replies = call(*node_b, "get_replies", {{"content_id", general}});
  ASSERT_TRUE(replies.is_object() && replies["replies"].size() == 1) << replies;
  EXPECT_EQ(replies["replies"][0]["author_id"], key_a);
}

}  // namespace
}  // namespace e2e
