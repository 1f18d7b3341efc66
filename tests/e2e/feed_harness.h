// What the feed's Xvfb tests share: the real framelet-feed started as the
// host starts it (--app-id feed --data-dir <network folder>) beside a stand-in
// seeded with a fixture, what the frame shows, and the ways a user acts on it.
// Screenshots go to forum-shots/feed-<test>/ beside the forum's.
#pragma once

#include "forum_harness.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;
using webframe::testing::write_file;

// What the frame shows: its route, the heading, the header's landmarks and
// the cards' titles in order.
inline const std::string kFeedView = in_frame(R"(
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
inline const std::string kPageView = in_frame(R"(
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
  // `fixture`: what the stand-in is seeded with; `node_args`: more of its options.
  // `shared_network`: the network folder's shared-network.json (another genesis key, say).
  void open(const std::string& geometry, const std::string& program, const std::string& fixture_text,
            std::vector<std::string> node_args = {}, const std::string& shared_network = "") {
    if (!geometry.empty()) {
      fs::create_directories(root_.path() / "config" / "korvalent" / "app-windows");
      write_file(root_.path() / "config" / "korvalent" / "app-windows" / "feed.json", geometry);
    }
    const fs::path fixture = root_.path() / "fixture.json";
    write_file(fixture, fixture_text);
    node_args.insert(node_args.end(), {"--store", store().string(), "--seed-fixture", fixture.string()});
    auto started_node = Node::start(qn_program(E2E_QN), node_args, shared_network);
    ASSERT_TRUE(started_node) << started_node.error();
    node_ = std::move(*started_node);
    auto started = launch_app(program, "feed", node_->network_dir(), root_ / "config");
    ASSERT_TRUE(started) << started.error();
    shell_ = std::move(*started);
    ASSERT_TRUE(shell_->client().wait_loaded()) << shell_->stderr_text();
  }

  // The store the feed's node opens; another stand-in over it writes as another person would.
  fs::path store() { return root_.path() / "qn.sqlite"; }

  // Waits until the frame's answer to `view` (a script made with in_frame) satisfies `ok`.
  bool wait_frame(const std::string& view, const std::function<bool(const Json&)>& ok, Json& last,
                  std::chrono::milliseconds timeout = 60s) {
    return eventually(
        [&] {
          auto r = shell_->client().eval(view);
          last = r ? *r : Json();
          return last.is_object() && ok(last);
        },
        timeout);
  }

  bool wait_feed(const std::function<bool(const Json&)>& ok, Json& last,
                 std::chrono::milliseconds timeout = 60s) {
    return wait_frame(kFeedView, ok, last, timeout);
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
    return wait_frame(kPageView, ok, last);
  }

  std::unique_ptr<Node> node_;
  std::unique_ptr<AutomatedProgram> shell_;
};

}  // namespace e2e
