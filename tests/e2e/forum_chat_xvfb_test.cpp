// A private space as a group chat, end to end under Xvfb: the real
// lanternhub (on regtest, its node identity the network's genesis) starts
// the forum's test build from its app grid; the node identity and a second
// identity (a second stand-in over the host node's store, with a forum of
// its own) talk in the space through the chat view; "Message" on a member
// asks the node for a direct message and the host starts the chat app on
// the hand-off. Screenshots go to forum-shots/<test>/.
#include <sys/stat.h>

#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lanternhub::testing::DesktopPage;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;
using webframe::testing::read_file;
using webframe::testing::write_file;

constexpr const char* kPassword = "chat test password";

// The installed layout with the forum tile's program replaced by the test
// build (mining at the lowered difficulty): the host finds its node and
// its apps beside its own executable.
fs::path host_dist(const fs::path& root) {
  const fs::path dist = root / "dist";
  const fs::path installed = E2E_DIST_DIR;
  fs::create_directories(dist / "binaries");
  fs::create_directories(dist / "apps" / "forum");
  fs::copy_file(E2E_HOST, dist / "lanternhub");
  fs::create_symlink(fs::absolute(qn_program(E2E_QN)), dist / "binaries" / "qn");
  for (const char* app : {"chat", "feed", "search", "wiki"}) {
    fs::create_directory_symlink(installed / "apps" / app, dist / "apps" / app);
  }
  fs::copy_file(installed / "apps" / "forum" / "app.json", dist / "apps" / "forum" / "app.json");
  fs::create_symlink(fs::absolute(E2E_FORUM_TEST), dist / "apps" / "forum" / "framelet-forum");
  return dist;
}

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
// Brings a shell's window to the front: two windows overlap on the test's screen.
void raise(AutomationClient& c) {
  auto r = c.eval("await window.__WEBFRAME__.invoke('focus_self', {}); return true;");
  EXPECT_TRUE(r) << r.error();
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

TEST_F(ForumXvfb, APrivateSpaceIsAGroupChatAndMessageHandsTheMemberToTheChatApp) {
  const fs::path qn = qn_program(E2E_QN);
  const fs::path dist = host_dist(root_.path());
  const fs::path config = root_ / "host-config";
  const fs::path network_dir = config / "korvalent-regtest";
  const fs::path child_socket = root_ / "child.sock";
  ASSERT_TRUE(
      lanternhub::testing::create_identity(qn, "--regtest", config / "korvalent", kPassword));
  fs::create_directories(config / "lanternhub");
  write_file(config / "lanternhub" / "settings.json", R"({"network":"regtest"})");

  auto host = AutomatedProgram::start({dist / "lanternhub",
                                       {},
                                       {{"XDG_CONFIG_HOME", config.string()},
                                        {"XDG_DATA_HOME", (root_ / "data").string()},
                                        {"DBUS_SESSION_BUS_ADDRESS", ""},
                                        {"WEBFRAME_AUTOMATION_CHILD_SOCKET", child_socket.string()},
                                        {"GDK_BACKEND", "x11"}}});
  ASSERT_TRUE(host) << host.error();
  ASSERT_TRUE((*host)->client().wait_loaded()) << (*host)->stderr_text();
  const int host_pid = (*host)->process().pid();
  DesktopPage grid((*host)->client());
  ASSERT_TRUE(grid.wait_text("Welcome back")) << grid.text() << (*host)->stderr_text();
  ASSERT_TRUE(grid.fill("Enter your password", kPassword));
  ASSERT_TRUE(grid.click("Unlock & Connect"));
  ASSERT_TRUE(grid.wait_main_view(5)) << grid.text() << (*host)->stderr_text();
  shot("01-host-grid", host_pid);

  // The forum from its tile.
  ASSERT_TRUE(
      grid.wait_for("const t = all('.app-tile').find((t) => norm(t.innerText).endsWith('Forum')); "
                    "if (!t || t.disabled) return false; t.click(); return true;"));
  const std::string forum_launch = (dist / "apps/forum/framelet-forum").string() +
                                   " --app-id forum --data-dir " + network_dir.string();
  std::vector<pid_t> forums;
  ASSERT_TRUE(eventually(
      [&] {
        forums = processes_mentioning(forum_launch);
        return !forums.empty();
      },
      60s))
      << grid.text();
  ASSERT_TRUE(eventually([&] { return fs::exists(child_socket); }, 60s));
  auto connected = AutomationClient::connect(child_socket, 30s);
  ASSERT_TRUE(connected) << connected.error();
  AutomationClient& a = *connected;
  ASSERT_TRUE(a.wait_loaded("main", 60s));
  const int a_pid = forums[0];
  Json v;
  ASSERT_TRUE(wait_view(
      a,
      [](const Json& j) {
        return j["path"] == "/client/spaces" && j["identity"].is_string() &&
               j["identity"].get<std::string>().starts_with("vx1");
      },
      v))
      << v;
  shot("02-forum-from-tile", a_pid);

  // The space, made by the node as the forum's creation page has it made
  // in node mode; it shows in the sidebar's private list, which opens it.
  auto host_node = lanternhub::testing::node_access(network_dir);
  ASSERT_TRUE(host_node) << host_node.error();
  auto created =
      lanternhub::testing::node_call(*host_node, "create_private_space_managed",
                                     {{"name", "Trip planning"}, {"description", nullptr}});
  ASSERT_TRUE(created) << created.error();
  const std::string space_hex = (*created)["space_id"].get<std::string>();
  const std::string space_sp1 = (*created)["space_id_bech32"].get<std::string>();
  ASSERT_TRUE(frame_true(
      a,
      "[...d.querySelectorAll('.forum-tab')].find((b) => b.textContent === 'Private').click(); "
      "const l = [...d.querySelectorAll('.kv-ps a.kv-row')].find((a) => "
      "a.getAttribute('href').endsWith('/chat/" +
          space_sp1 + "')); if (!l) return false; l.click(); return true;"));
  ASSERT_TRUE(wait_view(
      a, [&](const Json& j) { return j["path"] == "/client/chat/" + space_sp1; }, v))
      << v;
  ASSERT_TRUE(frame_true(a,
                         "return !!d.querySelector('.chat-view h1') && "
                         "d.querySelector('.chat-view h1').textContent === 'Trip planning' && "
                         "d.body.textContent.includes('No messages yet') && "
                         "d.body.textContent.includes('1 member');"));
  shot("03-empty-chat", a_pid);

  // The second identity: its own stand-in over the host node's store.
  auto b_node = Node::start(qn, {"--store", (network_dir / "qn.sqlite").string()});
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
  shot("04-invite-code", a_pid);
  const Json code = frame_eval(a,
                               "const c = d.querySelector('input[aria-label=\"Invite code\"]'); "
                               "const v = c.value; "
                               "[...d.querySelectorAll('[role=dialog] button')].find((b) => "
                               "b.textContent === 'Done').click(); return v;");
  ASSERT_TRUE(code.is_string()) << code;
  auto redeemed =
      lanternhub::testing::node_call(*b_access, "redeem_space_invite", {{"blob", code}});
  ASSERT_TRUE(redeemed) << redeemed.error();

  // B's forum on B's node opens the chat and writes first.
  auto b_started = start_forum(E2E_FORUM_TEST, (*b_node)->network_dir());
  ASSERT_TRUE(b_started) << b_started.error();
  auto& b_shell = **b_started;
  AutomationClient& b = b_shell.client();
  ASSERT_TRUE(b.wait_loaded()) << b_shell.stderr_text();
  const int b_pid = b_shell.process().pid();
  ASSERT_TRUE(wait_view(
      b, [](const Json& j) { return j["path"] == "/client/spaces"; }, v))
      << v;
  route((*b_node)->network_dir(), "/chat/" + space_hex);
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
  shot("05-b-sent", b_pid);

  // A's view picks it up on its poll, marked as B's, and answers.
  ASSERT_TRUE(frame_true(a, "const r = (() => {" + bubble_of(from_b) + "})(); return !!r;", 60s));
  EXPECT_EQ(frame_eval(a, bubble_of(from_b)),
            Json({{"own", false}, {"sender", key_b.substr(0, 8) + "..."}}));
  EXPECT_EQ(frame_eval(a, "return [...d.querySelectorAll('.chat-text a')].map((l) => l.href);"),
            Json::array({"https://example.org/map"}));
  const std::string from_a = "Nine works. <b>See you</b> there";
  ASSERT_TRUE(frame_true(a, send_script(from_a)));
  ASSERT_TRUE(frame_true(a, kClickSend));
  ASSERT_TRUE(
      frame_true(a, "const r = (() => {" + bubble_of(from_a) + "})(); return !!r && r.own;", 120s));
  EXPECT_EQ(frame_eval(a, "return d.querySelectorAll('.chat-text b').length;"), 0);
  raise(a);
  shot("06-a-answered", a_pid);
  ASSERT_TRUE(
      frame_true(b, "const r = (() => {" + bubble_of(from_a) + "})(); return !!r && !r.own;", 60s));
  raise(b);
  shot("07-b-sees-the-answer", b_pid);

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
  raise(a);
  shot("08-members", a_pid);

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
  shot("08b-settings", a_pid);
  ASSERT_TRUE(frame_true(a,
                         "d.activeElement.dispatchEvent(new w.KeyboardEvent('keydown', {key: "
                         "'Escape', bubbles: true})); return !d.querySelector('.chat-settings');"));
  const ino_t forum_socket = [&] {
    struct stat st {};
    return ::stat(child_socket.c_str(), &st) == 0 ? st.st_ino : 0;
  }();
  ASSERT_TRUE(
      frame_true(a,
                 "const m = [...d.querySelectorAll('.chat-members .chat-member')].find((m) => "
                 "m.querySelector('.chat-member-key').title === '" +
                     key_b +
                     "'); const b = m && m.querySelector('.chat-dm-button'); "
                     "if (!b || b.textContent !== '\u2709Message') return false; "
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

  // The host starts the chat app (its build without a client) on the network's folder.
  const std::string chat_launch = "--app-id chat --data-dir " + network_dir.string();
  std::vector<pid_t> chats;
  ASSERT_TRUE(eventually(
      [&] {
        chats.clear();
        for (pid_t pid : processes_mentioning(chat_launch)) {
          auto args = command_line(pid);
          if (!args.empty() && fs::path(args[0]).filename() == "framelet-chat")
            chats.push_back(pid);
        }
        return !chats.empty();
      },
      60s))
      << (*host)->stderr_text();
  EXPECT_EQ(chats.size(), 1u);
  // Its window opens: it takes the test's socket for the host's children.
  ASSERT_TRUE(eventually(
      [&] {
        struct stat st {};
        return ::stat(child_socket.c_str(), &st) == 0 && st.st_ino != forum_socket;
      },
      60s));
  auto chat = AutomationClient::connect(child_socket, 30s);
  ASSERT_TRUE(chat) << chat.error();
  ASSERT_TRUE(chat->wait_loaded("main", 60s));
  // The shell page of the chat takes the route the host left for it.
  EXPECT_TRUE(eventually([&] { return !fs::exists(network_dir / ".route_chat"); }, 30s));
  shot("09-chat-app-opened", chats[0]);
  (void)chat->quit();
  for (pid_t pid : chats) {
    eventually([&] { return command_line(pid).empty(); }, 10s);
    end_process(pid);
  }

  auto b_code = b_shell.quit();
  EXPECT_TRUE(b_code) << b_code.error();
  (void)a.quit();
  auto host_code = (*host)->quit(30s);
  EXPECT_TRUE(host_code) << host_code.error();
}

}  // namespace
}  // namespace e2e
