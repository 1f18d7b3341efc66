// The forum's thread page in the real framelet-forum (test build, lowered
// proof-of-work difficulty) under Xvfb beside a stand-in node seeded with a
// thread and a nested reply tree: the tree drawn with its collapsed branch,
// a reaction mined and shown on the thread and on a reply, a reply route
// focusing a reply, and a reply written through the composer.
// Screenshots go to forum-shots/<test>/.
#include <sstream>

#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::write_file;

// A thread in "General" with six top-level replies and, under the first, a
// chain five levels deep (levels 3 and 4 start collapsed).
std::string fixture() {
  Json replies = Json::array();
  const char* chain[] = {"c0", "c1", "c2", "c3", "c4"};
  for (int i = 0; i < 5; ++i) {
    replies.push_back({{"ref", chain[i]},
                       {"parent", i == 0 ? "thread" : chain[i - 1]},
                       {"author", std::string(64, 'a')},
                       {"body", "Nested reply at level " + std::to_string(i)}});
  }
  for (int i = 1; i <= 5; ++i) {
    replies.push_back({{"ref", "top" + std::to_string(i)},
                       {"parent", "thread"},
                       {"author", i % 2 ? std::string(64, 'b') : "node"},
                       {"body", "Top-level reply " + std::to_string(i) +
                                    (i == 1 ? " with a link to https://example.org/notes" : "")}});
  }
  Json doc = {
      {"spaces", {{{"name", "General"}}}},
      {"posts",
       {{{"ref", "thread"},
         {"space", "General"},
         {"author", std::string(64, 'c')},
         {"title", "Release notes for the spring build"},
         {"body",
          "What changed since the winter build, and what to try first.\n\nReplies welcome "
          "below."}}}},
      {"replies", replies},
      {"reactions",
       {{{"content", "thread"}, {"user", std::string(64, 'd')}, {"emoji", 2}},
        {{"content", "c0"}, {"user", std::string(64, 'd')}, {"emoji", 1}}}},
  };
  return doc.dump();
}

TEST_F(ForumXvfb, AThreadShowsItsTreeAndTakesReactionsAndAReply) {
  const fs::path file = root_.path() / "thread-fixture.json";
  write_file(file, fixture());
  auto node = Node::start(qn_program(E2E_QN), {"--seed-fixture", file.string(), "--auto-sponsor"});
  ASSERT_TRUE(node) << node.error();
  const auto refs = (*node)->fixture_refs();
  ASSERT_TRUE(refs.contains("thread") && refs.contains("c4") && refs.contains("top5"))
      << (*node)->output();
  const fs::path data_dir = (*node)->network_dir();
  auto started = start_forum(E2E_FORUM_TEST, data_dir);
  ASSERT_TRUE(started) << started.error();
  auto& shell = **started;
  auto& c = shell.client();
  ASSERT_TRUE(c.wait_loaded()) << shell.stderr_text();
  const int pid = shell.process().pid();
  Json v;
  ASSERT_TRUE(wait_view(
      c,
      [](const Json& j) {
        return j["path"] == "/client/spaces" && j["sync"] == "Sync status: Synced";
      },
      v))
      << v << shell.stderr_text();

  const std::string thread = refs.at("thread");
  // The thread's own space id names the route the way the space view links it.
  route(data_dir, "/spaces/general/thread/" + thread);
  ASSERT_TRUE(frame_true(c, "return !!d.querySelector('.thread-view[data-space-id]');"))
      << view(c) << shell.stderr_text();
  const Json space = frame_eval(c, "return d.querySelector('.thread-view').dataset.spaceId;");
  ASSERT_TRUE(space.is_string()) << space;
  const std::string base = "/spaces/" + space.get<std::string>() + "/thread/" + thread;
  route(data_dir, base);
  ASSERT_TRUE(wait_view(
      c, [&](const Json& j) { return j["path"] == "/client" + base; }, v))
      << v;

  // 1. The thread, its reactions panel and the tree: levels 0 to 2 open,
  // the level-3 reply collapsed; the reactions of every reply in view come
  // in (those further down wait until scrolled to).
  ASSERT_TRUE(frame_true(c, R"(
    const h = d.querySelector('main h1');
    // In view is inside the main region, which ends above the status bar.
    const m = d.querySelector('main').getBoundingClientRect();
    const inView = [...d.querySelectorAll('[data-reply-id]')].filter((e) => {
      const r = e.getBoundingClientRect(); return r.bottom > m.top && r.top < m.bottom; });
    return !!h && h.textContent.includes('Release notes for the spring build') &&
      d.querySelector('.thread-breadcrumbs').textContent.includes('General') &&
      d.querySelectorAll('[data-reply-id]').length === 9 && inView.length > 0 &&
      inView.every((e) => e.dataset.reactions === 'shown') &&
      [...d.querySelectorAll('.thread-side .kv-count')].some((e) => e.textContent.includes('👍 1'));)"))
      << frame_eval(c,
                    "return [d.querySelector('.thread-breadcrumbs').textContent, "
                    "[...d.querySelectorAll('[data-reply-id]')].map((e) => [e.dataset.reactions, "
                    "e.getBoundingClientRect().top])];")
      << shell.stderr_text();
  EXPECT_TRUE(frame_true(c, "return d.body.innerText.includes('Show 1 more reply');"));
  EXPECT_TRUE(frame_true(c, "return !!d.querySelector('a[href=\"https://example.org/notes\"]');"));
  shot("01-thread", pid);

  // 2. The collapsed branch opens. The tree may draw again as its reads
  // settle: the button is clicked once it is there.
  ASSERT_TRUE(frame_true(c,
                         "const b = [...d.querySelectorAll('.thread-expand')].find((b) => "
                         "b.textContent === 'Show 1 more reply'); if (!b) return false; "
                         "b.click(); return true;"))
      << frame_eval(c, "return d.querySelector('main').innerText;");
  ASSERT_TRUE(frame_true(c, "return d.querySelectorAll('[data-reply-id]').length === 10;"))
      << frame_eval(c, "return d.querySelector('main').innerText;");
  shot("02-branch-opened", pid);

  // 3. A reaction on the thread: mined in the worker pool, the progress
  // line live, then the chip.
  ASSERT_TRUE(c.eval(in_frame(
      "[...d.querySelectorAll('.thread-side button')].find((b) => b.textContent.includes('React'))"
      ".click(); return true;")));
  // The picker opens inside the window though the panel sits at its right
  // edge, and offers the reactions in the same order as a reply's picker.
  ASSERT_TRUE(frame_true(c, R"(
    const m = d.querySelector('.thread-side [role="menu"]'); if (!m) return false;
    const r = m.getBoundingClientRect();
    return r.left >= 0 && r.right <= w.innerWidth && r.bottom <= w.innerHeight &&
      [...m.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent).join('') ===
        '❤️👍👎😂🤔🤯🔥🏊';)"))
      << frame_eval(c,
                    "const m = d.querySelector('.thread-side [role=\"menu\"]'); return m && "
                    "[JSON.stringify(m.getBoundingClientRect()), w.innerWidth, m.textContent];");
  // Drawn once its first reaction has the focus.
  ASSERT_TRUE(frame_true(c, "return d.activeElement?.getAttribute('aria-label') === 'React with heart';"));
  shot("03a-thread-picker-open", pid);
  ASSERT_TRUE(c.eval(
      in_frame("d.querySelector('[aria-label=\"React with heart\"]').click(); return true;")));
  ASSERT_TRUE(frame_true(c,
                         "const s = d.querySelector('.thread-status'); return !!s && "
                         "/Mining PoW|Connecting to pool|Adding your reaction|Reaction added/"
                         ".test(s.textContent);",
                         30s));
  shot("03-thread-reaction-mining", pid);
  ASSERT_TRUE(frame_true(c,
                         "return [...d.querySelectorAll('.thread-side .kv-count')].some((e) => "
                         "e.textContent.includes('❤️ 1'));",
                         180s))
      << frame_eval(c, "return d.querySelector('.thread-side').innerText;") << shell.stderr_text();
  // The user's own reaction is marked.
  EXPECT_TRUE(frame_true(c,
                         "return [...d.querySelectorAll('.thread-side .kv-count-own')].some((e) => "
                         "e.textContent.includes('❤️ 1'));",
                         30s))
      << frame_eval(c, "return d.querySelector('.thread-side').innerHTML;");
  shot("04-thread-reaction-added", pid);

  // 4. A reaction on a reply: the fire chip appears under it.
  const std::string reply = refs.at("top1");
  const std::string in_reply = "const r = d.querySelector('[data-reply-id=\"" + reply +
                               "\"] > article'); r.scrollIntoView({block: 'center'}); ";
  ASSERT_TRUE(
      c.eval(in_frame(in_reply + "r.querySelector('[aria-label=\"Add a reaction\"]').click(); "
                                 "return true;")));
  ASSERT_TRUE(frame_true(c, in_reply + R"(
    const m = r.querySelector('[role="menu"]'); if (!m) return false;
    const box = m.getBoundingClientRect();
    return box.left >= 0 && box.right <= w.innerWidth && box.bottom <= w.innerHeight;)"));
  shot("04a-reply-picker-open", pid);
  ASSERT_TRUE(c.eval(
      in_frame(in_reply + "r.querySelector('[aria-label=\"Fire\"]').click(); return true;")));
  ASSERT_TRUE(frame_true(c,
                         in_reply +
                             "return !!r && [...r.querySelectorAll('.thread-chip')].some((e) => "
                             "e.textContent.includes('🔥 1'));",
                         180s))
      << frame_eval(c, in_reply + "return r.innerText;") << shell.stderr_text();
  shot("05-reply-reaction-added", pid);

  // 5. The reply route opens the deepest reply's branch and marks it.
  route(data_dir, base + "/reply/" + refs.at("c4"));
  ASSERT_TRUE(
      frame_true(c, "const r = d.querySelector('[data-reply-id=\"" + refs.at("c4") +
                        "\"]'); return !!r && r.classList.contains('thread-reply-focused');"))
      << shell.stderr_text();
  shot("06-focused-reply", pid);

  // 6. A reply written through the composer under the thread.
  ASSERT_TRUE(frame_true(c, "return !!d.querySelector('.thread-reply-box textarea');"));
  ASSERT_TRUE(c.eval(in_frame(R"(
    const box = d.querySelector('.thread-reply-box textarea');
    const set = Object.getOwnPropertyDescriptor(w.HTMLTextAreaElement.prototype, 'value').set;
    set.call(box, 'A reply written under Xvfb');
    box.dispatchEvent(new w.Event('input', {bubbles: true}));
    return true;)")));
  ASSERT_TRUE(
      c.eval(in_frame("[...d.querySelectorAll('.thread-reply-box button')].find((b) => "
                      "/reply/i.test(b.textContent) "
                      "&& b.type === 'submit').click(); return true;")));
  // The new reply comes last (oldest first); the page brings it into view
  // and highlights it.
  ASSERT_TRUE(frame_true(c,
                         "const b = [...d.querySelectorAll('[data-reply-id] .thread-reply-body')]"
                         ".find((e) => e.textContent === 'A reply written under Xvfb'); "
                         "return !!b && b.closest('li').classList.contains('thread-reply-focused');",
                         180s))
      << frame_eval(c, "return d.querySelector('.thread-reply-box').innerText;")
      << shell.stderr_text();
  EXPECT_TRUE(frame_true(
      c,
      "return d.querySelector('#thread-replies-heading').textContent.startsWith('11 Replies');"));
  EXPECT_TRUE(frame_true(c, R"(
    const b = [...d.querySelectorAll('[data-reply-id] .thread-reply-body')]
      .find((e) => e.textContent === 'A reply written under Xvfb');
    const r = b.getBoundingClientRect(); return r.top >= 0 && r.bottom <= w.innerHeight;)"))
      << frame_eval(c, "return [w.scrollY, w.innerHeight];");
  shot("07-reply-written", pid);
}

}  // namespace
}  // namespace e2e
