// Moving between the feed's pages in the real framelet-feed under Xvfb, at
// 1000x680 and 1280x800: a new page starts at its top, whatever the last
// page was scrolled to, and the profile page's head stands clear of what
// follows it.
#include "feed_harness.h"

namespace e2e {
namespace {

// A followed space with more posts than a window holds, many spaces for
// Discover to list, and a profile with a bio for the node identity.
std::string long_fixture() {
  Json spaces = Json::array({{{"name", "Gardening"}}});
  for (int i = 1; i <= 30; ++i) spaces.push_back({{"name", "Allotment " + std::to_string(i)}});
  Json posts = Json::array();
  for (int i = 1; i <= 10; ++i) {
    posts.push_back({{"ref", "week" + std::to_string(i)},
                     {"space", "Gardening"},
                     {"author", "node"},
                     {"title", "Notes, week " + std::to_string(i)},
                     {"body", "What grew, what the slugs had, and what to sow next."},
                     {"created_at", 1700000000 + i * 100}});
  }
  return Json{
      {"identity_name", "Node"},
      {"spaces", spaces},
      {"profiles",
       Json::array(
           {{{"user", "node"}, {"display_name", "Ada"}, {"bio", "Grows tomatoes on a balcony."}}})},
      {"posts", posts},
      {"follows", Json::array({{{"user", "node"}, {"space", "Gardening"}}})}}
      .dump();
}

// Where the page pane stands, and what the page shows.
const std::string kPaneView = in_frame(R"(
  const main = d.querySelector('main');
  const rect = (e) => { if (!e) return null; const r = e.getBoundingClientRect(); return {top: r.top, bottom: r.bottom}; };
  const about = [...d.querySelectorAll('.kv-profile-body h2')].find((h) => h.textContent.trim() === 'About');
  return {
    path: w.location.pathname,
    heading: (d.querySelector('main h1') || {}).textContent || null,
    cards: d.querySelectorAll('.feed-card:not(.feed-skeleton)').length,
    spaces: [...d.querySelectorAll('main *')].filter((e) => e.children.length === 0 && /^Allotment \d+$/.test(e.textContent.trim())).length,
    top: main ? main.scrollTop : null,
    room: main ? main.scrollHeight - main.clientHeight : null,
    avatar: rect(d.querySelector('.kv-profile-head .kv-avatar')),
    about: rect(about),
    bio: (about && about.nextElementSibling) ? about.nextElementSibling.textContent.trim() : null,
    overflow: d.documentElement.scrollWidth > d.documentElement.clientWidth,
  };)");

class FeedPages : public FeedXvfb {
 protected:
  bool wait_pane(const std::function<bool(const Json&)>& ok, Json& last) {
    return wait_frame(kPaneView, ok, last);
  }
};

TEST_F(FeedPages, ANewPageStartsAtItsTopAndTheProfileHeadStandsClear) {
  const std::string fixture = long_fixture();
  for (const char* size : {"1000", "1280"}) {
    const bool small = std::string(size) == "1000";
    shell_.reset();
    node_.reset();
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(store().string() + end);
    ASSERT_NO_FATAL_FAILURE(open(small ? R"({"x": 0, "y": 0, "w": 1000, "h": 680})"
                                       : R"({"x": 0, "y": 0, "w": 1280, "h": 800})",
                                 E2E_FEED, fixture));
    const int pid = shell_->process().pid();
    Json v;
    ASSERT_TRUE(wait_pane([](const Json& j) { return j["cards"] == 10; }, v))
        << v << shell_->stderr_text() << node_->output();

    // Read down to the end of the feed, then on to Discover from the header.
    ASSERT_TRUE(
        act("const m = d.querySelector('main'); m.scrollTop = m.scrollHeight; return m.scrollTop > "
            "300;"))
        << v;
    ASSERT_TRUE(wait_pane([](const Json& j) { return j["top"].get<double>() > 300; }, v)) << v;
    const double offset = v["top"].get<double>();
    ASSERT_TRUE(press("header", "Discover"));
    ASSERT_TRUE(
        wait_pane([](const Json& j) { return j["heading"] == "Discover" && j["spaces"] == 30; }, v))
        << v;
    // Discover is long enough to have kept (a part of) the feed's offset.
    EXPECT_GT(v["room"].get<double>(), 100) << v;
    EXPECT_EQ(v["top"], 0) << v << " (the feed was at " << offset << ")";
    ASSERT_TRUE(painted(shell_->client()));
    shot(std::string("01-discover-") + size, pid);

    // Down Discover's list, then to the profile: it opens at its head, and
    // the "About" heading keeps its distance from the avatar.
    ASSERT_TRUE(
        act("const m = d.querySelector('main'); m.scrollTop = m.scrollHeight; return m.scrollTop > "
            "100;"));
    ASSERT_TRUE(press("header", "Profile"));
    ASSERT_TRUE(wait_pane(
        [](const Json& j) {
          return j["heading"] == "Ada" && j["bio"] == "Grows tomatoes on a balcony." &&
                 j["avatar"].is_object();
        },
        v))
        << v;
    EXPECT_EQ(v["top"], 0) << v;
    EXPECT_GE(v["about"]["top"].get<double>() - v["avatar"]["bottom"].get<double>(), 12) << v;
    EXPECT_EQ(v["overflow"], false) << v;
    ASSERT_TRUE(painted(shell_->client()));
    shot(std::string("02-profile-") + size, pid);
  }
}

}  // namespace
}  // namespace e2e
