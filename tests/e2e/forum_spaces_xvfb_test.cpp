// The forum's space list in the installed framelet-forum (testnet
// difficulty) beside a stand-in seeded with spaces: the grid and the
// sidebar's tree, the sidebar's hide menu, and one space created with the
// real proof of work, which opens the new space and joins both lists.
// Screenshots go to forum-shots/<test>/.
#include <algorithm>
#include <chrono>
#include <iostream>

#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::eventually;
using webframe::testing::write_file;

// Four spaces with a few posts each. On regtest the node's own identity is
// a genesis key, so it may create spaces without a sponsorship.
const char* kFixture = R"({
  "spaces": [{"name": "General"}, {"name": "Rust"}, {"name": "Cooking"}, {"name": "Photography"}],
  "posts": [
    {"space": "General", "author": "node", "title": "Welcome", "body": "Say hello."},
    {"space": "General", "author": "node", "title": "House rules", "body": "Be kind."},
    {"space": "General", "author": "node", "title": "Introductions", "body": "Who are you?"},
    {"space": "Rust", "author": "node", "title": "Borrow checker tips", "body": "Lifetimes."},
    {"space": "Rust", "author": "node", "title": "Async runtimes", "body": "Which one?"},
    {"space": "Cooking", "author": "node", "title": "Sourdough", "body": "Starter at 25 C."},
    {"space": "Photography", "author": "node", "title": "Golden hour", "body": "Light."}
  ]
})";

// Names of the grid's cards and of the sidebar's entries.
const std::string kLists = R"(
  const names = (sel) => [...d.querySelectorAll(sel)].map((e) => e.textContent.trim());
  return {
    grid: names('.spaces-grid .spaces-card-name'),
    sidebar: names('.spaces-side-list .spaces-side-name'),
    active: names('.spaces-side-list .spaces-side-active .spaces-side-name'),
    create: [...d.querySelectorAll('main button')].some((b) => b.textContent === '+ Create Space'),
  };)";

// Wraps the frame's Worker before the pool makes its workers: "result"
// messages wait in __powHold.held while __powHold.on, and every "mine"
// request's difficulty goes to __powHold.difficulties.
const std::string kHoldSolutions = R"(
  if (w.__powHold) return true;
  const hold = { on: true, held: [], difficulties: [] };
  w.__powHold = hold;
  const Real = w.Worker;
  w.Worker = class extends Real {
    postMessage(message, ...rest) {
      if (message && message.type === 'mine') {
        hold.difficulties.push(message.difficulty);
        hold.startedAt ??= w.performance.now();
      }
      return super.postMessage(message, ...rest);
    }
    set onmessage(handler) {
      super.onmessage = handler && ((event) => {
        if (event.data && event.data.type === 'result') hold.solvedAt ??= w.performance.now();
        if (hold.on && event.data && event.data.type === 'result') hold.held.push(() => handler(event));
        else handler(event);
      });
    }
    get onmessage() { return super.onmessage; }
  };
  return true;)";

std::string click_button(const std::string& label) {
  return "const b = [...d.querySelectorAll('main button')].find((e) => e.textContent.trim() === " +
         Json(label).dump() + "); if (!b || b.disabled) return false; b.click(); return true;";
}

TEST_F(ForumXvfb, TheSpaceListShowsTheSpacesAndCreatesOneWithTheRealProofOfWork) {
  const fs::path fixture = root_.path() / "spaces.json";
  write_file(fixture, kFixture);
  auto node = Node::start(qn_program(E2E_QN), {"--seed-fixture", fixture.string()});
  ASSERT_TRUE(node) << node.error();
  const fs::path data_dir = (*node)->network_dir();
  auto started = start_forum(E2E_FORUM, data_dir);
  ASSERT_TRUE(started) << started.error();
  auto& shell = **started;
  auto& c = shell.client();
  ASSERT_TRUE(c.wait_loaded()) << shell.stderr_text();
  const int pid = shell.process().pid();

  // The list: a card per space and the same spaces in the sidebar, and the
  // create button once the node says the identity is sponsored.
  const Json four = {"Cooking", "General", "Photography", "Rust"};
  Json lists;
  ASSERT_TRUE(eventually(
      [&] {
        lists = frame_eval(c, kLists);
        if (!lists.is_object()) return false;
        auto grid = lists["grid"], side = lists["sidebar"];
        std::sort(grid.begin(), grid.end());
        std::sort(side.begin(), side.end());
        return grid == four && side == four && lists["create"] == true;
      },
      60s))
      << lists << shell.stderr_text() << (*node)->output();
  Json v;
  ASSERT_TRUE(wait_view(
      c, [](const Json& j) { return j["heading"] == "Spaces"; }, v))
      << v;
  ASSERT_TRUE(
      frame_true(c,
                 "return [...d.querySelectorAll('.spaces-figures')].some((f) => "
                 "f.textContent.includes('3 active') && f.textContent.includes('3 total'));"))
      << shell.stderr_text();
  shot("01-space-list", pid);

  // A right-click on a sidebar entry offers to hide it; Escape leaves it.
  ASSERT_TRUE(frame_true(c, R"(
    const a = [...d.querySelectorAll('.spaces-side-list a')].find((e) => e.textContent.includes('Rust'));
    if (!a) return false;
    const box = a.getBoundingClientRect();
    a.dispatchEvent(new w.MouseEvent('contextmenu', {bubbles: true, cancelable: true,
      clientX: box.left + 40, clientY: box.top + box.height / 2}));
    const item = d.querySelector('.spaces-menu [role=menuitem]');
    return !!item && item.textContent === '🚫 Hide “Rust”';)"))
      << shell.stderr_text();
  ASSERT_TRUE(painted(c));
  shot("02-hide-menu", pid);
  ASSERT_TRUE(frame_true(c,
                         "d.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'Escape', bubbles: "
                         "true})); return !d.querySelector('.spaces-menu');"));

  // The create form, filled in.
  ASSERT_TRUE(frame_true(c, click_button("+ Create Space")));
  ASSERT_TRUE(frame_true(c, R"(
    const input = d.getElementById('spaces-create-name');
    if (!input) return false;
    Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, 'value').set.call(input, 'Knitting Circle');
    input.dispatchEvent(new w.Event('input', {bubbles: true}));
    return true;)"));
  ASSERT_TRUE(frame_true(c,
                         "const b = [...d.querySelectorAll('main button')].find((e) => "
                         "e.textContent === 'Create Space'); return !!b && !b.disabled;"));
  shot("03-create-form", pid);

  // Mining at the testnet difficulty in the page's workers, with progress.
  // The workers' solutions are held back until the progress is on screen
  // (at 12 bits a pool may finish within the second a screenshot takes);
  // the difficulty each worker is asked for is noted.
  ASSERT_TRUE(frame_true(c, kHoldSolutions));
  ASSERT_TRUE(frame_true(c, click_button("Create Space")));
  ASSERT_TRUE(frame_true(c, R"(
    const p = d.querySelector('.spaces-create .korvalent-pow-progress');
    return !!p && Number(p.querySelector('strong').textContent.replace(/\D/g, '')) >= 100;)",
                         120s))
      << shell.stderr_text();
  {
    // The counters move while it mines: a capture that does not wait for a still window.
    lanternhub::testing::CaptureWait moving;
    moving.still = false;
    auto r = lanternhub::testing::capture_window(pid, shots_ / "04-mining.png", moving);
    EXPECT_TRUE(r) << r.error();
  }
  const Json asked = frame_eval(c, "return w.__powHold.difficulties;");
  ASSERT_TRUE(asked.is_array() && !asked.empty()) << asked;
  for (const auto& bits : asked) EXPECT_EQ(bits, 12) << asked;
  ASSERT_TRUE(frame_true(c,
                         "w.__powHold.on = false; w.__powHold.held.splice(0).forEach((f) => f()); "
                         "return true;"));

  // The node takes the space; the client opens it and both lists hold it.
  const std::string prefix = "/client/spaces/sp1";
  ASSERT_TRUE(wait_view(
      c, [&](const Json& j) { return j["path"].get<std::string>().starts_with(prefix); }, v, 420s))
      << v << "\nmining: "
      << frame_eval(c,
                    "const p = d.querySelector('.spaces-create .korvalent-pow-progress'); return {held: "
                    "w.__powHold.held.length, solvedAt: w.__powHold.solvedAt ?? null, progress: p ? "
                    "p.textContent : null, form: d.querySelector('.spaces-create')?.textContent ?? null};")
      << "\n" << shell.stderr_text() << (*node)->output();
  const Json mined =
      frame_eval(c,
                 "return {ms: w.__powHold.solvedAt - w.__powHold.startedAt, workers: "
                 "w.__powHold.difficulties.length};");
  std::cout << "space-creation proof of work at 12 bits: " << mined << "\n";
  ASSERT_TRUE(eventually(
      [&] {
        lists = frame_eval(c, kLists);
        return lists.is_object() && lists["active"] == Json{"Knitting Circle"} &&
               lists["sidebar"].size() == 5;
      },
      30s))
      << lists;
  shot("05-created-space", pid);

  route(data_dir, "/spaces");
  ASSERT_TRUE(eventually(
      [&] {
        lists = frame_eval(c, kLists);
        return lists.is_object() && lists["grid"].size() == 5;
      },
      30s))
      << lists;
  shot("06-list-with-new-space", pid);

  // The private-space create page is the runtime's, inside the layout.
  route(data_dir, "/spaces/new/private");
  ASSERT_TRUE(wait_view(
      c,
      [](const Json& j) {
        return j["path"] == "/client/spaces/new/private" && j["heading"] == "Create Private Space";
      },
      v))
      << v << shell.stderr_text();
  shot("07-new-private-space", pid);

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

}  // namespace
}  // namespace e2e
