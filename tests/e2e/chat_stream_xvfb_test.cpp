// The chat's long stream in the real framelet-chat under Xvfb: a channel of
// 5,000 messages opens at its newest, every message can be reached by
// scrolling, once and in order, the reader's place holds while messages
// arrive above and below it, a message from another identity appears once,
// and the reader's own message brings them to the newest. Screenshots go
// to forum-shots/chat-stream-<test>/.
#include "chat_long_stream.h"
#include "forum_harness.h"
#include "webframe/text.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::eventually;
using webframe::testing::write_file;
namespace ls = long_stream;

class ChatStreamXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("chat-stream-");
  }

  void open() {
    const fs::path fixture = root_.path() / "fixture.json";
    write_file(fixture, ls::fixture().dump());
    auto started_node = Node::start(qn_program(E2E_QN), {"--store", store().string(), "--seed-fixture", fixture.string()});
    ASSERT_TRUE(started_node) << started_node.error();
    node_ = std::move(*started_node);
    // The test build mines at the lowered difficulty: a message goes out in a moment.
    auto started = launch_app(E2E_CHAT_TEST, "chat", node_->network_dir(), root_ / "config");
    ASSERT_TRUE(started) << started.error();
    shell_ = std::move(*started);
    ASSERT_TRUE(shell_->client().wait_loaded()) << shell_->stderr_text();
  }

  fs::path store() { return root_.path() / "qn.sqlite"; }

  // Runs `body` in the frame after the stream's script pieces; its answer,
  // or what went wrong.
  Json stream(const std::string& body, std::chrono::milliseconds timeout = 60s) {
    auto r = shell_->client().eval(in_frame(std::string(ls::kStreamScript) + body), "main", timeout);
    return r ? *r : Json{{"error", r.error()}};
  }

  // Waits until `check` (a script expression over the pieces) holds, asked
  // once a frame within each look; the frame's description when it never does.
  ::testing::AssertionResult until(const std::string& check) {
    Json r;
    const bool held = eventually(
        [&] {
          r = stream("const t0 = Date.now(); while (Date.now() - t0 < 2000) { if (" + check +
                     ") return true; await frame(); } return describe();");
          return r == true;
        },
        90s);
    if (held) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << check << ": " << r.dump();
  }

  // Grace's reply through the chat's node, as her own client would send it.
  Json send_as_grace(const std::string& channel_id, const std::string& body) {
    const std::string auth = "Basic " + webframe::base64_encode("__cookie__:" + node_->cookie());
    return stream("const r = await w.fetch(" + Json(node_->endpoint()).dump() +
                  ", {method: 'POST', headers: {'Content-Type': 'application/json', Authorization: " +
                  Json(auth).dump() + "}, body: JSON.stringify({jsonrpc: '2.0', id: 1, method: 'submit_reply', params: " +
                  ls::grace_reply(channel_id, body).dump() +
                  "})}); const b = await r.json(); return b.error ? {error: b.error} : b.result.content_id;");
  }

  // The whole stream walked from the top, in as many calls as it takes.
  Json walk() {
    Json r;
    eventually(
        [&] {
          r = stream("return await walk();", 120s);
          return !(r.is_object() && r.contains("done") && r["done"] == false);
        },
        600s);
    return r;
  }

  std::unique_ptr<Node> node_;
  std::unique_ptr<AutomatedProgram> shell_;
};

// The texts the walk must meet, in order: the channel's post, then its replies.
void expect_stream(const Json& walked, const std::vector<std::string>& starts) {
  ASSERT_TRUE(walked.contains("texts")) << walked.dump().substr(0, 2000);
  EXPECT_EQ(walked["count"], starts.size());
  EXPECT_EQ(walked["distinct"], walked["count"]) << "a message drawn twice";
  // Windowed: a screenful and its margins, never the whole channel.
  EXPECT_LT(walked["most"].get<int>(), 200) << walked["most"];
  const auto& texts = walked["texts"];
  for (size_t i = 0; i < std::min(texts.size(), starts.size()); ++i) {
    if (texts[i].get<std::string>().rfind(starts[i], 0) != 0) {
      ADD_FAILURE() << "row " << i << " shows " << texts[i] << ", not " << starts[i];
      return;
    }
  }
}

std::vector<std::string> fixture_starts() {
  std::vector<std::string> starts = {"general"};
  for (int n = 1; n <= ls::kMessages; ++n) starts.push_back("Message " + std::to_string(n) + ":");
  return starts;
}

TEST_F(ChatStreamXvfb, FiveThousandMessagesStayWholeAndTheReaderKeepsThePlace) {
  ASSERT_NO_FATAL_FAILURE(open());
  const int pid = shell_->process().pid();
  const auto refs = node_->fixture_refs();
  ASSERT_TRUE(refs.contains("general")) << node_->output();
  const std::string general = refs.at("general");

  // The landing opens the only server's channel at its newest message, at
  // the bottom of the stream, drawing only a window of it.
  ASSERT_TRUE(until("!!box && atBottom() && covered() && rows().length > 0 && rows().length < 200 && "
                    "rowText(rows()[rows().length - 1]).startsWith('Message 5000:')"));
  shot("01-newest", pid);

  // Scrolled through from the oldest to the newest: each message once, in order.
  Json walked = walk();
  ASSERT_NO_FATAL_FAILURE(expect_stream(walked, fixture_starts()));

  // The oldest: the channel's post, pinned, at the top.
  ASSERT_TRUE(until("(box.scrollTop = 0, true) && atTop() && covered() && rowText(rows()[0]) === 'general'"));
  shot("02-oldest", pid);

  // A reader halfway up keeps the message they read in its place while an
  // older message comes in above it (from another node over the store) and
  // a new one below it.
  Json anchor = stream(R"(
    box.scrollTop = Math.floor(box.scrollHeight / 2);
    await waitFor(() => covered() && !atBottom(), 'the middle');
    const b = box.getBoundingClientRect();
    const r = inView().find((e) => e.getBoundingClientRect().top >= b.top);
    return {id: rowId(r), text: rowText(r), offset: r.getBoundingClientRect().top - b.top, height: box.scrollHeight};)");
  ASSERT_TRUE(anchor.contains("id")) << anchor;
  const std::string kept = "(() => { const r = rows().find((e) => rowId(e) === " + anchor["id"].dump() +
                           "); return !!r && Math.abs(r.getBoundingClientRect().top - box.getBoundingClientRect().top - " +
                           anchor["offset"].dump() + ") <= 1; })()";
  const fs::path older = root_.path() / "older.json";
  write_file(older, Json{{"replies", Json::array({{{"parent", general},
                                                    {"author", ls::grace().pk_hex()},
                                                    {"body", "Late news from long ago."},
                                                    {"created_at", ls::kFirstAt + 10 * 40 + 1}}})}}
                        .dump());
  auto other = Node::start(qn_program(E2E_QN), {"--store", store().string(), "--seed-fixture", older.string()});
  ASSERT_TRUE(other) << other.error();
  ASSERT_TRUE(until("box.scrollHeight > " + anchor["height"].dump() + " && covered() && " + kept))
      << node_->output() << (*other)->output();
  anchor["height"] = stream("return box.scrollHeight;");

  const Json first_live = send_as_grace(general, "Live from Grace while you read.");
  ASSERT_TRUE(first_live.is_string()) << first_live;
  ASSERT_TRUE(until("box.scrollHeight > " + anchor["height"].dump() + " && covered() && " + kept));
  shot("03-kept-in-the-middle", pid);

  // At the bottom the new message is there, once.
  ASSERT_TRUE(until("(box.scrollTop = box.scrollHeight, true) && atBottom() && covered() && "
                    "rowText(rows()[rows().length - 1]) === 'Live from Grace while you read.'"));
  // Read at the bottom, the stream follows what comes in.
  const Json second_live = send_as_grace(general, "And one more from Grace.");
  ASSERT_TRUE(second_live.is_string()) << second_live;
  ASSERT_TRUE(until("atBottom() && covered() && inView().some((r) => rowText(r) === 'And one more from Grace.')"));
  shot("04-followed-at-the-bottom", pid);

  std::vector<std::string> starts = fixture_starts();
  starts.insert(starts.begin() + 11, "Late news from long ago.");
  starts.push_back("Live from Grace while you read.");
  starts.push_back("And one more from Grace.");
  walked = walk();
  ASSERT_NO_FATAL_FAILURE(expect_stream(walked, starts));

  // Ctrl+K and a search over the whole channel, then Escape back.
  Json searched = stream(R"(
    w.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'k', ctrlKey: true, bubbles: true, cancelable: true}));
    const field = d.querySelector('input[aria-label="Search messages"]');
    if (d.activeElement !== field) return {error: 'Ctrl+K left the focus on ' + (d.activeElement || {}).tagName};
    Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, 'value').set.call(field, 'Message 432');
    field.dispatchEvent(new w.Event('input', {bubbles: true}));
    await waitFor(() => { const s = d.querySelector('.chat-search-status'); return !!s && s.textContent.startsWith('11 messages found') && covered(); }, 'the search');
    const found = rows().map(rowText).map((t) => t.slice(0, 13));
    field.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'Escape', bubbles: true, cancelable: true}));
    await waitFor(() => !d.querySelector('.chat-search-status') && field.value === '' && atBottom() && covered(), 'the cleared search');
    return {found, last: rowText(rows()[rows().length - 1])};)");
  ASSERT_TRUE(searched.contains("found")) << searched;
  EXPECT_EQ(searched["found"], Json({"Message 432: ", "Message 4320:", "Message 4321:", "Message 4322:", "Message 4323:",
                                     "Message 4324:", "Message 4325:", "Message 4326:", "Message 4327:", "Message 4328:",
                                     "Message 4329:"}));
  EXPECT_EQ(searched["last"], "And one more from Grace.");

  // The reader's own message, sent while reading the oldest, brings them to it.
  ASSERT_TRUE(until("(box.scrollTop = 0, true) && atTop() && covered()"));
  Json typed = stream(R"(
    const field = d.querySelector('textarea.chat-composer-field');
    if (!field || field.disabled) return {error: 'no composer'};
    Object.getOwnPropertyDescriptor(w.HTMLTextAreaElement.prototype, 'value').set.call(field, 'Sent while reading the oldest.');
    field.dispatchEvent(new w.Event('input', {bubbles: true}));
    await waitFor(() => !!d.querySelector('button[aria-label="Send message"]'), 'the send button');
    field.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true}));
    return true;)");
  ASSERT_EQ(typed, true) << typed;
  ASSERT_TRUE(until("atBottom() && covered() && inView().some((r) => rowText(r) === 'Sent while reading the oldest.')"));

  // The wider window a user may open.
  const std::string resize = "for id in $(xdotool search --onlyvisible --pid " + std::to_string(pid) +
                             "); do xdotool windowsize $id 1280 800; done";
  EXPECT_EQ(std::system(resize.c_str()), 0);
  ASSERT_TRUE(until("w.innerWidth === 1280 && atBottom() && covered()"));
  shot("05-wide", pid);
}

}  // namespace
}  // namespace e2e
