// The feed in the real framelet-feed under Xvfb, started as the host starts
// it (--app-id feed --data-dir <network folder>) beside a stand-in seeded
// with spaces, posts and the node identity's follows. Screenshots go to
// forum-shots/feed-<test>/ beside the forum's.
#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;
using webframe::testing::write_file;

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

// What the frame shows: its route, the heading, the header's landmarks and
// the cards' titles in order.
const std::string kFeedView = in_frame(R"(
  const text = (sel) => { const e = d.querySelector(sel); return e ? e.textContent.trim() : null; };
  return {
    path: w.location.pathname,
    title: d.title,
    heading: text('main h1'),
    home: text('header .feed-home'),
    nav: [...d.querySelectorAll('nav[aria-label="Main navigation"] a')].map((a) => a.textContent.trim()),
    cards: [...d.querySelectorAll('.feed-card-title')].map((e) => e.textContent.trim()),
    bodies: [...d.querySelectorAll('.feed-card-body')].map((e) => e.textContent.trim()),
    authors: [...d.querySelectorAll('.feed-card-author')].map((e) => e.textContent.trim()),
    end: text('.feed-caught-up'),
    pill: text('.feed-new-posts'),
    noResults: text('.feed-no-results'),
    empty: text('.feed-empty h2'),
    spaces: [...d.querySelectorAll('.feed-card-space')].map((e) => e.textContent.trim()),
    follow: text('.feed-follow'),
    menu: [...d.querySelectorAll('[role="menu"] [role="menuitem"]')].map((e) => e.textContent.trim()),
    toasts: [...d.querySelectorAll('.kv-toast')].map((e) => e.textContent.trim()),
    search: w.location.search,
    size: [w.top.innerWidth, w.top.innerHeight],
    // Nothing wider than the window: no sideways scrolling, no control cut off.
    overflow: d.documentElement.scrollWidth > d.documentElement.clientWidth,
  };)");

// What the reading and writing pages show.
const std::string kPageView = in_frame(R"(
  const text = (sel) => { const e = d.querySelector(sel); return e ? e.textContent.trim() : null; };
  const all = (sel) => [...d.querySelectorAll(sel)].map((e) => e.textContent.trim());
  return {
    path: w.location.pathname,
    heading: text('main h1'),
    options: all('main select option'),
    images: d.querySelectorAll('.feed-compose-images img').length,
    galleryImages: [...d.querySelectorAll('.feed-post-panel img')].filter((i) => i.complete && i.naturalWidth > 0).length,
    body: text('.feed-post-body'),
    byline: text('.feed-post-byline'),
    repliesHeading: text('.feed-replies-section h2'),
    replies: all('.feed-reply-text'),
    chips: all('.feed-post-footer .kv-count'),
    picker: [...d.querySelectorAll('[aria-label="Choose an emoji"] button')].map((b) => b.getAttribute('aria-label')),
    errors: all('main .kv-error-text'),
    saved: all('.feed-saved-entry .feed-thread-title'),
    threads: all('.feed-thread .feed-thread-title'),
    cards: all('.feed-card-title'),
    compactCards: d.querySelectorAll('.feed-card-compact').length,
    pill: text('.feed-new-posts'),
    dialog: text('[role="dialog"] h2'),
    sections: all('.feed-settings-section h2'),
    toasts: all('.kv-toast'),
    mining: Boolean(d.querySelector('.feed-page [role="progressbar"], .feed-page .kv-pow')),
    overflow: d.documentElement.scrollWidth > d.documentElement.clientWidth,
  };)");

class FeedXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("feed-");
  }

  // `geometry`: the window's saved geometry, as the shell stores it per app id.
  // `program`: the installed build, or the test build that mines at a low difficulty.
  void open(const std::string& geometry = "", const std::string& program = E2E_FEED) {
    if (!geometry.empty()) {
      fs::create_directories(root_.path() / "config" / "korvalent" / "app-windows");
      write_file(root_.path() / "config" / "korvalent" / "app-windows" / "feed.json", geometry);
    }
    const fs::path fixture = root_.path() / "fixture.json";
    write_file(fixture, kFixture);
    auto started_node = Node::start(qn_program(E2E_QN), {"--store", store().string(), "--seed-fixture", fixture.string()});
    ASSERT_TRUE(started_node) << started_node.error();
    node_ = std::move(*started_node);
    auto started = launch_app(program, "feed", node_->network_dir(), root_ / "config");
    ASSERT_TRUE(started) << started.error();
    shell_ = std::move(*started);
    ASSERT_TRUE(shell_->client().wait_loaded()) << shell_->stderr_text();
  }

  // The store the feed's node opens; another stand-in over it writes as another person would.
  fs::path store() { return root_.path() / "qn.sqlite"; }

  bool wait_feed(const std::function<bool(const Json&)>& ok, Json& last,
                 std::chrono::milliseconds timeout = 60s) {
    return eventually(
        [&] {
          auto r = shell_->client().eval(kFeedView);
          last = r ? *r : Json();
          return last.is_object() && ok(last);
        },
        timeout);
  }

  // Runs `js` in the frame; true when it returned true.
  bool act(const std::string& js) {
    auto r = shell_->client().eval(in_frame(js));
    return r && *r == Json(true);
  }

  // Waits until `js` returns true in the frame (a control that appears later, say).
  bool act_when(const std::string& js) {
    return eventually([&] { return act(js); }, 60s);
  }

  // Moves the client to `path` as its own links do.
  bool go(const std::string& path) {
    return act("w.history.pushState({}, '', '/client' + " + Json(path).dump() +
               "); w.dispatchEvent(new w.PopStateEvent('popstate')); return true;");
  }

  // Types `text` into the field `selector` as a user would, so React hears it.
  bool type_into(const std::string& selector, const std::string& text, const char* event = "input") {
    return act_when("const e = d.querySelector(" + Json(selector).dump() +
                    "); if (!e || e.disabled) return false;"
                    " const proto = e instanceof w.HTMLSelectElement ? w.HTMLSelectElement.prototype"
                    " : e instanceof w.HTMLTextAreaElement ? w.HTMLTextAreaElement.prototype : w.HTMLInputElement.prototype;"
                    " Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, " + Json(text).dump() +
                    "); e.dispatchEvent(new w.Event('" + event + "', {bubbles: true})); return true;");
  }

  // Clicks the first enabled button (or link) under `scope` whose text or name is `label`.
  bool press(const std::string& scope, const std::string& label) {
    return act_when("const s = d.querySelector(" + Json(scope).dump() + "); if (!s) return false;"
                    " const b = [...s.querySelectorAll('button, a')].find((e) => !e.disabled && (e.textContent.trim() === " +
                    Json(label).dump() + " || e.getAttribute('aria-label') === " + Json(label).dump() +
                    ")); if (!b) return false; b.click(); return true;");
  }

  bool wait_page(const std::function<bool(const Json&)>& ok, Json& last) {
    return eventually(
        [&] {
          auto r = shell_->client().eval(kPageView);
          last = r ? *r : Json();
          return last.is_object() && ok(last);
        },
        60s);
  }

  std::unique_ptr<Node> node_;
  std::unique_ptr<AutomatedProgram> shell_;
};

TEST_F(FeedXvfb, TheHomeFeedShowsTheFollowedSpacesAndUsers) {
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
  EXPECT_EQ(v["empty"], "Nothing new yet");
  shot("03-no-results", pid);
}

// In a larger window: the author's page follows, mutes and unfollows with a
// notice each; a space's right-click menu hides it from the space lists.
TEST_F(FeedXvfb, FollowsMutesAndHidesWithNotices) {
  ASSERT_NO_FATAL_FAILURE(open(R"({"x": 0, "y": 0, "w": 1280, "h": 800})"));
  const int pid = shell_->process().pid();
  const Json expected = {"Tomatoes in pots", "Sourdough starter", "Compilers"};
  Json v;
  ASSERT_TRUE(wait_feed([&](const Json& j) {
    return j["cards"] == expected && j["authors"] == Json({"Ada", "Ada", "Grace"}) && j["spaces"].size() == 3;
  }, v)) << v << shell_->stderr_text() << node_->output();
  EXPECT_EQ(v["size"], Json({1280, 800})) << v;
  // Sources the node followed carry no names: the cards name the spaces from the node's list.
  EXPECT_EQ(v["spaces"], Json({"#Gardening", "#Cooking", "#Elsewhere"})) << v;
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
TEST_F(FeedXvfb, ComposesRepliesReactsAndSaves) {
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
TEST_F(FeedXvfb, SettingsChangeTheFeed) {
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
  shot("02-hidden-spaces", pid);
  ASSERT_TRUE(press("[role=dialog]", "Close"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["dialog"].is_null(); }, v)) << v;

  ASSERT_TRUE(press(".feed-settings", "Back to feed"));
  ASSERT_TRUE(wait_page([](const Json& j) { return j["compactCards"] == 3; }, v)) << v;
  shot("03-compact-feed", pid);
}

}  // namespace
}  // namespace e2e
