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
  };)");

class FeedXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    std::error_code ec;
    fs::remove(shots_, ec);
    shots_ = shots_.parent_path() / ("feed-" + shots_.filename().string());
    fs::remove_all(shots_, ec);
    fs::create_directories(shots_);
  }

  void open() {
    const fs::path fixture = root_.path() / "fixture.json";
    write_file(fixture, kFixture);
    auto started_node = Node::start(qn_program(E2E_QN), {"--store", store().string(), "--seed-fixture", fixture.string()});
    ASSERT_TRUE(started_node) << started_node.error();
    node_ = std::move(*started_node);
    auto started = AutomatedProgram::start(
        {E2E_FEED,
         {"--app-id", "feed", "--data-dir", node_->network_dir().string()},
         {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_CONFIG_HOME", (root_ / "config").string()}}});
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

}  // namespace
}  // namespace e2e
