// A chat channel of 5,000 messages for the window test and the benchmark of
// the long stream: one server "Lobby" whose channel #general holds them,
// mostly by the node's identity, every fifth by Grace, a second identity
// whose key the test holds (so that it can send as she would), and every
// thirteenth long enough to wrap. Live messages are Grace's signed replies.
#pragma once

#include <cstdint>
#include <string>

#include "action_builder.h"
#include "webframe/json.h"

namespace e2e::long_stream {

inline constexpr int kMessages = 5'000;
inline constexpr int64_t kFirstAt = 1'700'000'000;

inline const devnode::testing::TestKey& grace() {
  static const auto key = devnode::testing::TestKey::from_byte(0x47);
  return key;
}

inline std::string message_text(int n) {
  std::string text = "Message " + std::to_string(n) + ": a line of chat of the usual length.";
  if (n % 13 == 0) {
    text += " This one runs on for a while, as people sometimes write, so that it wraps onto"
            " a second line and perhaps a third in a narrow window, and the rows of the"
            " stream are not all of one height.";
  }
  return text;
}

inline webframe::Json fixture() {
  using webframe::Json;
  Json replies = Json::array();
  for (int n = 1; n <= kMessages; ++n) {
    // Some minutes apart now and then, so that the stream falls into groups.
    replies.push_back({{"parent", "general"},
                       {"author", n % 5 == 0 ? grace().pk_hex() : std::string("node")},
                       {"body", message_text(n)},
                       {"created_at", kFirstAt + int64_t{n} * 40}});
  }
  return {
      {"identity_name", "Node"},
      {"spaces", Json::array({{{"name", "Lobby"}}})},
      {"profiles", Json::array({{{"user", "node"}, {"display_name", "Ada"}},
                                {{"user", grace().pk_hex()}, {"display_name", "Grace"}}})},
      {"sponsorships", Json::array({{{"key", grace().pk_hex()}, {"sponsor", "node"}}})},
      {"posts", Json::array({{{"ref", "general"},
                              {"space", "Lobby"},
                              {"author", "node"},
                              {"title", "general"},
                              {"body", ""},
                              {"created_at", kFirstAt}}})},
      {"replies", replies},
      {"follows", Json::array({{{"user", "node"}, {"space", "Lobby"}}})},
  };
}

// Grace's reply to the channel, signed and proven as her client sends it:
// the params of submit_reply.
inline webframe::Json grace_reply(const std::string& channel_id, const std::string& body) {
  return devnode::testing::reply_params(grace(), channel_id, body, devnode::testing::unix_now());
}

// Script pieces over the open stream, for a body run in the client frame
// (`w`, `d`): its scrolling box, the rows drawn in it (each with its index
// in the whole stream), and waits on what they show, bounded at 60 s.
inline const char* kStreamScript = R"(
  // Taken anew when the page draws a new stream (another route and back).
  let box = d.querySelector('.chat-messages');
  const rows = () => box ? [...box.querySelectorAll('[data-index]')] : [];
  const rowText = (r) => { const t = r.querySelector('.chat-message-text'); return t ? t.textContent : ''; };
  const rowId = (r) => { const m = r.querySelector('[data-message-id]'); return m ? m.getAttribute('data-message-id') : null; };
  const atTop = () => box.scrollTop <= 0;
  const atBottom = () => box.scrollTop + box.clientHeight >= box.scrollHeight - 2;
  // Whether the rows drawn fill the box's view, none missing above or below.
  const covered = () => {
    const rs = rows();
    if (!box || rs.length === 0) return false;
    const b = box.getBoundingClientRect();
    const first = rs[0].getBoundingClientRect(), last = rs[rs.length - 1].getBoundingClientRect();
    const top = rs[0].dataset.index === '0' || first.top <= b.top + 1;
    const bottom = last.bottom >= b.bottom - 1 || (atBottom() && last.bottom >= b.bottom - 40);
    return top && bottom;
  };
  // The rows at least partly in view.
  const inView = () => {
    const b = box.getBoundingClientRect();
    return rows().filter((r) => { const q = r.getBoundingClientRect(); return q.bottom > b.top && q.top < b.bottom; });
  };
  const describe = () => {
    const v = box ? inView() : [];
    return JSON.stringify({path: w.location.pathname, drawn: rows().length,
      scroll: box ? [box.scrollTop, box.clientHeight, box.scrollHeight] : null,
      shown: v.map((r) => r.dataset.index + ' ' + rowText(r).slice(0, 24)),
      text: box ? null : (d.body ? d.body.innerText.slice(0, 300) : null)});
  };
  const frame = () => new Promise((resolve) => w.requestAnimationFrame(() => resolve()));
  const waitFor = async (done, what) => {
    const t0 = Date.now();
    while (!done()) {
      if (Date.now() - t0 > 60000) throw new Error('waited in vain for ' + what + ': ' + describe());
      await frame();
    }
  };
  // From the top to the bottom by three quarters of the view at a time: every
  // row drawn on the way, by index, with its message id and the start of its text.
  const walk = async () => {
    box.scrollTop = 0;
    await waitFor(() => atTop() && covered(), 'the top');
    const seen = new Map();
    let most = 0, steps = 0;
    for (;;) {
      const rs = rows();
      most = Math.max(most, rs.length);
      for (const r of rs) {
        const i = Number(r.dataset.index), id = rowId(r);
        const had = seen.get(i);
        if (had && had.id !== id) return {error: 'row ' + i + ' was ' + had.id + ', then ' + id};
        seen.set(i, {id, text: rowText(r)});
      }
      if (atBottom()) break;
      const before = box.scrollTop;
      box.scrollTop = before + Math.floor(box.clientHeight * 0.75);
      await waitFor(() => box.scrollTop !== before && covered(), 'the rows below ' + before);
      if (++steps > 20000) return {error: 'the bottom never came'};
    }
    const texts = [], ids = new Set();
    for (let i = 0; i < seen.size; i++) {
      const e = seen.get(i);
      if (!e) return {error: 'row ' + i + ' was never drawn', count: seen.size};
      texts.push(e.text.slice(0, 40));
      ids.add(e.id);
    }
    return {count: seen.size, distinct: ids.size, most, steps, texts};
  };
)";

}  // namespace e2e::long_stream
