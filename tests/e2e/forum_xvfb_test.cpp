// The forum's frame in the real framelet-forum under Xvfb, started as the
// host starts it (--app-id forum --data-dir <network folder>) beside a
// running stand-in node: the layout connected to the node, a route the
// shell page delivers from ".route_forum", a reload of the client frame on
// a deep route, and the frame once its node has stopped. Screenshots go to
// forum-shots/<test>/.
#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::eventually;

// Both stages start a forum build on a fresh stand-in and wait for the
// client on its space list, connected: the status bar shows the node's sync
// state and the header the node's identity.
class ForumFrame : public ForumXvfb {
 protected:
  void open(const fs::path& program) {
    auto started_node = Node::start(qn_program(E2E_QN));
    ASSERT_TRUE(started_node) << started_node.error();
    node_ = std::move(*started_node);
    auto started = start_forum(program, node_->network_dir());
    ASSERT_TRUE(started) << started.error();
    shell_ = std::move(*started);
    ASSERT_TRUE(shell_->client().wait_loaded()) << shell_->stderr_text();
    ASSERT_TRUE(wait_view(
        shell_->client(),
        [](const Json& j) {
          return j["path"] == "/client/spaces" && j["heading"] == "Spaces" &&
                 j["sync"] == "Sync status: Synced" && j["identity"].is_string() &&
                 j["identity"].get<std::string>().starts_with("vx1");
        },
        v_))
        << v_ << shell_->stderr_text() << node_->output();
  }

  std::unique_ptr<Node> node_;
  std::unique_ptr<webframe::testing::AutomatedProgram> shell_;
  Json v_;
};

TEST_F(ForumFrame, TheFrameConnectsTakesTheShellsRouteAndSurvivesAReload) {
  // The client opens at "/" and lands on the space list inside its layout.
  ASSERT_NO_FATAL_FAILURE(open(E2E_FORUM));
  auto& shell = *shell_;
  auto& c = shell.client();
  const int pid = shell.process().pid();
  const fs::path data_dir = node_->network_dir();
  Json v = v_;
  EXPECT_EQ(v["title"], "Korvalent Forum");
  EXPECT_TRUE(v["header"].get<bool>()) << v;
  EXPECT_TRUE(v["search"].get<bool>()) << v;
  EXPECT_EQ(v["sidebar"], "Spaces");
  EXPECT_NE(v["status"].get<std::string>().find("peers"), std::string::npos) << v;
  shot("01-spaces", pid);

  // Both module workers load from the client's assets under the shell's
  // policy and answer: one mines (at difficulty 0 the first nonce does),
  // the other derives a passphrase key.
  const std::string workers = in_frame(R"(
    const names = JSON.parse(w.__assets);
    const ask = (name, message) => new Promise((resolve) => {
      const worker = new w.Worker('/client/assets/' + names[name], {type: 'module'});
      worker.onmessage = (e) => {
        if (e.data.type === 'progress') return;
        resolve({type: e.data.type, error: e.data.error || null, answered: !!(e.data.hash || e.data.key)});
        worker.terminate();
      };
      worker.onerror = (e) => resolve({loadError: String(e.message)});
      worker.postMessage(message);
    });
    return {
      pow: await ask('action-pow-worker', {type: 'mine', id: 'm', serializedChallenge: new Uint8Array(32),
        nonceSpace: new Uint8Array(8), difficulty: 0, config: {memoryKib: 1024, iterations: 1, parallelism: 1},
        startNonce: 0n}),
      derive: await ask('encryption-worker', {type: 'deriveKey', id: 'd', passphrase: 'correct horse',
        salt: new Uint8Array(16)}),
    };)");
  Json names = Json::object();
  for (const auto& entry : fs::directory_iterator(FORUM_WEB_DIR "/assets")) {
    const std::string name = entry.path().filename().string();
    for (const char* worker : {"action-pow-worker", "encryption-worker"}) {
      if (name.starts_with(std::string(worker) + "-") && name.ends_with(".js"))
        names[worker] = name;
    }
  }
  ASSERT_EQ(names.size(), 2u) << names;
  ASSERT_TRUE(c.eval(in_frame("w.__assets = " + Json(names.dump()).dump() + "; return true;")));
  auto answers = c.eval(workers, "main", 120s);
  ASSERT_TRUE(answers) << answers.error();
  const Json expected_pow = {{"type", "result"}, {"error", nullptr}, {"answered", true}};
  const Json expected_derive = {
      {"type", "deriveKeyResult"}, {"error", nullptr}, {"answered", true}};
  EXPECT_EQ((*answers)["pow"], expected_pow) << *answers;
  EXPECT_EQ((*answers)["derive"], expected_derive) << *answers;

  // The sidebar's private tab holds the runtime's private-space list.
  ASSERT_TRUE(c.eval(in_frame(
      "[...d.querySelectorAll('.forum-tab')].find((b) => b.textContent === 'Private').click(); "
      "return true;")));
  ASSERT_TRUE(eventually([&] {
    auto r = c.eval(in_frame("return !!d.querySelector('.forum-sidebar-body .kv-ps');"));
    return r && *r == true;
  })) << shell.stderr_text();
  shot("01b-private-tab", pid);

  // The host asks for a deep route through the route file; the shell page
  // delivers it and the client follows.
  // No such thread on the node: the thread page says the content is unavailable.
  const std::string deep = "/spaces/general/thread/abc123";
  route(data_dir, deep);
  ASSERT_TRUE(wait_view(
      c,
      [&](const Json& j) {
        return j["path"] == "/client" + deep && j["heading"] == "Content Unavailable";
      },
      v))
      << v << shell.stderr_text();
  // The shell page delivers one route six times; once it is through, the
  // client is still on it and the route file is taken.
  ASSERT_TRUE(eventually([&] { return !fs::exists(data_dir / ".route_forum"); }, 30s));
  shot("02-routed-thread", pid);

  // A reload of the frame on that route shows the same route in the layout,
  // not the shell page and not "Not found".
  auto marked = c.eval(in_frame("w.__beforeReload = true; w.location.reload(); return true;"));
  ASSERT_TRUE(marked && *marked == true) << (marked ? marked->dump() : marked.error());
  // The mark lives on the old document's window: gone once the new one runs.
  ASSERT_TRUE(eventually(
      [&] {
        auto r = c.eval(in_frame("return w.__beforeReload === undefined;"));
        return r && *r == true;
      },
      30s))
      << "the frame did not reload";
  ASSERT_TRUE(wait_view(
      c,
      [&](const Json& j) {
        return j["path"] == "/client" + deep && j["heading"] == "Content Unavailable" &&
               j["sync"] == "Sync status: Synced";
      },
      v))
      << v << shell.stderr_text();
  EXPECT_EQ(v["title"], "Korvalent Forum");
  EXPECT_TRUE(v["header"].get<bool>()) << v;
  shot("03-reloaded-thread", pid);

  // The status bar's button raises "?", the shortcuts dialog answers; Escape
  // closes it and "/" puts the focus in the header's search box.
  ASSERT_TRUE(c.eval(in_frame("d.querySelector('.forum-shortcuts').click(); return true;")));
  ASSERT_TRUE(eventually([&] {
    auto r =
        c.eval(in_frame("const h = d.querySelector('[role=dialog] h2'); "
                        "return !!h && h.textContent === 'Keyboard Shortcuts' && "
                        "d.activeElement && d.activeElement.textContent === 'Close';"));
    return r && *r == true;
  })) << shell.stderr_text();
  shot("03b-shortcuts", pid);
  ASSERT_TRUE(
      c.eval(in_frame("d.activeElement.dispatchEvent(new w.KeyboardEvent('keydown', {key: "
                      "'Escape', bubbles: true})); "
                      "return true;")));
  ASSERT_TRUE(eventually([&] {
    auto r = c.eval(in_frame("return !d.querySelector('[role=dialog]');"));
    return r && *r == true;
  })) << shell.stderr_text();
  ASSERT_TRUE(
      c.eval(in_frame("d.body.dispatchEvent(new w.KeyboardEvent('keydown', {key: '/', bubbles: "
                      "true})); return true;")));
  ASSERT_TRUE(eventually([&] {
    auto r = c.eval(in_frame("return !!d.activeElement && d.activeElement.id === 'search-input';"));
    return r && *r == true;
  })) << shell.stderr_text();

  // A route that is none of the forum's is refused and the page stays; the
  // next route is written only once the shell has claimed that one. The
  // sponsorship page is the runtime's, inside the layout.
  route(data_dir, "/no/such/page");
  route(data_dir, "/sponsorship");
  ASSERT_TRUE(wait_view(
      c, [](const Json& j) { return j["path"] == "/client/sponsorship" && j["header"] == true; },
      v))
      << v << shell.stderr_text();
  shot("04-sponsorship", pid);
  // Back leads to the thread shown before the refused route, not to a page it led to.
  ASSERT_TRUE(c.eval(in_frame("w.history.back(); return true;")));
  ASSERT_TRUE(wait_view(
      c, [](const Json& j) { return j["path"] == "/client/spaces/general/thread/abc123"; }, v))
      << v << shell.stderr_text();

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

// The frame when its node goes away: the status bar turns to "Offline" at
// its next read and the layout and the page stay; the sidebar collapses to
// its button and opens again. The lowered-difficulty build, which the
// other forum stages start, is the program here.
TEST_F(ForumFrame, TheFrameShowsOfflineWhenItsNodeStopsAndKeepsItsLayout) {
  ASSERT_NO_FATAL_FAILURE(open(E2E_FORUM_TEST));
  auto& shell = *shell_;
  auto& c = shell.client();
  const int pid = shell.process().pid();
  Json v;

  const std::string sidebar = R"(
    const a = d.querySelector('.forum-sidebar');
    const b = a.querySelector('.forum-sidebar-head button');
    return {collapsed: a.classList.contains('forum-sidebar-collapsed'), button: b.getAttribute('aria-label'),
            expanded: b.getAttribute('aria-expanded'), tabs: !!a.querySelector('[role=tablist]'),
            heading: !!a.querySelector('h2')};)";
  ASSERT_TRUE(
      c.eval(in_frame("d.querySelector('.forum-sidebar-head button').click(); return true;")));
  ASSERT_TRUE(frame_true(c, "return d.querySelector('.forum-sidebar-collapsed') !== null;"));
  const Json collapsed = {{"collapsed", true},
                          {"button", "Expand sidebar"},
                          {"expanded", "false"},
                          {"tabs", false},
                          {"heading", false}};
  EXPECT_EQ(frame_eval(c, sidebar), collapsed);
  shot("01-sidebar-collapsed", pid);
  ASSERT_TRUE(
      c.eval(in_frame("d.querySelector('.forum-sidebar-head button').click(); return true;")));
  ASSERT_TRUE(frame_true(c, "return d.querySelector('.forum-sidebar-collapsed') === null;"));
  const Json open = {{"collapsed", false},
                     {"button", "Collapse sidebar"},
                     {"expanded", "true"},
                     {"tabs", true},
                     {"heading", true}};
  EXPECT_EQ(frame_eval(c, sidebar), open);

  // The status bar reads the node every 10 s; a node that has gone answers
  // nothing, which it shows as "Offline", never as a blank page.
  node_.reset();
  ASSERT_TRUE(wait_view(
      c,
      [](const Json& j) {
        return j["sync"] == "Sync status: Offline" && j["heading"] == "Spaces" &&
               j["header"] == true && j["sidebar"] == "Spaces";
      },
      v))
      << v << shell.stderr_text();
  shot("02-node-stopped", pid);

  auto code = shell.quit();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << shell.stderr_text();
}

}  // namespace
}  // namespace e2e
