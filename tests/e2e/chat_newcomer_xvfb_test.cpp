// The chat as a new user meets it, in the real framelet-chat under Xvfb
// beside a stand-in: a fresh identity's first view and the ways in it
// offers, private servers made, left and hidden from the rail, the narrow
// layout; and, in the installed build (mining at the full difficulty), the
// mining dialog of a message and of a reaction, and a message whose mining
// was stopped kept in its place to send again or delete. Screenshots go to
// forum-shots/chat-<test>/.
#include <regex>

#include "chat_window.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;
using webframe::testing::write_file;

constexpr const char* kGrace = "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29";

// Opens the rail's menu on the server named `name`.
std::string right_click_server(const std::string& name) {
  return "const a = d.querySelector('nav[aria-label=\"Servers\"] a[aria-label=' + JSON.stringify(" +
         Json(name).dump() +
         ") + ']'); if (!a) return false; const r = a.getBoundingClientRect(); "
         "a.dispatchEvent(new w.MouseEvent('contextmenu', {bubbles: true, cancelable: true, "
         "clientX: r.right, clientY: r.top + 4})); return true;";
}

// The rail's server names, sorted (private servers come in the node's order).
const std::string kRail =
    "[...d.querySelectorAll('nav[aria-label=\"Servers\"] .chat-rail-servers a')].map((a) => "
    "a.getAttribute('aria-label')).sort()";

class ChatNewcomerXvfb : public ChatWindowXvfb {
 protected:
  std::unique_ptr<Node> node(const std::string& fixture, std::vector<std::string> extra = {}) {
    const fs::path file = root_.path() / ("fixture-" + std::to_string(fixtures_++) + ".json");
    write_file(file, fixture);
    std::vector<std::string> args = {"--store", (root_.path() / "qn.sqlite").string(),
                                     "--seed-fixture", file.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto started = Node::start(qn_program(E2E_QN), args);
    EXPECT_TRUE(started) << started.error();
    return started ? std::move(*started) : nullptr;
  }

  std::unique_ptr<AutomatedProgram> open(const fs::path& program, Node& n) {
    return open_chat(program, n.network_dir());
  }

  int fixtures_ = 0;
};

// How many colours the rectangle [left, top, width, height] of a screenshot holds.
long colours_in(const fs::path& file, const Json& rect) {
  const std::string crop =
      std::to_string(rect[2].get<long>()) + "x" + std::to_string(rect[3].get<long>()) + "+" +
      std::to_string(rect[0].get<long>()) + "+" + std::to_string(rect[1].get<long>());
  auto out = lanternhub::testing::output_of(
      "convert", {file.string(), "-crop", crop, "+repage", "-format", "%k", "info:"});
  EXPECT_TRUE(out) << out.error();
  return out ? std::stol(*out) : 0;
}

bool has_space(const Json& list, const std::string& id) {
  if (!list.is_object() || !list["spaces"].is_array()) return false;
  for (const auto& s : list["spaces"]) {
    for (const char* field : {"space_id", "space_id_bech32", "space_id_hex"}) {
      if (s.contains(field) && s[field] == id) return true;
    }
  }
  return false;
}

TEST_F(ChatNewcomerXvfb, AFreshIdentityIsShownTheWayInAndLeavesAndHidesItsPrivateServers) {
  // One public space with one post, which the identity does not follow.
  auto n = node(std::string(R"({"spaces": [{"name": "Lobby"}],
    "posts": [{"space": "Lobby", "author": ")") +
                    kGrace + R"(", "title": "general", "body": ""}]})",
                {"--auto-sponsor"});
  ASSERT_TRUE(n);
  auto chat = open(E2E_CHAT_TEST, *n);
  ASSERT_TRUE(chat);
  AutomationClient& c = chat->client();
  const int pid = chat->process().pid();

  // Not an empty page: a welcome with the three ways in.
  ASSERT_TRUE(frame_true(
      c,
      "const h = d.querySelector('.chat-home h2'); return !!h && h.textContent === "
      "'Welcome to Korvalent Chat' && ['Browse spaces', 'Start a DM', 'Create a private "
      "channel'].every((t) => [...d.querySelectorAll('.chat-home-actions > *')].some((b) => "
      "b.textContent.trim() === t));"));
  photo(c, "01-first-run", pid);
  // Drawn, not only in the page: the welcome's heading is more than one flat
  // colour on screen, and the sidebar shows its own background.
  const Json drawn = frame_eval(c, R"(
    const box = (e) => { const r = e.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]; };
    const side = d.querySelector('.chat-sidebar');
    return {title: box(d.querySelector('.chat-home h2')), side: box(side), sideColour: w.getComputedStyle(side).backgroundColor};)");
  ASSERT_TRUE(drawn.is_object()) << drawn;
  const fs::path first = shots_ / "01-first-run.png";
  EXPECT_GT(colours_in(first, drawn["title"]), 1) << drawn;
  const auto& sidebar = drawn["side"];
  const auto pixel =
      lanternhub::testing::pixel_at(first, sidebar[0].get<long>() + sidebar[2].get<long>() / 2,
                                    sidebar[1].get<long>() + sidebar[3].get<long>() * 3 / 5);
  ASSERT_TRUE(pixel) << pixel.error();
  EXPECT_EQ("rgb(" + std::to_string((*pixel)[0]) + ", " + std::to_string((*pixel)[1]) + ", " +
                std::to_string((*pixel)[2]) + ")",
            drawn["sideColour"].get<std::string>());
  resize(c, pid, 1280, 800);
  photo(c, "02-first-run-wide", pid);

  // The space browser counts one post as one.
  ASSERT_TRUE(frame_true(c, click_button("Browse spaces")));
  ASSERT_TRUE(frame_true(
      c,
      "const row = [...d.querySelectorAll('.chat-browser-row')].find((r) => "
      "r.textContent.includes('Lobby')); return !!row && row.textContent.includes('1 post') "
      "&& !row.textContent.includes('1 posts');"));
  photo(c, "03-browse-spaces", pid);
  ASSERT_TRUE(frame_true(c, click_button("Close")));

  // Two private servers, each with a channel.
  ASSERT_NO_FATAL_FAILURE(make_private_server(c, "Crew", "plans"));
  ASSERT_NO_FATAL_FAILURE(make_private_server(c, "Side", "notes"));
  ASSERT_TRUE(
      frame_true(c, "return JSON.stringify(" + kRail + ") === '[\"Crew\",\"Side\"]';", 60s));
  const Json side_path = frame_eval(c, "return w.location.pathname.split('/')[3];");
  ASSERT_TRUE(side_path.is_string());
  const std::string side = side_path.get<std::string>();

  // The narrow window: the navigation button clears the composer's send button.
  ASSERT_TRUE(frame_true(c, set_field("textarea.chat-composer-field", "a draft")));
  resize(c, pid, 700, 680);
  ASSERT_TRUE(frame_true(c, R"(
    const t = d.querySelector('button.chat-nav-toggle'), s = d.querySelector('button.chat-composer-send');
    if (!t || !s) return false;
    const a = t.getBoundingClientRect(), b = s.getBoundingClientRect();
    return a.width > 0 && b.width > 0 && (a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top);)"));
  photo(c, "04-narrow-channel", pid);
  // The home says nothing of a sidebar it does not show.
  ASSERT_TRUE(
      frame_true(c,
                 "const l = d.querySelector('a[aria-label=\"Home - Direct Messages\"]'); if (!l) "
                 "return false; l.click(); return true;"));
  ASSERT_TRUE(frame_true(
      c,
      "const t = d.querySelector('.chat-main').innerText; return t.includes('Open ☰') && "
      "!t.includes('from the sidebar');"));
  photo(c, "05-narrow-home", pid);
  resize(c, pid, 1000, 680);
  ASSERT_TRUE(frame_true(
      c,
      "return d.querySelector('.chat-main').innerText.includes('Pick a conversation from the "
      "sidebar');"));

  // Leave asks first; Cancel keeps the server.
  ASSERT_TRUE(frame_true(c, right_click_server("Crew")));
  ASSERT_TRUE(frame_true(c, click_button("👋 Leave “Crew”")));
  ASSERT_TRUE(frame_true(c,
                         "const dlg = d.querySelector('[role=alertdialog]'); return !!dlg && "
                         "dlg.textContent.includes('Leave “Crew”?');"));
  photo(c, "06-leave-confirm", pid);
  ASSERT_TRUE(frame_true(c, click_button("Cancel", "d.querySelector('[role=alertdialog]')")));
  ASSERT_TRUE(frame_true(c, "return !d.querySelector('[role=alertdialog]') && JSON.stringify(" +
                                kRail + ") === '[\"Crew\",\"Side\"]';"));

  // A right click elsewhere closes the rail's menu.
  ASSERT_TRUE(frame_true(c, right_click_server("Side")));
  ASSERT_TRUE(frame_true(c, "return !!d.querySelector('.chat-context-menu');"));
  ASSERT_TRUE(frame_true(
      c,
      "d.querySelector('.chat-main').dispatchEvent(new w.MouseEvent('contextmenu', "
      "{bubbles: true, cancelable: true})); return !d.querySelector('.chat-context-menu');"));

  // Leaving for good: the node no longer counts the identity in, and the rail drops it.
  ASSERT_TRUE(frame_true(c, right_click_server("Crew")));
  ASSERT_TRUE(frame_true(c, click_button("👋 Leave “Crew”")));
  ASSERT_TRUE(frame_true(c, click_button("Leave", "d.querySelector('[role=alertdialog]')")));
  ASSERT_TRUE(frame_true(c, "return JSON.stringify(" + kRail + ") === '[\"Side\"]';", 60s));
  const Json me = call(*n, "get_identity_info", Json::object());
  ASSERT_TRUE(me.is_object());
  const Json mine = call(*n, "get_my_private_spaces", {{"user", me["public_key"]}});
  ASSERT_TRUE(mine.is_object() && mine["spaces"].size() == 1) << mine;
  photo(c, "07-left", pid);

  // Hide: gone from the rail, kept by the node as hidden, still a member.
  ASSERT_TRUE(frame_true(c, right_click_server("Side")));
  ASSERT_TRUE(frame_true(c, click_button("🚫 Hide “Side”")));
  ASSERT_TRUE(frame_true(c, "return JSON.stringify(" + kRail + ") === '[]';", 60s));
  EXPECT_TRUE(has_space(call(*n, "list_hidden_spaces", {{"user", me["public_key"]}}), side));
  EXPECT_EQ(call(*n, "get_my_private_spaces", {{"user", me["public_key"]}})["spaces"].size(), 1u);
  photo(c, "08-hidden", pid);
  resize(c, pid, 1280, 800);
  photo(c, "09-hidden-wide", pid);
}

// The installed build mines at the full difficulty: its dialog is on screen
// while the work runs. A watcher in the frame records what the dialog said
// and stops the mining the moment it shows attempts, so the stop lands
// before the proof is found.
const std::string kWatchMining = R"(
  w.__mining = [];
  if (w.__miningObserver) w.__miningObserver.disconnect();
  w.__stopWith = null;
  w.__miningObserver = new w.MutationObserver(() => {
    const dlg = d.querySelector('.chat-mining[role=dialog]');
    if (!dlg) return;
    const cancel = dlg.querySelector('button[aria-label="Cancel mining"]');
    const seen = {title: (dlg.querySelector('h2') || {}).textContent, text: dlg.innerText, cancel: !!cancel,
                  focused: dlg.contains(d.activeElement)};
    w.__mining.push(seen);
    if (!/Attempts: [1-9]/.test(seen.text) || !w.__stopWith) return;
    const how = w.__stopWith;
    w.__stopWith = null;
    if (how === 'click') cancel.click();
    else d.activeElement.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'Escape', bubbles: true, cancelable: true}));
  });
  w.__miningObserver.observe(d.body, {childList: true, subtree: true, characterData: true});
  return true;)";

const std::string kFailedEntries = R"(
  return [...d.querySelectorAll('.chat-message')].map((m) => ({
    text: (m.querySelector('.chat-message-text') || {}).textContent || '',
    failed: m.classList.contains('status-failed'),
    retry: [...m.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Retry'),
    remove: [...m.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Delete')}));)";

TEST_F(ChatNewcomerXvfb, MiningShowsItsDialogAndAStoppedMessageKeepsItsPlaceToRetryOrDelete) {
  auto n = node(std::string(R"({"identity_name": "Node", "spaces": [{"name": "Lobby"}],
    "profiles": [{"user": ")") +
                kGrace + R"(", "display_name": "Grace"}],
    "posts": [{"ref": "general", "space": "Lobby", "author": "node", "title": "general", "body": "", "created_at": 1700000000}],
    "replies": [{"parent": "general", "author": ")" +
                kGrace + R"(", "body": "Hi there", "created_at": 1700000100}],
    "follows": [{"user": "node", "space": "Lobby"}]})");
  ASSERT_TRUE(n);
  auto chat = open(E2E_CHAT, *n);
  ASSERT_TRUE(chat);
  AutomationClient& c = chat->client();
  const int pid = chat->process().pid();
  ASSERT_TRUE(frame_true(
      c,
      "return (d.querySelector('.chat-area-head h1') || {}).textContent === '#general' && "
      "!d.querySelector('textarea.chat-composer-field').disabled;"));

  // Sent, then stopped from the dialog's Cancel the moment it counts attempts.
  // A proof found before the stop lands sends the message: then again.
  bool stopped = false;
  for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
    const std::string text = "Stopped on the way " + std::to_string(attempt);
    ASSERT_TRUE(frame_true(c, kWatchMining + ""));
    ASSERT_TRUE(frame_true(c, "w.__stopWith = 'click'; return true;"));
    ASSERT_TRUE(frame_true(c, set_field("textarea.chat-composer-field", text)));
    ASSERT_TRUE(
        frame_true(c,
                   "d.querySelector('textarea.chat-composer-field').dispatchEvent(new "
                   "w.KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true})); "
                   "return true;"));
    ASSERT_TRUE(frame_true(
        c,
        "return !d.querySelector('.chat-mining') && [...d.querySelectorAll('.chat-message')]"
        ".some((m) => m.textContent.includes(" +
            Json(text).dump() + ") && !m.classList.contains('status-sending'));",
        240s));
    stopped =
        frame_true(c,
                   "return [...d.querySelectorAll('.chat-message.status-failed')].some((m) => "
                   "m.textContent.includes(" +
                       Json(text).dump() + "));",
                   2s);
  }
  ASSERT_TRUE(stopped);
  const Json seen = frame_eval(c, "return w.__mining;");
  ASSERT_TRUE(seen.is_array() && !seen.empty()) << seen;
  const Json shown = seen.back();
  EXPECT_EQ(shown["title"], "Mining proof of work...") << seen;
  const std::string said = shown["text"].get<std::string>();
  EXPECT_NE(said.find("This may take a few seconds."), std::string::npos) << said;
  EXPECT_TRUE(std::regex_search(said, std::regex(R"(Attempts: [1-9][0-9,]*)"))) << said;
  EXPECT_TRUE(std::regex_search(said, std::regex(R"(Time: [0-9]+\.[0-9]s)"))) << said;
  EXPECT_TRUE(shown["cancel"] == true && shown["focused"] == true) << shown;

  // The stopped message stays, marked, with Retry and Delete; a later message comes after it.
  const fs::path later = root_.path() / "later.json";
  const auto refs = n->fixture_refs();
  // The node keeps whole seconds: a reply seeded within the stopped message's
  // second would count as earlier, so it is dated the next second.
  const auto next_second = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count() +
                           1;
  write_file(later, std::string(R"({"replies": [{"parent": ")") + refs.at("general") +
                        R"(", "author": ")" + kGrace +
                        R"(", "body": "Posted later", "created_at": )" +
                        std::to_string(next_second) + "}]}");
  auto other = Node::start(qn_program(E2E_QN), {"--store", (root_.path() / "qn.sqlite").string(),
                                                "--seed-fixture", later.string()});
  ASSERT_TRUE(other) << other.error();
  const std::string in_place = R"(
    const rows = (() => {)" + kFailedEntries +
                               R"( })();
    const stopped = rows.findIndex((r) => r.failed && r.text.startsWith('Stopped on the way'));
    const later = rows.findIndex((r) => r.text === 'Posted later');
    return stopped >= 0 && later > stopped && rows[stopped].retry && rows[stopped].remove && rows.filter((r) => r.failed).length === 1;)";
  ASSERT_TRUE(frame_true(c, in_place, 60s)) << frame_eval(c, kFailedEntries);
  photo(c, "01-stopped-in-place", pid);

  // A reload keeps it where it was.
  ASSERT_NO_FATAL_FAILURE(reload_frame(c));
  ASSERT_TRUE(frame_true(c, in_place, 60s)) << frame_eval(c, kFailedEntries);

  // Retry mines it again, the dialog on screen; Escape in it, the moment it
  // counts attempts, stops that too, and it stays one entry.
  ASSERT_TRUE(frame_true(c, kWatchMining));
  ASSERT_TRUE(frame_true(c, "w.__stopWith = 'escape'; return true;"));
  ASSERT_TRUE(frame_true(
      c,
      "const b = [...d.querySelectorAll('.chat-message.status-failed button')].find((x) => "
      "x.textContent.trim() === 'Retry'); if (!b) return false; b.click(); return true;"));
  ASSERT_TRUE(frame_true(c, "return w.__stopWith === null;", 60s)) << frame_eval(c, "return w.__mining;");
  photo(c, "02-retry-mining", pid);
  ASSERT_TRUE(frame_true(c,
                         "return !d.querySelector('.chat-mining') && "
                         "!d.querySelector('.chat-message.status-sending');",
                         240s));
  const Json again = frame_eval(c, kFailedEntries);
  int failed = 0;
  for (const auto& r : again) failed += r["failed"] == true ? 1 : 0;
  EXPECT_EQ(failed, 1) << again;

  // Delete takes it away, also after a reload.
  ASSERT_TRUE(frame_true(
      c,
      "const b = [...d.querySelectorAll('.chat-message.status-failed button')].find((x) => "
      "x.textContent.trim() === 'Delete'); if (!b) return false; b.click(); return true;"));
  ASSERT_TRUE(frame_true(c, "return !d.querySelector('.chat-message.status-failed');"));
  ASSERT_NO_FATAL_FAILURE(reload_frame(c));
  ASSERT_TRUE(frame_true(
      c,
      "return [...d.querySelectorAll('.chat-message-text')].some((e) => e.textContent === "
      "'Posted later') && !d.querySelector('.chat-message.status-failed');",
      60s));

  // A reaction mines behind the same dialog, with nothing to stop it.
  resize(c, pid, 1280, 800);
  ASSERT_TRUE(frame_true(c, kWatchMining));
  ASSERT_TRUE(frame_true(c, R"(
    const item = [...d.querySelectorAll('.chat-message')].find((e) => e.textContent.includes('Hi there'));
    const add = item && item.querySelector('button[aria-label="Add reaction"]');
    if (!add) return false;
    add.click();
    return true;)"));
  ASSERT_TRUE(frame_true(
      c,
      "const b = d.querySelector('button[aria-label=\"React with 👍\"]'); if (!b) return false; "
      "b.click(); return true;"));
  ASSERT_TRUE(frame_true(c, "return w.__mining.length > 0;", 60s));
  const Json reacting = frame_eval(c, "return w.__mining[0];");
  EXPECT_EQ(reacting["title"], "Mining proof of work...") << reacting;
  EXPECT_EQ(reacting["cancel"], false) << reacting;
  if (frame_true(c, "return !!d.querySelector('.chat-mining');", 2s))
    photo(c, "03-reaction-mining-wide", pid);
  ASSERT_TRUE(frame_true(
      c,
      "return !d.querySelector('.chat-mining') && [...d.querySelectorAll('.chat-reaction')]"
      ".some((b) => (b.ariaLabel || '').startsWith('👍'));",
      300s));
  photo(c, "04-reacted-wide", pid);
}

}  // namespace
}  // namespace e2e
