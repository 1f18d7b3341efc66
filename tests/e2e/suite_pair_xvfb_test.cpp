// Two people on one machine, under Xvfb: two real lanternhub processes, each
// with its own configuration folder, identity and node (the host starts its
// own stand-in), the two nodes over one store so that they see one network
// (a file in each network folder names the store and the network's genesis,
// which is Ada's identity). Both start fresh and onboard with their names;
// no profile is seeded, so the names the apps show are the ones typed at
// onboarding. Ada makes an invite link on the feed's sponsorship page. Ben
// onboards without it and reaches his grid unsponsored; then the link is
// opened on his desktop (a second start of his host, which hands it to the
// running one), and his running host redeems it: he is sponsored by Ada,
// whose inbox then holds his message request. Ada accepts it in the
// chat and both write and read the conversation; the feed, in its shell,
// points both to the chat for direct messages. Ada makes a private channel
// and invites Ben with a code, Ben joins and both talk in it. Everything
// through the hosts' pages and the apps started from their grids; the
// screenshots of each step go to forum-shots/pair-<test>/.
#include <cstdlib>

#include "forum_harness.h"
#include "host_session.h"
#include "webframe/files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lanternhub::testing::node_call;
using webframe::Json;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;
using webframe::testing::write_file;

constexpr const char* kAdaPassword = "ada's suite password";
constexpr const char* kBenPassword = "ben's suite password";

std::string text_is(const std::string& selector, const std::string& text) {
  return "return (d.querySelector(" + Json(selector).dump() +
         ") || {}).textContent?.trim() === " + Json(text).dump() + ";";
}

// A conversation's bubble with `text`, written by this side (`own`) or the other.
std::string dm_shows(const std::string& text, bool own) {
  return "return [...d.querySelectorAll('.chat-dm-bubble:not(.pending)')].some((e) => "
         "e.querySelector('.chat-dm-text')?.textContent === " +
         Json(text).dump() + " && e.classList.contains('own') === " + (own ? "true" : "false") +
         ");";
}

std::string channel_shows(const std::string& text) {
  return "return [...d.querySelectorAll('.chat-message')].some((m) => "
         "m.querySelector('.chat-message-text')?.textContent === " +
         Json(text).dump() + " && !m.className.includes('status-pending'));";
}

class SuitePairXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("pair-");
    dist_ = installed_host(root_.path());
  }

  // Makes the node started in `person`'s network folder one of the shared
  // network's: its store, and the genesis when one is named.
  void share_network(const HostSession& person, const std::vector<std::string>& genesis) {
    fs::create_directories(person.network_dir());
    Json file = {{"store", (root_ / "shared.sqlite").string()}};
    if (!genesis.empty()) file["genesis"] = genesis;
    write_file(person.network_dir() / "shared-network.json", file.dump());
  }

  std::string key_of(const HostSession& person) {
    auto node = person.node();
    EXPECT_TRUE(node) << node.error();
    if (!node) return "";
    auto me = node_call(*node, "get_identity_info", Json::object());
    EXPECT_TRUE(me) << me.error();
    return me ? (*me)["public_key"].get<std::string>() : "";
  }

  // Brings an app's window forward and photographs it without the caret,
  // whose blinking never gives two equal captures.
  void photo(StartedApp& app, const std::string& stage) {
    ASSERT_TRUE(raise_window(*app.client));
    ASSERT_TRUE(frame_true(*app.client, "d.activeElement?.blur(); return true;"));
    // Two frames, so that what the raise uncovered has been painted again.
    (void)painted(*app.client);
    shot(stage, app.pid);
  }

  // A host's window, raised above the apps' before its picture.
  void host_photo(HostSession& person, const std::string& stage) {
    person.page().settle();
    const std::string raise = "xdotool search --onlyvisible --pid " + std::to_string(person.pid()) +
                              " windowraise >/dev/null 2>&1";
    EXPECT_EQ(std::system(raise.c_str()), 0);
    shot(stage, person.pid());
  }

  Json where(StartedApp& app) { return frame_snapshot(*app.client); }

  // Opens the DM home from the chat's rail.
  void dm_home(StartedApp& chat) {
    AutomationClient& c = *chat.client;
    ASSERT_TRUE(frame_true(c, click("d.querySelector('a[aria-label=\"Home - Direct Messages\"]')")))
        << where(chat);
    ASSERT_TRUE(frame_true(c,
                           "return w.location.pathname === '/client/channels/@me' && "
                           "!!d.querySelector('.chat-dm-panel');"))
        << where(chat);
  }

  bool send_dm(StartedApp& chat, const std::string& text) {
    return frame_true(*chat.client, type_into("d.querySelector('textarea.chat-dm-field')", text)) &&
           frame_true(*chat.client, click(button("Send")));
  }

  bool send_in_channel(StartedApp& chat, const std::string& text) {
    return frame_true(*chat.client,
                      type_into("d.querySelector('textarea.chat-composer-field')", text)) &&
           frame_true(
               *chat.client,
               "d.querySelector('textarea.chat-composer-field').dispatchEvent(new w.KeyboardEvent("
               "'keydown', {key: 'Enter', bubbles: true, cancelable: true})); return true;");
  }

  fs::path dist_, qn_;
};

TEST_F(SuitePairXvfb, AnInviteLinkBringsInTheSecondPersonWhoTalksWithTheFirstInPrivate) {
  qn_ = qn_program(E2E_QN);
  HostSession ada(root_ / "ada");
  HostSession ben(root_ / "ben");

  // --- Ada: a first start, her node the network's genesis, onboarded as "Ada". ---
  share_network(ada, {});
  ASSERT_NO_FATAL_FAILURE(ada.start(dist_));
  ASSERT_NO_FATAL_FAILURE(ada.onboard("Ada", kAdaPassword));
  const std::string ada_key = key_of(ada);
  ASSERT_EQ(ada_key.size(), 64u);
  host_photo(ada, "01-ada-grid");

  // --- Ada's invite link, from the feed's sponsorship page. ---
  StartedApp ada_feed;
  ASSERT_NO_FATAL_FAILURE(ada.from_tile("feed", "Feed", ada_feed));
  AutomationClient& af = *ada_feed.client;
  // The home drawn first: a click before the router has settled is lost to its first redirect.
  ASSERT_TRUE(frame_true(af, text_is("main h1", "Your Feed"))) << where(ada_feed);
  ASSERT_TRUE(frame_true(
      af, click("[...d.querySelectorAll('nav[aria-label=\"Main navigation\"] a')].find((a) => "
                "a.textContent === 'Sponsorship')")))
      << where(ada_feed);
  ASSERT_TRUE(frame_true(af, "return w.location.pathname === '/client/sponsorship';"))
      << where(ada_feed);
  ASSERT_TRUE(frame_true(af, click("[...d.querySelectorAll('[role=tab]')].find((t) => "
                                   "t.textContent.startsWith('My Offers'))")))
      << where(ada_feed);
  ASSERT_TRUE(
      frame_true(af, click(button("Create Invite Link", "d.querySelector('.kv-market-bar')"))))
      << where(ada_feed);
  ASSERT_TRUE(frame_true(af, click("d.querySelector('.kv-offer-form button[type=submit]')")))
      << where(ada_feed);
  ASSERT_TRUE(
      frame_true(af,
                 "return /^https:\\/\\/\\S+\\/i\\/#\\S+$/.test("
                 "(d.querySelector('code[aria-label=\"Invite link\"]') || {}).textContent || '');",
                 120s))
      << where(ada_feed);
  const Json link =
      frame_eval(af, "return d.querySelector('code[aria-label=\"Invite link\"]').textContent;");
  ASSERT_TRUE(link.is_string()) << link;
  photo(ada_feed, "02-ada-invite-link");
  ASSERT_TRUE(frame_true(af, click(button("Done"))));

  // --- Ben: a first start, onboarded as "Ben" without the link: his grid, unsponsored. ---
  share_network(ben, {ada_key});
  ASSERT_NO_FATAL_FAILURE(ben.start(dist_));
  auto& bp = ben.page();
  ASSERT_NO_FATAL_FAILURE(ben.onboard("Ben", kBenPassword));
  host_photo(ben, "03-ben-grid-unsponsored");
  // --- Ada's link opened on Ben's desktop: his running host takes and redeems it. ---
  ASSERT_NO_FATAL_FAILURE(ben.open_link(
      dist_, "korvalent://invite/" +
                 link.get<std::string>().substr(link.get<std::string>().find('#') + 1)));
  ASSERT_TRUE(bp.wait_text("You're in", 180s)) << bp.text() << ben.host().stderr_text();
  EXPECT_TRUE(bp.shows("Sponsored by " + ada_key.substr(0, 8))) << bp.text();
  EXPECT_TRUE(bp.shows("We've sent your friend a message request")) << bp.text();
  host_photo(ben, "04-ben-sponsored");
  const std::string ben_key = key_of(ben);
  ASSERT_EQ(ben_key.size(), 64u);
  ASSERT_NE(ben_key, ada_key);
  // Both nodes read the sponsorship from the one store.
  for (const HostSession* person : {&ada, &ben}) {
    auto node = person->node();
    ASSERT_TRUE(node) << node.error();
    auto info = node_call(*node, "get_sponsorship_info", {{"identity_pubkey", ben_key}});
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ((*info)["is_sponsored"], true) << *info;
    EXPECT_EQ((*info)["is_genesis"], false) << *info;
    EXPECT_EQ((*info)["sponsor_pubkey"], ada_key) << *info;
  }
  ASSERT_TRUE(bp.click("Start exploring"));
  ASSERT_TRUE(bp.wait_main_view(5)) << bp.text() << ben.host().stderr_text();

  // What each reads of the other: the name typed at onboarding, published
  // as the identity's profile (Ben's once he is sponsored), from both nodes.
  for (const auto& [key, name] : {std::pair{ada_key, "Ada"}, std::pair{ben_key, "Ben"}}) {
    for (const HostSession* reader : {&ada, &ben}) {
      auto node = reader->node();
      ASSERT_TRUE(node) << node.error();
      Json profile;
      EXPECT_TRUE(eventually(
          [&] {
            auto r = node_call(*node, "get_user_profile", {{"user_id", key}});
            profile = r ? *r : Json(r.error());
            return profile.is_object() && profile["display_name"] == name;
          },
          300s))
          << name << ": " << profile << ada.host().stderr_text() << ben.host().stderr_text();
    }
  }

  // --- Direct messages in the chat: Ben's request waits in Ada's inbox. ---
  StartedApp ada_chat;
  ASSERT_NO_FATAL_FAILURE(ada.from_tile("chat", "Chat", ada_chat));
  AutomationClient& ac = *ada_chat.client;
  ASSERT_NO_FATAL_FAILURE(dm_home(ada_chat));
  ASSERT_TRUE(frame_true(ac,
                         "const r = d.querySelector('.chat-dm-request'); "
                         "return !!r && r.textContent.includes('Ben') && "
                         "!!r.querySelector('button[aria-label=\"Accept DM request\"]');",
                         120s))
      << where(ada_chat);
  photo(ada_chat, "05-ada-request-from-ben");
  ASSERT_TRUE(frame_true(ac, click("d.querySelector('button[aria-label=\"Accept DM request\"]')")));
  ASSERT_TRUE(
      frame_true(ac,
                 "return w.location.pathname.startsWith('/client/channels/@me/') && " +
                     std::string("(d.querySelector('main h1') || {}).textContent === '@ Ben';"),
                 120s))
      << where(ada_chat);
  const std::string from_ada = "Welcome, Ben! Glad the link worked.";
  ASSERT_TRUE(send_dm(ada_chat, from_ada)) << where(ada_chat);
  // Ben opens his chat while Ada's message is mined.
  StartedApp ben_chat;
  ASSERT_NO_FATAL_FAILURE(ben.from_tile("chat", "Chat", ben_chat));
  AutomationClient& bc = *ben_chat.client;
  ASSERT_NO_FATAL_FAILURE(dm_home(ben_chat));
  ASSERT_TRUE(frame_true(ac, dm_shows(from_ada, true), 300s))
      << where(ada_chat) << ada.host().stderr_text();
  photo(ada_chat, "06-ada-wrote");

  ASSERT_TRUE(
      frame_true(bc,
                 click("[...d.querySelectorAll('.chat-dm-panel button.chat-dm-open')].find((b) => "
                       "b.textContent.includes('Ada') && !b.textContent.includes('Pending'))"),
                 120s))
      << where(ben_chat);
  ASSERT_TRUE(frame_true(bc, text_is("main h1", "@ Ada"))) << where(ben_chat);
  ASSERT_TRUE(frame_true(bc, dm_shows(from_ada, false), 120s)) << where(ben_chat);
  const std::string from_ben = "Thanks, Ada. Here I am.";
  ASSERT_TRUE(send_dm(ben_chat, from_ben)) << where(ben_chat);
  ASSERT_TRUE(frame_true(bc, dm_shows(from_ben, true), 300s))
      << where(ben_chat) << ben.host().stderr_text();
  photo(ben_chat, "07-ben-answered");
  ASSERT_TRUE(frame_true(ac, dm_shows(from_ben, false), 120s)) << where(ada_chat);
  photo(ada_chat, "08-ada-reads-the-answer");

  // --- The feed's direct messages: in the shell they are the chat's. The
  // header offers no "Messages"; the inbox's address names the chat. ---
  ASSERT_TRUE(frame_true(af,
                         "const n = d.querySelector('nav[aria-label=\"Main navigation\"]'); "
                         "return !!n && n.textContent.includes('Sponsorship') && "
                         "!n.textContent.includes('Messages');"))
      << where(ada_feed);
  // The inbox's address reaches the feed as a hand-over would, through its route file.
  auto routed = webframe::write_file_whole(ada.network_dir() / ".route_feed", "/dm",
                                           webframe::Durability::kCheap);
  ASSERT_TRUE(routed) << routed.error();
  ASSERT_TRUE(frame_true(af,
                         "const n = d.querySelector('.feed-social-note'); "
                         "return !!n && n.textContent.includes('direct messages in Chat');"))
      << where(ada_feed);
  photo(ada_feed, "09-ada-feed-messages");

  // --- A private channel: Ada makes it, invites Ben with a code, Ben joins, both talk. ---
  for (StartedApp* chat : {&ada_chat, &ben_chat}) {
    ASSERT_TRUE(frame_true(*chat->client, click(button("Back")))) << where(*chat);
    ASSERT_NO_FATAL_FAILURE(dm_home(*chat));
  }
  ASSERT_TRUE(
      frame_true(ac, click("d.querySelector('a[aria-label=\"Create a private channel\"]')")))
      << where(ada_chat);
  ASSERT_TRUE(frame_true(ac, text_is("main h1", "Create Private Channel"))) << where(ada_chat);
  ASSERT_TRUE(
      frame_true(ac, type_into("d.querySelector('input[maxlength=\"100\"]')", "Ada and Ben")));
  ASSERT_TRUE(frame_true(ac, click(button("Create Channel"))));
  ASSERT_TRUE(
      frame_true(ac,
                 "return /^\\/client\\/channels\\/sp1[0-9a-z]+$/.test(w.location.pathname) && "
                 "!!d.querySelector('.chat-sidebar-head h2');",
                 300s))
      << where(ada_chat) << ada.host().stderr_text();
  const Json server_path = frame_eval(ac, "return w.location.pathname;");
  ASSERT_TRUE(server_path.is_string());
  const std::string server =
      server_path.get<std::string>().substr(std::string("/client/channels/").size());
  ASSERT_TRUE(frame_true(ac, click(button("Create Channel", "d.querySelector('.chat-main')"))))
      << where(ada_chat);
  ASSERT_TRUE(frame_true(ac, type_into("d.querySelector('.chat-modal input')", "plans")));
  ASSERT_TRUE(frame_true(ac, click(button("Create", "d.querySelector('.chat-modal')"))));
  ASSERT_TRUE(frame_true(ac, text_is(".chat-area-head h1", "#plans"), 300s)) << where(ada_chat);
  ASSERT_TRUE(frame_true(ac, click(button("Invite to this channel"))));
  ASSERT_TRUE(frame_true(ac, type_into("d.getElementById('kv-ps-recipient')", ben_key)));
  ASSERT_TRUE(frame_true(ac, click(button("Create invite code"))));
  ASSERT_TRUE(frame_true(ac,
                         "const c = d.querySelector('input[aria-label=\"Invite code\"]'); "
                         "return !!c && c.value.startsWith('korvinv1:');",
                         120s))
      << where(ada_chat);
  photo(ada_chat, "10-ada-invite-code");
  const Json code =
      frame_eval(ac, "return d.querySelector('input[aria-label=\"Invite code\"]').value;");
  ASSERT_TRUE(code.is_string());
  ASSERT_TRUE(frame_true(ac, click(button("Done"))));

  ASSERT_TRUE(frame_true(bc, click("d.querySelector('button[aria-label=\"Join a space\"]')")))
      << where(ben_chat);
  ASSERT_TRUE(frame_true(bc, type_into("d.querySelector('textarea[aria-label=\"Invite code\"]')",
                                       code.get<std::string>())));
  photo(ben_chat, "11-ben-redeems-the-code");
  ASSERT_TRUE(frame_true(bc, click(button("Join private channel"))));
  ASSERT_TRUE(frame_true(
      bc,
      "return w.location.pathname.startsWith('/client/channels/" + server +
          "/') && (d.querySelector('.chat-area-head h1') || {}).textContent === '#plans';",
      120s))
      << where(ben_chat);
  // Both write at once: a members-only channel reaches the other side on
  // its page's own poll, so the two messages cross and are read side by side.
  const std::string ben_in_channel = "Hello from Ben in our own channel";
  const std::string ada_in_channel = "Good to have you here, Ben";
  ASSERT_TRUE(send_in_channel(ben_chat, ben_in_channel));
  ASSERT_TRUE(send_in_channel(ada_chat, ada_in_channel));
  ASSERT_TRUE(frame_true(bc, channel_shows(ben_in_channel), 300s))
      << where(ben_chat) << ben.host().stderr_text();
  ASSERT_TRUE(frame_true(ac, channel_shows(ada_in_channel), 300s))
      << where(ada_chat) << ada.host().stderr_text();
  ASSERT_TRUE(frame_true(ac, channel_shows(ben_in_channel), 120s)) << where(ada_chat);
  photo(ada_chat, "12-ada-private-channel");
  ASSERT_TRUE(frame_true(bc, channel_shows(ada_in_channel), 120s)) << where(ben_chat);
  photo(ben_chat, "13-ben-private-channel");

  ben.quit({&ben_chat});
  ada.quit({&ada_chat, &ada_feed});
}

}  // namespace
}  // namespace e2e
