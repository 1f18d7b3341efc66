// The forum started from the real lanternhub's app grid under Xvfb (on
// regtest, its node identity the network's genesis). The installed build
// shows a thread seeded into the host node's store and takes a reply and a
// reaction, each mined at the testnet difficulty. The test build makes a
// private space a group chat: created on its creation page, joined by a
// second identity (a second stand-in over the host node's store, with a
// forum of its own) through the join box with an invite code, both talk
// through the chat view; "Message" on a member asks the node for a direct
// message and the host starts the chat app on the hand-off.
// Screenshots go to forum-shots/<test>/.
#include "forum_harness.h"
#include "host_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;
using webframe::testing::read_file;

constexpr const char* kPassword = "chat test password";

// Types into the chat's message field as React sees typing, then sends.
std::string send_script(const std::string& text) {
  return "const i = d.querySelector('.chat-input'); "
         "if (!i || i.disabled) return false; "
         "Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, 'value').set.call(i, " +
         Json(text).dump() +
         "); "
         "i.dispatchEvent(new w.Event('input', {bubbles: true})); "
         "return true;";
}
constexpr const char* kClickSend =
    "const b = d.querySelector('.chat-input-row button'); "
    "if (!b || b.disabled || b.textContent !== 'Send') return false; b.click(); return true;";

// The bubble holding `text`: whether it is the user's own, and its sender label.
std::string bubble_of(const std::string& text) {
  return "const li = [...d.querySelectorAll('.chat-message')].find((m) => "
         "m.querySelector('.chat-text').textContent === " +
         Json(text).dump() +
         "); "
         "if (!li) return null; "
         "const s = li.querySelector('.chat-sender'); "
         "return {own: li.classList.contains('chat-own'), sender: s ? s.textContent : null};";
}

// The real lanternhub on regtest (its node identity the network's genesis)
// from the installed layout with `forum` as the forum tile's program,
// unlocked, its Forum tile clicked and the forum's window on the space list.
class HostForumXvfb : public ForumXvfb {
 protected:
  void launch(const fs::path& forum) {
    ASSERT_TRUE(session_.create_identity(kPassword));
    ASSERT_NO_FATAL_FAILURE(session_.start(installed_host(root_.path(), forum)));
    ASSERT_NO_FATAL_FAILURE(session_.unlock(kPassword));
    shot("01-host-grid", session_.pid());

    // The forum from its tile.
    ASSERT_NO_FATAL_FAILURE(session_.from_tile("forum", "Forum", forum_));
    Json v;
    ASSERT_TRUE(wait_view(
        *forum_.client,
        [](const Json& j) {
          return j["path"] == "/client/spaces" && j["identity"].is_string() &&
                 j["identity"].get<std::string>().starts_with("vx1");
        },
        v))
        << v;
    shot("02-forum-from-tile", forum_.pid);
  }

  HostSession session_{root_ / "host"};
  StartedApp forum_;
};

// Records every node call of the frame that carries a proof of work: its
// method and difficulty.
constexpr const char* kRecordProofs = R"(
  if (!w.__proofs) {
    w.__proofs = [];
    const fetch = w.fetch;
    w.fetch = function (input, init) {
      try {
        const body = init && typeof init.body === 'string' ? JSON.parse(init.body) : null;
        for (const call of Array.isArray(body) ? body : body ? [body] : []) {
          if (call.params && call.params.pow_difficulty !== undefined)
            w.__proofs.push({method: call.method, difficulty: call.params.pow_difficulty});
        }
      } catch (e) {}
      return fetch.apply(this, arguments);
    };
  }
  return true;)";

TEST_F(HostForumXvfb, TheInstalledForumFromItsTileShowsASeededThreadAndTakesAReplyAndAReaction) {
  const Json fixture = {
      {"spaces", {{{"name", "General"}}}},
      {"posts",
       {{{"ref", "thread"},
         {"space", "General"},
         {"author", std::string(64, 'c')},
         {"title", "Meeting notes from the build review"},
         {"body", "What we agreed on, and who takes which part.\n\nCorrections welcome."}}}},
      {"replies",
       {{{"ref", "first"},
         {"parent", "thread"},
         {"author", std::string(64, 'b')},
         {"body", "Thanks for writing it up."}}}},
  };
  const auto refs = session_.seed(fixture.dump());
  ASSERT_TRUE(refs.contains("thread") && refs.contains("first")) << Json(refs);
  launch(E2E_FORUM);
  if (HasFatalFailure()) return;
  AutomationClient& c = *forum_.client;
  const int pid = forum_.pid;
  Json v;

  // The seeded space on the list, its thread in the space view, the thread.
  ASSERT_TRUE(frame_true(c,
                         "const a = [...d.querySelectorAll('a.spaces-card')].find((a) => "
                         "a.querySelector('.spaces-card-name')?.textContent === 'General'); "
                         "if (!a) return false; a.click(); return true;"));
  ASSERT_TRUE(frame_true(c,
                         "const a = [...d.querySelectorAll('a.forum-thread-title')].find((a) => "
                         "a.textContent.includes('Meeting notes from the build review')); "
                         "if (!a) return false; a.click(); return true;"))
      << view(c);
  ASSERT_TRUE(wait_view(
      c,
      [&](const Json& j) {
        return j["path"].is_string() &&
               j["path"].get<std::string>().ends_with("/thread/" + refs.at("thread"));
      },
      v))
      << v;
  ASSERT_TRUE(frame_true(c, R"(
    const h = d.querySelector('main h1');
    return !!h && h.textContent.includes('Meeting notes from the build review') &&
      d.body.innerText.includes('Corrections welcome.') &&
      [...d.querySelectorAll('[data-reply-id] .thread-reply-body')].some((e) =>
        e.textContent === 'Thanks for writing it up.') &&
      !!d.querySelector('.thread-reply-box textarea');)"))
      << frame_eval(c, "return d.querySelector('main')?.innerText ?? null;")
      << session_.host().stderr_text();
  shot("03-seeded-thread", pid);
  ASSERT_EQ(frame_eval(c, kRecordProofs), Json(true));

  // A reply through the composer under the thread, mined in the workers.
  ASSERT_TRUE(frame_true(c, R"(
    const box = d.querySelector('.thread-reply-box textarea');
    Object.getOwnPropertyDescriptor(w.HTMLTextAreaElement.prototype, 'value').set.call(box,
      'Written from the forum the host started');
    box.dispatchEvent(new w.Event('input', {bubbles: true}));
    const b = [...d.querySelectorAll('.thread-reply-box button')].find((b) =>
      b.type === 'submit' && /reply/i.test(b.textContent));
    if (!b || b.disabled) return false;
    b.click();
    return true;)"));
  ASSERT_TRUE(frame_true(c,
                         "const b = [...d.querySelectorAll('[data-reply-id] .thread-reply-body')]"
                         ".find((e) => e.textContent === 'Written from the forum the host "
                         "started'); if (b) b.scrollIntoView({block: 'center'}); return !!b;",
                         300s))
      << frame_eval(c, "return d.querySelector('.thread-reply-box')?.innerText ?? null;")
      << session_.host().stderr_text();
  EXPECT_TRUE(frame_true(
      c, "return d.querySelector('#thread-replies-heading').textContent.startsWith('2 Replies');"));
  shot("04-reply-written", pid);

  // A reaction on the thread: the chip once it is mined and stored.
  // The picker toggles with its button: each is clicked once.
  ASSERT_TRUE(frame_true(c, "return !!d.querySelector('.thread-side button');"));
  ASSERT_TRUE(c.eval(
      in_frame("const b = [...d.querySelectorAll('.thread-side button')].find((b) => "
               "b.textContent.includes('React')); b.scrollIntoView({block: 'center'}); b.click(); "
               "return true;")));
  ASSERT_TRUE(frame_true(c, "return !!d.querySelector('[aria-label=\"React with heart\"]');"));
  ASSERT_TRUE(c.eval(
      in_frame("d.querySelector('[aria-label=\"React with heart\"]').click(); return true;")));
  ASSERT_TRUE(frame_true(c,
                         "return [...d.querySelectorAll('.thread-side .kv-count')].some((e) => "
                         "e.textContent.includes('❤️ 1'));",
                         300s))
      << frame_eval(c, "return d.querySelector('.thread-side')?.innerText ?? null;")
      << session_.host().stderr_text();
  shot("05-reaction-added", pid);

  // One proof each, at the testnet's difficulty for its action: a reply 8
  // bits, a reaction 6.
  const Json proofs = frame_eval(c, "return w.__proofs;");
  ASSERT_TRUE(proofs.is_array()) << proofs;
  ASSERT_EQ(proofs.size(), 2u) << proofs;
  EXPECT_EQ(proofs[0]["difficulty"], 8) << proofs;
  EXPECT_EQ(proofs[1]["difficulty"], 6) << proofs;

  // The host's node holds both.
  auto node = session_.node();
  ASSERT_TRUE(node) << node.error();
  auto reactions =
      lanternhub::testing::node_call(*node, "get_reactions", {{"content_id", refs.at("thread")}});
  ASSERT_TRUE(reactions) << reactions.error();
  EXPECT_EQ((*reactions)["total"], 1) << *reactions;
  auto replies =
      lanternhub::testing::node_call(*node, "get_replies", {{"content_id", refs.at("thread")}});
  ASSERT_TRUE(replies) << replies.error();
  EXPECT_EQ((*replies)["total_count"], 2) << *replies;
  session_.quit({&forum_});
}

TEST_F(HostForumXvfb, APrivateSpaceIsAGroupChatAndMessageHandsTheMemberToTheChatApp) {
  launch(E2E_FORUM_TEST);
  if (HasFatalFailure()) return;
  const fs::path& network_dir = session_.network_dir();
  AutomationClient& a = *forum_.client;
  const int a_pid = forum_.pid;
  Json v;

  // The space, made on the forum's creation page (the sidebar's "+" beside
  // the private list); the node creates it and the page opens its chat.
  ASSERT_TRUE(frame_true(
      a,
      "[...d.querySelectorAll('.forum-tab')].find((b) => b.textContent === 'Private').click(); "
      "const l = d.querySelector('.kv-ps a[aria-label=\"Create Private Space\"]'); "
      "if (!l) return false; l.click(); return true;"));
  ASSERT_TRUE(wait_view(
      a, [](const Json& j) { return j["path"] == "/client/spaces/new/private"; }, v))
      << v;
  ASSERT_TRUE(frame_true(
      a,
      "const i = d.getElementById('kv-ps-name'); if (!i) return false; "
      "Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, 'value').set.call(i, "
      "'Trip planning'); i.dispatchEvent(new w.Event('input', {bubbles: true})); return true;"));
  shot("03-create-private-space", a_pid);
  ASSERT_TRUE(frame_true(a,
                         "const b = [...d.querySelectorAll('.kv-ps button')].find((b) => "
                         "b.textContent === 'Create Space'); "
                         "if (!b || b.disabled) return false; b.click(); return true;"));
  ASSERT_TRUE(wait_view(
      a,
      [](const Json& j) {
        return j["path"].is_string() && j["path"].get<std::string>().starts_with("/client/chat/");
      },
      v, 120s))
      << v << frame_eval(a, "return d.querySelector('.kv-ps')?.innerText ?? null;");
  const std::string space_id =
      v["path"].get<std::string>().substr(std::string("/client/chat/").size());
  ASSERT_FALSE(space_id.empty());
  ASSERT_TRUE(frame_true(a,
                         "return !!d.querySelector('.chat-view h1') && "
                         "d.querySelector('.chat-view h1').textContent === 'Trip planning' && "
                         "d.body.textContent.includes('No messages yet') && "
                         "d.body.textContent.includes('1 member');"));
  // It is listed in the sidebar's private list, which links its chat.
  ASSERT_TRUE(frame_true(a,
                         "return [...d.querySelectorAll('.kv-ps a.kv-row')].some((a) => "
                         "a.getAttribute('href').endsWith('/chat/" +
                             space_id + "'));"));
  shot("04-empty-chat", a_pid);
  auto host_node = session_.node();
  ASSERT_TRUE(host_node) << host_node.error();

  // The second identity: its own stand-in over the host node's store.
  auto b_node = Node::start(qn_program(E2E_QN), {"--store", (network_dir / "qn.sqlite").string()});
  ASSERT_TRUE(b_node) << b_node.error();
  auto b_access = lanternhub::testing::node_access((*b_node)->network_dir());
  ASSERT_TRUE(b_access) << b_access.error();
  auto b_info = lanternhub::testing::node_call(*b_access, "get_identity_info", Json::object());
  ASSERT_TRUE(b_info) << b_info.error();
  const std::string key_b = (*b_info)["public_key"].get<std::string>();

  // A invites B through the chat's invite dialog: a code to hand on.
  ASSERT_TRUE(frame_true(a,
                         "const b = [...d.querySelectorAll('.chat-header button')].find((b) => "
                         "b.textContent === 'Invite'); b.click(); "
                         "return !!d.getElementById('kv-ps-recipient');"));
  ASSERT_TRUE(frame_true(
      a,
      "const i = d.getElementById('kv-ps-recipient'); "
      "Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, 'value').set.call(i, '" +
          key_b +
          "'); i.dispatchEvent(new w.Event('input', {bubbles: true})); "
          "const b = [...d.querySelectorAll('[role=dialog] button')].find((b) => "
          "b.textContent === 'Create invite code'); "
          "if (!b || b.disabled) return false; b.click(); return true;"));
  ASSERT_TRUE(frame_true(a,
                         "const c = d.querySelector('input[aria-label=\"Invite code\"]'); "
                         "return !!c && c.value.startsWith('korvinv1:');"));
  // The dialog wears the suite's look (a solid card), not the page's bare text.
  EXPECT_EQ(frame_eval(a,
                       "return w.getComputedStyle(d.querySelector('.kv-ps-dialog'))"
                       ".backgroundColor;"),
            "rgb(26, 26, 26)");
  shot("05-invite-code", a_pid);
  const Json code = frame_eval(a,
                               "const c = d.querySelector('input[aria-label=\"Invite code\"]'); "
                               "const v = c.value; "
                               "[...d.querySelectorAll('[role=dialog] button')].find((b) => "
                               "b.textContent === 'Done').click(); return v;");
  ASSERT_TRUE(code.is_string()) << code;

  // B's forum on B's node: the code goes into the join box on the space
  // list, which redeems it and opens the space's chat.
  auto b_started = start_forum(E2E_FORUM_TEST, (*b_node)->network_dir());
  ASSERT_TRUE(b_started) << b_started.error();
  auto& b_shell = **b_started;
  AutomationClient& b = b_shell.client();
  ASSERT_TRUE(b.wait_loaded()) << b_shell.stderr_text();
  const int b_pid = b_shell.process().pid();
  ASSERT_TRUE(wait_view(
      b, [](const Json& j) { return j["path"] == "/client/spaces"; }, v))
      << v;
  const std::string join_box =
      "const jb = [...d.querySelectorAll('form.kv-ps')].find((x) => "
      "x.querySelector('h2')?.textContent === 'Join a private space'); ";
  ASSERT_TRUE(frame_true(
      b, join_box +
             "const i = jb && jb.querySelector('input[aria-label=\"Invite code\"]'); "
             "if (!i) return false; "
             "Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, 'value').set.call(i, " +
             code.dump() +
             "); i.dispatchEvent(new w.Event('input', {bubbles: true})); "
             "jb.scrollIntoView({block: 'center'}); return true;"))
      << b_shell.stderr_text();
  shot("06-b-join-box", b_pid);
  ASSERT_TRUE(frame_true(b, join_box + "const s = jb.querySelector('button[type=submit]'); "
                                       "if (s.disabled || s.textContent !== 'Join') return false; "
                                       "s.click(); return true;"));
  ASSERT_TRUE(wait_view(
      b, [&](const Json& j) { return j["path"] == "/client/chat/" + space_id; }, v, 120s))
      << v << frame_eval(b, join_box + "return jb ? jb.innerText : null;") << b_shell.stderr_text();
  ASSERT_TRUE(frame_true(b,
                         "const h = d.querySelector('.chat-view h1'); "
                         "return !!h && h.textContent === 'Trip planning' && "
                         "d.body.textContent.includes('2 members');"))
      << b_shell.stderr_text();
  const std::string from_b = "Hi! Shall we meet at https://example.org/map at nine?";
  ASSERT_TRUE(frame_true(b, send_script(from_b)));
  ASSERT_TRUE(frame_true(b, kClickSend));
  ASSERT_TRUE(
      frame_true(b, "const r = (() => {" + bubble_of(from_b) + "})(); return !!r && r.own;", 120s))
      << b_shell.stderr_text();
  EXPECT_EQ(frame_eval(b, bubble_of(from_b)), Json({{"own", true}, {"sender", nullptr}}));
  shot("07-b-sent", b_pid);

  // A's view picks it up on its poll, marked as B's, and answers.
  ASSERT_TRUE(frame_true(a, "const r = (() => {" + bubble_of(from_b) + "})(); return !!r;", 60s));
  EXPECT_EQ(frame_eval(a, bubble_of(from_b)),
            Json({{"own", false}, {"sender", key_b.substr(0, 6) + "..." + key_b.substr(key_b.size() - 4)}}));
  EXPECT_EQ(frame_eval(a, "return [...d.querySelectorAll('.chat-text a')].map((l) => l.href);"),
            Json::array({"https://example.org/map"}));
  const std::string from_a = "Nine works. <b>See you</b> there";
  ASSERT_TRUE(frame_true(a, send_script(from_a)));
  ASSERT_TRUE(frame_true(a, kClickSend));
  ASSERT_TRUE(
      frame_true(a, "const r = (() => {" + bubble_of(from_a) + "})(); return !!r && r.own;", 120s));
  EXPECT_EQ(frame_eval(a, "return d.querySelectorAll('.chat-text b').length;"), 0);
  EXPECT_TRUE(raise_window(a));
  shot("08-a-answered", a_pid);
  ASSERT_TRUE(
      frame_true(b, "const r = (() => {" + bubble_of(from_a) + "})(); return !!r && !r.own;", 60s));
  EXPECT_TRUE(raise_window(b));
  shot("09-b-sees-the-answer", b_pid);

  // "Message" on B in A's members panel: the node sets up the direct
  // message, the forum hands it to the shell page, the host starts the chat.
  ASSERT_TRUE(
      a.eval("window.__navs = []; window.addEventListener('message', (e) => { "
             "if (e.data && e.data.type === 'KORVALENT_NAVIGATE') window.__navs.push(e.data); "
             "}); return true;"));
  ASSERT_TRUE(frame_true(a,
                         "const t = d.querySelector('button[aria-label=\"Toggle members\"]'); "
                         "if (!d.querySelector('.chat-members')) t.click(); "
                         "return d.querySelectorAll('.chat-members .chat-member').length === 2;"));
  EXPECT_TRUE(raise_window(a));
  shot("10-members", a_pid);

  // The settings dialog lists both members; Escape closes it.
  ASSERT_TRUE(frame_true(a,
                         "const b = [...d.querySelectorAll('.chat-header button')].find((b) => "
                         "b.textContent === 'Settings'); b.click(); "
                         "const h = [...d.querySelectorAll('.chat-settings h3')].map((h) => "
                         "h.textContent); return h.includes('Members (2)');"));
  // Two frames later the dialog is on the screen, not only in the document.
  ASSERT_TRUE(frame_true(a,
                         "await new Promise((r) => w.requestAnimationFrame(() => "
                         "w.requestAnimationFrame(r))); return true;"));
  shot("11-settings", a_pid);
  ASSERT_TRUE(frame_true(a,
                         "d.activeElement.dispatchEvent(new w.KeyboardEvent('keydown', {key: "
                         "'Escape', bubbles: true})); return !d.querySelector('.chat-settings');"));
  const ino_t forum_window = session_.window_socket();
  ASSERT_TRUE(
      frame_true(a,
                 "const m = [...d.querySelectorAll('.chat-members .chat-member')].find((m) => "
                 "m.querySelector('.chat-member-key [title]').title === '" +
                     key_b +
                     "'); const b = m && m.querySelector('.chat-dm-button'); "
                     "if (!b || !b.getAttribute('aria-label').startsWith('Message ')) return false; "
                     "b.click(); return true;"));
  Json navs;
  ASSERT_TRUE(eventually(
      [&] {
        auto r = a.eval("return window.__navs;");
        navs = r ? *r : Json();
        return navs.is_array() && !navs.empty();
      },
      60s))
      << navs;
  ASSERT_EQ(navs.size(), 1u) << navs;
  EXPECT_EQ(navs[0]["client"], "chat");
  const std::string path = navs[0]["path"].get<std::string>();
  ASSERT_TRUE(path.starts_with("/channels/@me/")) << path;
  const std::string dm_space = path.substr(std::string("/channels/@me/").size());
  EXPECT_EQ(dm_space.size(), 32u) << path;
  // The node holds the request to B.
  auto a_info = lanternhub::testing::node_call(*host_node, "get_identity_info", Json::object());
  ASSERT_TRUE(a_info) << a_info.error();
  auto conversations = lanternhub::testing::node_call(*host_node, "list_dm_conversations",
                                                      {{"user", (*a_info)["public_key"]}});
  ASSERT_TRUE(conversations) << conversations.error();
  ASSERT_EQ((*conversations)["conversations"].size(), 1u) << *conversations;
  EXPECT_EQ((*conversations)["conversations"][0]["other"], key_b);

  // The host starts the chat app on the network's folder; its window opens
  // on the socket of the host's children.
  StartedApp chat;
  ASSERT_NO_FATAL_FAILURE(session_.connect_started("chat", forum_window, chat));
  EXPECT_EQ(session_.app_pids("chat").size(), 1u);
  // The shell page of the chat takes the route the host left for it, and the
  // chat opens the conversation's page.
  EXPECT_TRUE(eventually([&] { return !fs::exists(network_dir / ".route_chat"); }, 30s));
  // The conversation's page, titled with the other party once the node lists it.
  EXPECT_TRUE(frame_true(*chat.client, "return w.location.pathname === '/client" + path +
                                           "' && ((d.querySelector('main h1') || {}).textContent || '')"
                                           ".startsWith('@ ');"))
      << path;
  // No screenshot here: under load this window, opened beside three others,
  // was seen painting only its background for half a minute while its page
  // held the conversation's text (not yet understood); the chat's own window
  // tests photograph its pages.
  auto b_code = b_shell.quit();
  EXPECT_TRUE(b_code) << b_code.error();
  session_.quit({&chat, &forum_});
}

}  // namespace
}  // namespace e2e
