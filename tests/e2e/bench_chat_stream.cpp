// The installed framelet-chat on a channel of 5,000 messages: the time from
// asking for the channel's route to its newest messages on screen, the
// scroll from the newest to the oldest (the top of the stream drawn), and a
// message sent by another identity (a signed reply through the node) to
// its appearance in the open stream, which learns of it through the node's
// event socket. Timed in the client frame's clock, up to the frame after
// the rows were drawn; median of 5 each. Needs an X display.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_reference.h"
#include "chat_long_stream.h"
#include "e2e_support.h"
#include "forum_harness.h"
#include "webframe/testing/automation.h"
#include "webframe/testing/files.h"
#include "webframe/text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::eventually;
namespace ls = e2e::long_stream;

constexpr int kRuns = 5;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Resolves once `done()` holds, with the milliseconds since `t0` at the
// second animation frame after it held (the rows painted).
const std::string kPainted = R"(
  const painted = async (done, t0, what) => {
    await waitFor(done, what);
    await frame();
    await frame();
    return w.performance.now() - t0;
  };
  // The client's router follows the history as Back and Forward move it.
  const go = (path) => {
    w.history.pushState(null, '', '/client' + path);
    w.dispatchEvent(new w.PopStateEvent('popstate', {state: null}));
  };
)";

void print(const char* what, const std::vector<double>& v) {
  std::printf("  %-52s median %6.0f ms (runs:", what, median(v));
  for (double x : v) std::printf(" %.0f", x);
  std::printf(")\n");
}

}  // namespace

int main() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_chat_stream needs an X display (run it under Xvfb)\n");
    return 2;
  }
  e2e::TempDir root;
  const fs::path file = root.path() / "bench-fixture.json";
  webframe::testing::write_file(file, ls::fixture().dump());
  auto node = e2e::Node::start(e2e::qn_program(E2E_QN), {"--seed-fixture", file.string()});
  if (!node) {
    std::fprintf(stderr, "%s\n", node.error().c_str());
    return 1;
  }
  const auto refs = (*node)->fixture_refs();
  if (!refs.contains("general")) {
    std::fprintf(stderr, "no channel in the fixture:\n%s\n", (*node)->output().c_str());
    return 1;
  }
  const std::string general = refs.at("general");
  auto shell = e2e::launch_app(E2E_CHAT, "chat", (*node)->network_dir(), root.path() / "config");
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  auto& c = (*shell)->client();
  if (!c.wait_loaded()) return 1;
  const auto in_stream = [&](const std::string& body, std::chrono::milliseconds timeout = 120s) {
    auto r = c.eval(e2e::in_frame(std::string(ls::kStreamScript) + kPainted + body), "main", timeout);
    return r ? *r : Json{{"error", r.error()}};
  };
  // The landing opens the channel: its route is the one to come back to.
  Json path;
  const bool ready = eventually(
      [&] {
        path = in_stream(
            "return !!box && atBottom() && covered() && "
            "rowText(rows()[rows().length - 1]).startsWith('Message 5000:') ? w.location.pathname : null;",
            30s);
        return path.is_string();
      },
      120s);
  if (!ready) {
    std::fprintf(stderr, "the channel never opened: %s\n%s\n", path.dump().c_str(),
                 (*shell)->stderr_text().c_str());
    return 1;
  }
  const std::string route = path.get<std::string>().substr(std::string("/client").size());
  const std::string auth = "Basic " + webframe::base64_encode("__cookie__:" + (*node)->cookie());

  std::printf("chat stream, framelet-chat -> qn, a channel of %d messages, median of %d:\n",
              ls::kMessages, kRuns);
  // For comparison: the node's answer alone, the channel's replies read straight from the frame.
  const Json direct = in_stream(
      "const t = []; for (let i = 0; i < " + std::to_string(kRuns) + "; i++) { const t0 = w.performance.now(); "
      "const r = await w.fetch(" + Json((*node)->endpoint()).dump() +
      ", {method: 'POST', headers: {'Content-Type': 'application/json', Authorization: " + Json(auth).dump() +
      "}, body: JSON.stringify({jsonrpc: '2.0', id: 1, method: 'get_replies', params: {content_id: " + Json(general).dump() +
      "}})}); await r.json(); t.push(w.performance.now() - t0); } return t;");
  if (direct.is_array()) {
    std::vector<double> ms;
    for (const auto& v : direct) ms.push_back(v.get<double>());
    print("get_replies of the channel alone (plain fetch)", ms);
  }
  std::vector<double> first, to_top, arrival;
  for (int i = 0; i < kRuns; ++i) {
    const std::string body = "Live message " + std::to_string(i + 1) + " from Grace.";
    // Signed and proven before the clock starts, as her client does before sending.
    const Json params = ls::grace_reply(general, body);
    // The newest message when the stream opens: the fixture's last, then the previous run's.
    const std::string last_ok =
        i == 0 ? "rowText(rs[rs.length - 1]).startsWith('Message 5000:')"
               : "rowText(rs[rs.length - 1]) === " + Json("Live message " + std::to_string(i) + " from Grace.").dump();
    const Json r = in_stream(R"(
      // Away to the settings (the chat page and its stream go), then back.
      go('/settings');
      await waitFor(() => !d.querySelector('.chat-messages'), 'the settings page');
      let t0 = w.performance.now();
      go()" + Json(route).dump() + R"();
      const first = await painted(() => {
        box = d.querySelector('.chat-messages');
        const rs = rows();
        return !!box && rs.length > 0 && atBottom() && covered() && )" + last_ok + R"(;
      }, t0, 'the newest messages');
      t0 = w.performance.now();
      box.scrollTop = 0;
      const toTop = await painted(() => atTop() && covered() && rowText(rows()[0]) === 'general', t0, 'the oldest message');
      box.scrollTop = box.scrollHeight;
      await waitFor(() => atBottom() && covered(), 'the bottom again');
      const body = )" + Json(body).dump() + R"(;
      t0 = w.performance.now();
      const sent = await w.fetch()" + Json((*node)->endpoint()).dump() +
                             R"(, {method: 'POST', headers: {'Content-Type': 'application/json', Authorization: )" +
                             Json(auth).dump() +
                             R"(}, body: JSON.stringify({jsonrpc: '2.0', id: 1, method: 'submit_reply', params: )" +
                             params.dump() + R"(})});
      const answer = await sent.json();
      if (answer.error) return {error: answer.error};
      const arrival = await painted(() => covered() && inView().some((e) => rowText(e) === body), t0, 'the live message');
      return {first, toTop, arrival, drawn: rows().length};)");
    if (!r.contains("arrival")) {
      std::fprintf(stderr, "run %d failed: %s\n%s\n", i, r.dump().c_str(), (*shell)->stderr_text().c_str());
      return 1;
    }
    first.push_back(r["first"].get<double>());
    to_top.push_back(r["toTop"].get<double>());
    arrival.push_back(r["arrival"].get<double>());
    if (i == 0) std::printf("  rows in the document at the bottom: %d of %d\n", r["drawn"].get<int>(), ls::kMessages + 2);
  }
  print("first screen drawn (route to the newest painted)", first);
  print("scroll to the top (the oldest painted)", to_top);
  print("another identity's message to its appearance (/ws)", arrival);
  const auto ref = e2e::get_info_reference(c, **node);
  e2e::bench_line("chat 5,000 messages: first screen drawn, median", median(first), "ms", ref);
  e2e::bench_line("chat 5,000 messages: scroll to the top, median", median(to_top), "ms", ref);
  e2e::bench_line("chat 5,000 messages: another identity's message shown, median",
                  median(arrival), "ms", ref);
  (void)(*shell)->quit();
  return 0;
}
