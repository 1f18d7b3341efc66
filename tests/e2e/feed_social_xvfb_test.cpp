// The feed's finding and inviting pages in the real framelet-feed under
// Xvfb, started as the host starts it beside a seeded stand-in: Discover
// lists and follows a space and gathers authors without the node's own
// identity; the sponsorship page creates an invite link. Screenshots go to
// forum-shots/feed-social-<test>/.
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

// Two spaces nobody follows; the node identity and Grace write in them.
const std::string kFixture = std::string(R"({
  "identity_name": "Node",
  "spaces": [{"name": "Gardening"}, {"name": "Cooking"}],
  "profiles": [{"user": "node", "display_name": "Ada"}, {"user": ")") + kGrace +
                             R"(", "display_name": "Grace"}],
  "posts": [
    {"ref": "a", "space": "Gardening", "author": "node", "title": "Tomatoes", "body": "Water them."},
    {"ref": "b", "space": "Gardening", "author": ")" + kGrace +
                             R"(", "title": "Basil", "body": "Pinch the tops."},
    {"ref": "c", "space": "Cooking", "author": ")" + kGrace +
                             R"(", "title": "Bread", "body": "Knead it."}]
})";

// A section that isn't on the page gives null, while one without cards gives an empty list, so a
// predicate can tell "not there yet" from "nothing listed". The heading, dialog and link also turn
// to null when absent or empty. Each key is set in every answer, so predicates may index them
// without checking.
const std::string kView = in_frame(R"(
  const all = (sel) => [...d.querySelectorAll(sel)].map((e) => e.textContent.trim());
  const section = (label) => {
    const s = d.querySelector(`section[aria-label="${label}"]`);
    return s ? [...s.querySelectorAll('.feed-discover-card-head a')].map((a) => a.textContent.trim()) : null;
  };
  return {
    path: w.location.pathname,
    heading: (d.querySelector('main h1') || {}).textContent || null,
    tabs: all('[role="tab"]'),
    suggested: section('Suggested Spaces'),
    following: section('Following'),
    authors: section('Active Authors'),
    h2: all('main h2'),
    dialog: (d.querySelector('[role="dialog"]') || {}).textContent || null,
    link: (d.querySelector('[aria-label="Invite link"]') || {}).textContent || null,
    states: all('.feed-discover-state'),
    size: [w.top.innerWidth, w.top.innerHeight],
    overflow: d.documentElement.scrollWidth > d.documentElement.clientWidth,
  };)");

class FeedSocialXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("feed-social-");
  }

  // Order matters here: the geometry and the fixture are on disk before the program that needs
  // them starts, and the node comes first because launch_app takes its network folder. With an
  // empty geometry no window file is written. The ASSERTs only leave this function, so callers
  // wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void open(const std::string& geometry = "") {
    if (!geometry.empty()) {
      fs::create_directories(root_.path() / "config" / "korvalent" / "app-windows");
      write_file(root_.path() / "config" / "korvalent" / "app-windows" / "feed.json", geometry);
    }
    const fs::path fixture = root_.path() / "fixture.json";
    write_file(fixture, kFixture);
    auto started_node = Node::start(qn_program(E2E_QN), {"--store", (root_.path() / "qn.sqlite").string(),
                                                         "--seed-fixture", fixture.string()});
    ASSERT_TRUE(started_node) << started_node.error();
    node_ = std::move(*started_node);
    auto started = launch_app(E2E_FEED, "feed", node_->network_dir(), root_ / "config");
    ASSERT_TRUE(started) << started.error();
    shell_ = std::move(*started);
    ASSERT_TRUE(shell_->client().wait_loaded()) << shell_->stderr_text();
  }

  // Polls kView for up to 60 seconds. A failed eval becomes a null Json, which never reaches `ok`.
  // `last` keeps the latest answer even on a timeout, so a failing assertion can print what the
  // page showed.
  bool wait(const std::function<bool(const Json&)>& ok, Json& last) {
    return eventually(
        [&] {
          auto r = shell_->client().eval(kView);
          last = r ? *r : Json();
          return last.is_object() && ok(last);
        },
        60s);
  }

  // Runs `js` in the frame until it returns true (the element may not be there yet).
  bool act(const std::string& js) {
    return eventually(
        [&] {
          auto r = shell_->client().eval(in_frame(js));
          return r && *r == Json(true);
        },
        60s);
  }

  // The home feed has settled (the node follows nothing yet): the shell's
  // first route is applied and a click is no longer undone by it.
  bool settled(Json& last) {
    return wait([](const Json& j) { return j["heading"] == "Your Feed" && j["h2"] == Json({"Your feed is empty"}); }, last);
  }

  // Matches the whole trimmed text, so "Users" won't match "Users (2)". The first match is the one
  // clicked, and a disabled one is waited for. dump() turns both strings into quoted script
  // literals, which keeps the quotes in selectors such as [role='tab'] intact.
  bool click_text(const std::string& selector, const std::string& text) {
    return act("const e = [...d.querySelectorAll(" + Json(selector).dump() +
               ")].find((x) => x.textContent.trim() === " + Json(text).dump() +
               "); if (!e || e.disabled) return false; e.click(); return true;");
  }

  // Members are destroyed in reverse order, so the shell goes before the node it was started
  // against.
  std::unique_ptr<Node> node_;
  std::unique_ptr<AutomatedProgram> shell_;
};

TEST_F(FeedSocialXvfb, DiscoverFollowsASpaceAndListsAuthorsWithoutTheOwnIdentity) {
  ASSERT_NO_FATAL_FAILURE(open());
  const int pid = shell_->process().pid();
  Json v;
  ASSERT_TRUE(settled(v)) << v << shell_->stderr_text();
  ASSERT_TRUE(click_text("nav[aria-label='Main navigation'] a", "Discover")) << shell_->stderr_text();
  ASSERT_TRUE(wait([](const Json& j) { return j["suggested"] == Json({"Gardening", "Cooking"}); }, v))
      << v << shell_->stderr_text() << node_->output();
  EXPECT_EQ(v["heading"], "Discover");
  EXPECT_EQ(v["path"], "/client/discover");
  EXPECT_EQ(v["tabs"], Json({"Spaces", "Users"}));
  EXPECT_EQ(v["overflow"], false) << v;
  shot("01-discover", pid);

  // Following Cooking moves its card under "Following (1)".
  ASSERT_TRUE(act(R"(
    const card = [...d.querySelectorAll('.feed-discover-card')].find((c) => c.textContent.includes('Cooking'));
    const b = card && card.querySelector('.feed-follow');
    if (!b || b.disabled) return false; b.click(); return true;)"));
  // Both lists come from one answer, so this proves the card moved and isn't shown in both
  // sections.
  ASSERT_TRUE(wait([](const Json& j) {
    return j["following"] == Json({"Cooking"}) && j["suggested"] == Json({"Gardening"});
  }, v)) << v;
  shot("02-followed", pid);

  // The node identity wrote in Gardening, but only Grace is an author to find.
  ASSERT_TRUE(click_text("[role='tab']", "Users"));
  ASSERT_TRUE(wait([](const Json& j) { return j["authors"].is_array(); }, v)) << v;
  // Grace's two posts, in Gardening and Cooking, must give one entry. ASSERT stops the test before
  // element 0 of an empty list is read.
  ASSERT_EQ(v["authors"].size(), 1u) << v;
  const std::string author = v["authors"][0].get<std::string>();
  // Either the display name or the shortened identifier passes: the first ten and last four
  // characters of kGrace.
  EXPECT_TRUE(author == "Grace" || author == "3b6a27bcce...da29") << v;
  EXPECT_EQ(v["overflow"], false) << v;
  shot("03-authors", pid);
}

TEST_F(FeedSocialXvfb, TheSponsorshipPageCreatesAnInviteLink) {
  ASSERT_NO_FATAL_FAILURE(open(R"({"x": 0, "y": 0, "w": 1280, "h": 800})"));
  const int pid = shell_->process().pid();
  Json v;
  ASSERT_TRUE(settled(v)) << v << shell_->stderr_text();
  ASSERT_TRUE(click_text("nav[aria-label='Main navigation'] a", "Sponsorship")) << shell_->stderr_text();
  ASSERT_TRUE(click_text("button, [role='tab']", "My Offers")) << shell_->stderr_text();
  ASSERT_TRUE(click_text("button", "Create Invite Link")) << shell_->stderr_text();
  ASSERT_TRUE(wait([](const Json& j) { return j["dialog"].is_string(); }, v)) << v;
  EXPECT_NE(v["dialog"].get<std::string>().find("Number of Uses"), std::string::npos) << v;
  EXPECT_EQ(v["size"], Json({1280, 800})) << v;
  shot("01-invite-form", pid);
  // The form is submitted untouched, so the one use and seven days expected below are its
  // defaults.
  ASSERT_TRUE(act(R"(const b = d.querySelector('[role="dialog"] button[type="submit"]');
    if (!b) return false; b.click(); return true;)"));
  ASSERT_TRUE(wait([](const Json& j) { return j["link"].is_string(); }, v)) << v << node_->output();
  // rfind with position 0 can match only at the start, so this is a prefix check; the part after
  // it isn't compared.
  EXPECT_EQ(v["link"].get<std::string>().rfind("https://korvalent.org/i/#", 0), 0u) << v;
  EXPECT_NE(v["dialog"].get<std::string>().find("One use, expires in 7 days."), std::string::npos) << v;
  shot("02-invite-link", pid);
}

}  // namespace
}  // namespace e2e
