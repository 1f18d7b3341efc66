// The feed in the real framelet-feed under Xvfb, started as the host starts
// it (--app-id feed --data-dir <network folder>) beside a stand-in seeded
// with spaces, posts and the node identity's follows. Screenshots go to
// forum-shots/feed-<test>/ beside the forum's.
#include "feed_harness.h"

namespace e2e {
namespace {

// Two spaces the node identity follows and one it does not; a followed
// author whose posts live in the space nobody follows.
constexpr const char* kFixture = R"({
  "identity_name": "Node",
  "spaces": [{"name": "Gardening"}, {"name": "Cooking"}, {"name": "Elsewhere"}],
  "profiles": [{"user": "node", "display_name": "Ada"},
               {"user": "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29",
                "display_name": "Grace"}],
  "posts": [
    {"ref": "tomatoes", "space": "Gardening", "author": "node", "title": "Tomatoes in pots",
     "body": "Water them every morning.", "created_at": 1700000300},
    {"ref": "bread", "space": "Cooking", "author": "node", "title": "Sourdough starter",
     "body": "Feed it twice a day.", "created_at": 1700000200},
    {"ref": "grace", "space": "Elsewhere",
     "author": "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29",
     "title": "Compilers", "body": "A note from a followed author.", "created_at": 1700000100},
    {"ref": "hidden", "space": "Elsewhere", "author": "node", "title": "Not followed",
     "body": "Nobody follows this space.", "created_at": 1700000400}],
  "follows": [{"user": "node", "space": "Gardening"}, {"user": "node", "space": "Cooking"},
              {"user": "node", "target": "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29"}]
})";

class FeedHome : public FeedXvfb {
 protected:
  void open(const std::string& geometry = "", const std::string& program = E2E_FEED) {
    FeedXvfb::open(geometry, program, kFixture);
  }
};

TEST_F(FeedHome, TheHomeFeedShowsTheFollowedSpacesAndUsers) {
  ASSERT_NO_FATAL_FAILURE(open());
  const int pid = shell_->process().pid();
  // The node's follows reach the feed through the first synchronisation;
  // the newest post, in a space nobody follows, stays out.
  const Json expected = {"Tomatoes in pots", "Sourdough starter", "Compilers"};
  Json v;
  // Authors go by their profiles' names once those are read.
  const Json names = {"Ada", "Ada", "Grace"};
  ASSERT_TRUE(wait_feed([&](const Json& j) { return j["cards"] == expected && j["authors"] == names; }, v))
      << v << shell_->stderr_text() << node_->output();
  EXPECT_EQ(v["heading"], "Your Feed");
  EXPECT_EQ(v["path"], "/client");
  EXPECT_EQ(v["title"], "Korvalent Feed");
  EXPECT_EQ(v["home"], "🌊Korvalent Feed");
  EXPECT_EQ(v["nav"], Json({"Feed", "Discover", "Sponsorship"})) << v;
  EXPECT_EQ(v["bodies"], Json({"Water them every morning.", "Feed it twice a day.",
                                "A note from a followed author."}))
      << v;
  EXPECT_EQ(v["end"], "You're all caught up!");
  EXPECT_EQ(v["overflow"], false) << v;
  shot("01-feed", pid);

  // A followed author posts elsewhere, through a node of their own over the
  // same store: the feed offers it as a notice and shows it once asked.
  const fs::path later = root_.path() / "later.json";
  write_file(later, R"({"spaces": [{"name": "Later"}], "posts": [{"ref": "fresh", "space": "Later",
    "author": "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29",
    "title": "Fresh from Grace", "body": "Posted while you read."}]})");
  auto other = Node::start(qn_program(E2E_QN), {"--store", store().string(), "--seed-fixture", later.string()});
  ASSERT_TRUE(other) << other.error();
  ASSERT_TRUE(wait_feed([](const Json& j) { return j["pill"] == "1 new post"; }, v))
      << v << node_->output() << (*other)->output();
  EXPECT_EQ(v["cards"], expected) << "the list changed before it was asked to";
  shot("02-new-post-notice", pid);
  ASSERT_TRUE(shell_->client().eval(in_frame("d.querySelector('.feed-new-posts').click(); return true;")));
  ASSERT_TRUE(wait_feed([](const Json& j) {
    return j["pill"].is_null() && j["cards"].size() == 4 && j["cards"][0] == "Fresh from Grace";
  }, v)) << v;

  // A query narrows the list at once; one that matches nothing says so.
  const auto type = [&](const std::string& text) {
    return shell_->client().eval(in_frame(
        "const i = d.querySelector('.feed-search input'); "
        "Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, 'value').set.call(i, " +
        Json(text).dump() + "); i.dispatchEvent(new w.Event('input', {bubbles: true})); return true;"));
  };
  ASSERT_TRUE(type("sourdough starter"));
  ASSERT_TRUE(wait_feed([](const Json& j) { return j["cards"] == Json({"Sourdough starter"}); }, v)) << v;
  ASSERT_TRUE(type("zucchini"));
  ASSERT_TRUE(wait_feed([](const Json& j) { return j["noResults"] == "No results for \"zucchini\""; }, v)) << v;
  // The search's own line says it; the feed's "Nothing new yet" would mislead.
  EXPECT_TRUE(v["empty"].is_null()) << v;
  // Authors are found by name too, as the box's placeholder promises.
  ASSERT_TRUE(type("grace"));
  ASSERT_TRUE(wait_feed([](const Json& j) { return j["cards"] == Json({"Fresh from Grace", "Compilers"}); }, v)) << v;
  shot("03-no-results", pid);
}

// In a larger window: the author's page follows, mutes and unfollows with a
// notice each; a space's right-click menu hides it from the space lists.
TEST_F(FeedHome, FollowsMutesAndHidesWithNotices) {
  ASSERT_NO_FATAL_FAILURE(open(R"({"x": 0, "y": 0, "w": 1280, "h": 800})"));
  const int pid = shell_->process().pid();
  const Json expected = {"Tomatoes in pots", "Sourdough starter", "Compilers"};
  Json v;
  ASSERT_TRUE(wait_feed([&](const Json& j) {
    return j["cards"] == expected && j["authors"] == Json({"Ada", "Ada", "Grace"}) && j["spaces"].size() == 2;
  }, v)) << v << shell_->stderr_text() << node_->output();
  EXPECT_EQ(v["size"], Json({1280, 800})) << v;
  // Spaces the node followed carry no names: their cards take them from the node's list. The
  // post that came by its followed author names no space.
  EXPECT_EQ(v["spaces"], Json({"#Gardening", "#Cooking"})) << v;
  EXPECT_EQ(v["overflow"], false) << v;
  shot("01-feed-1280", pid);

  // Grace's profile card leads to her posts, where the button says she is followed.
  ASSERT_TRUE(act(R"(
    const b = [...d.querySelectorAll('.feed-avatar-button')].find((e) => e.getAttribute('aria-label').includes('Grace'));
    if (!b) return false; b.click(); return true;)"));
  ASSERT_TRUE(eventually([&] {
    return act(R"(const a = [...d.querySelectorAll('a')].find((e) => e.textContent.trim() === 'View Posts'); if (!a) return false; a.click(); return true;)");
  }, 60s)) << shell_->stderr_text();
  ASSERT_TRUE(wait_feed([](const Json& j) {
    return j["heading"] == "Posts by author" && j["follow"] == "Following ▼" && j["cards"] == Json({"Compilers"});
  }, v)) << v;
  ASSERT_TRUE(act("d.querySelector('.feed-follow').click(); return true;"));
  ASSERT_TRUE(wait_feed([](const Json& j) { return j["menu"] == Json({"🔇 Mute", "✕ Unfollow"}); }, v)) << v;
  shot("02-follow-menu", pid);
  ASSERT_TRUE(act(R"(const m = [...d.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent.includes('Mute')); m.click(); return true;)"));
  ASSERT_TRUE(wait_feed([](const Json& j) {
    return j["follow"] == "Muted ▼" && j["menu"].empty() && j["toasts"].dump().find("Muted Grace") != std::string::npos;
  }, v)) << v;

  // Back home the muted author's post is gone.
  ASSERT_TRUE(act(R"(const b = [...d.querySelectorAll('button')].find((e) => e.textContent.includes('Back to your feed')); b.click(); return true;)"));
  ASSERT_TRUE(wait_feed([](const Json& j) {
    return j["heading"] == "Your Feed" && j["cards"] == Json({"Tomatoes in pots", "Sourdough starter"});
  }, v)) << v;

  // A right-click on a card's space offers to hide it; hiding says so.
  ASSERT_TRUE(act(R"(
    const a = d.querySelector('.feed-card-space'); const r = a.getBoundingClientRect();
    a.dispatchEvent(new w.MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: r.left + 4, clientY: r.bottom + 2}));
    return true;)"));
  ASSERT_TRUE(wait_feed([](const Json& j) { return j["menu"] == Json({"🚫 Hide “Gardening”"}); }, v)) << v;
  shot("03-hide-menu", pid);
  ASSERT_TRUE(act(R"(d.querySelector('[role="menuitem"]').click(); return true;)"));
  ASSERT_TRUE(wait_feed([](const Json& j) {
    return j["menu"].empty() && j["toasts"].dump().find("Hidden “Gardening”") != std::string::npos;
  }, v)) << v << node_->output();
  // Still followed, the hidden space keeps feeding under its name.
  EXPECT_EQ(v["cards"], Json({"Tomatoes in pots", "Sourdough starter"})) << v;
  EXPECT_EQ(v["spaces"], Json({"#Gardening", "#Cooking"})) << v;
  shot("04-hidden-notice", pid);
}

// The test build mines at a low difficulty: a post with an image, its page,
// a reply, a reaction, and the post saved and found under saved posts.
TEST_F(FeedHome, ComposesRepliesReactsAndSaves) {
  ASSERT_NO_FATAL_FAILURE(open("", E2E_FEED_TEST));
  const int pid = shell_->process().pid();
  Json v;
  ASSERT_TRUE(wait_feed([](const Json& j) { return j["cards"].size() == 3; }, v)) << v << shell_->stderr_text();

  ASSERT_TRUE(go("/compose"));
  ASSERT_TRUE(wait_page([](const Json& j) {
    const std::string all = j["options"].dump();
    return j["heading"] == "Create Post" && all.find("Gardening") != std::string::npos;
  }, v)) << v;
  // The spaces go by their names.
  EXPECT_EQ(v["options"][0], "Select a space...") << v;
  ASSERT_TRUE(act(R"(
    const s = d.querySelector('main select');
    const o = [...s.options].find((e) => e.textContent.trim() === 'Gardening');
    Object.getOwnPropertyDescriptor(w.HTMLSelectElement.prototype, 'value').set.call(s, o.value);
    s.dispatchEvent(new w.Event('change', {bubbles: true})); return true;)"));
  ASSERT_TRUE(type_into("main input[type=text]", "Basil on the sill"));
  ASSERT_TRUE(type_into("main textarea", "It likes the morning sun."));
  // A small picture, chosen as the file picker would hand it over.
  ASSERT_TRUE(act(R"(
    const c = d.createElement('canvas'); c.width = 120; c.height = 80;
    const g = c.getContext('2d'); g.fillStyle = '#3a7'; g.fillRect(0, 0, 120, 80); g.fillStyle = '#fd5'; g.fillRect(30, 20, 60, 40);
    const raw = atob(c.toDataURL('image/png').split(',')[1]);
    const bytes = new Uint8Array(raw.length); for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    const input = d.querySelector('main input[type=file]');
    const list = new w.DataTransfer(); list.items.add(new w.File([bytes], 'basil.png', {type: 'image/png'}));
    input.files = list.files; input.dispatchEvent(new w.Event('change', {bubbles: true})); return true;)"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["images"] == 1; }, v)) << v << node_->output();
  EXPECT_EQ(v["errors"], Json::array()) << v;
  EXPECT_EQ(v["overflow"], false) << v;
  shot("01-compose-with-image", pid);

  ASSERT_TRUE(press("main form", "Create Post"));
  ASSERT_TRUE(wait_page([](const Json& j) {
    return j["path"].get<std::string>().rfind("/client/post/", 0) == 0 && j["heading"] == "Basil on the sill" &&
           j["galleryImages"].get<int>() >= 1;
  }, v)) << v << node_->output();
  // The stored title in front of the body is not shown twice.
  EXPECT_EQ(v["body"], "It likes the morning sun.") << v;
  EXPECT_NE(v["byline"].get<std::string>().find("in Gardening"), std::string::npos) << v;
  EXPECT_EQ(v["repliesHeading"], "Replies (0)") << v;
  shot("02-post", pid);

  ASSERT_TRUE(press(".feed-post-footer", "Reply"));
  ASSERT_TRUE(type_into(".feed-reply-composer textarea", "Mine too, by the east window."));
  ASSERT_TRUE(press(".feed-reply-composer", "Reply"));
  ASSERT_TRUE(wait_page([](const Json& j) {
    return j["repliesHeading"] == "Replies (1)" && j["replies"] == Json({"Mine too, by the east window."});
  }, v)) << v << node_->output();
  shot("03-reply", pid);

  // An open reply box holds no other "Reply" back: only a reply being mined or sent does.
  ASSERT_TRUE(press(".feed-post-footer", "Reply"));
  ASSERT_TRUE(act_when(R"(
    if (!d.querySelector('.feed-post-panel .feed-reply-composer')) return false;
    const b = [...d.querySelectorAll('.feed-reply-actions button')].find((e) => e.textContent.trim() === 'Reply');
    return Boolean(b) && !b.disabled;)"));
  ASSERT_TRUE(press(".feed-reply-composer", "Cancel"));

  ASSERT_TRUE(press(".feed-post-footer", "Add reaction"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["picker"].size() == 8; }, v)) << v;
  EXPECT_EQ(v["picker"][0], "React with heart") << v;
  EXPECT_EQ(v["picker"][7], "React with thumbs down") << v;
  shot("04-picker", pid);
  ASSERT_TRUE(press(".feed-post-footer", "React with heart"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["chips"] == Json({"❤️ 1"}); }, v)) << v << node_->output();
  shot("05-reacted", pid);

  // The space it went to lists it by name.
  ASSERT_TRUE(press(".feed-post-byline", "in Gardening"));
  ASSERT_TRUE(wait_page([](const Json& j) {
    return j["heading"] == "Gardening" && j["threads"].dump().find("Basil on the sill") != std::string::npos;
  }, v)) << v << node_->output();
  EXPECT_EQ(v["overflow"], false) << v;
  shot("06-space", pid);

  // Saved from its card in the home feed, found under saved posts.
  ASSERT_TRUE(go("/"));
  ASSERT_TRUE(eventually([&] {
    if (act("const p = d.querySelector('.feed-new-posts'); if (!p) return false; p.click(); return true;")) return false;
    return act(R"(
      const card = [...d.querySelectorAll('.feed-card')].find((c) => (c.querySelector('.feed-card-title') || {}).textContent === 'Basil on the sill');
      if (!card) return false; card.querySelector('[aria-label="Save post"]').click(); return true;)");
  }, 60s)) << shell_->stderr_text();
  ASSERT_TRUE(wait_page([](const Json& j) { return j["toasts"].dump().find("Post saved") != std::string::npos; }, v)) << v;
  ASSERT_TRUE(go("/saved"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["heading"] == "Saved Posts" && j["saved"] == Json({"Basil on the sill"}); }, v))
      << v << node_->output();
  EXPECT_EQ(v["overflow"], false) << v;
  shot("07-saved", pid);
}

// Settings in the larger window: a toggle with its notice, the hidden-spaces
// dialog, and the feed in compact mode afterwards.
TEST_F(FeedHome, SettingsChangeTheFeed) {
  ASSERT_NO_FATAL_FAILURE(open(R"({"x": 0, "y": 0, "w": 1280, "h": 800})"));
  const int pid = shell_->process().pid();
  Json v;
  ASSERT_TRUE(wait_feed([](const Json& j) { return j["cards"].size() == 3; }, v)) << v << shell_->stderr_text();
  ASSERT_TRUE(press("header", "Settings"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["heading"] == "Settings"; }, v)) << v;
  EXPECT_EQ(v["sections"], Json({"Feed Preferences", "Moderation", "Developer", "About"})) << v;
  EXPECT_EQ(v["overflow"], false) << v;
  shot("01-settings-1280", pid);

  ASSERT_TRUE(act_when(R"(
    const s = [...d.querySelectorAll('.feed-setting')].find((e) => e.textContent.includes('Compact Mode'));
    const i = s && s.querySelector('input'); if (!i || i.disabled) return false; i.click(); return true;)"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["toasts"].dump().find("Setting updated") != std::string::npos; }, v)) << v;
  ASSERT_TRUE(act_when(R"(
    const b = [...d.querySelectorAll('.feed-setting-button')].find((e) => e.textContent.includes('Hidden Spaces'));
    if (!b) return false; b.click(); return true;)"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["dialog"] == "Hidden Spaces"; }, v)) << v;
  // Named once, by the dialog: no second heading and frame inside it.
  ASSERT_TRUE(act_when("return Boolean(d.querySelector('[role=dialog] .feed-hidden-empty'));"));
  EXPECT_TRUE(
      act("const box = d.querySelector('[role=dialog]');"
          " return box.querySelectorAll('h1, h2, h3, .kv-card').length === 1;"));
  shot("02-hidden-spaces", pid);
  ASSERT_TRUE(press("[role=dialog]", "Close"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["dialog"].is_null(); }, v)) << v;

  ASSERT_TRUE(press(".feed-settings", "Back to feed"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["compactCards"] == 3; }, v)) << v;
  shot("03-compact-feed", pid);
}

}  // namespace
}  // namespace e2e
