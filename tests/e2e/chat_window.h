// What the chat's window tests share: the real framelet-chat started as the
// host starts it beside a stand-in, fields typed into and buttons pressed as
// a user does, private servers made from the rail, window sizes and
// screenshots.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "forum_harness.h"
#include "host_session.h"

namespace e2e {

// Sets the React-controlled field `selector` finds as typing does (it is not focused).
inline std::string set_field(const std::string& selector, const std::string& text) {
  return "const e = d.querySelector(" + webframe::Json(selector).dump() +
         "); if (!e || e.disabled) return false; "
         "const proto = e.tagName === 'TEXTAREA' ? w.HTMLTextAreaElement.prototype : "
         "w.HTMLInputElement.prototype; "
         "Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, " +
         webframe::Json(text).dump() +
         "); e.dispatchEvent(new w.Event('input', {bubbles: true})); return true;";
}

// Clicks the enabled button whose text (or accessible name) is `label`, within `scope`.
inline std::string click_button(const std::string& label, const std::string& scope = "d") {
  return "const b = " + button(label, scope) + "; if (!b) return false; b.click(); return true;";
}

class ChatWindowXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    shots_in("chat-");
  }

  // `program` (a framelet-chat build) on the node's network folder, loaded.
  std::unique_ptr<webframe::testing::AutomatedProgram> open_chat(
      const std::filesystem::path& program, const std::filesystem::path& network_dir,
      const std::string& who = "") {
    auto started = launch_app(program, "chat", network_dir,
                              root_ / (who.empty() ? "config" : "config-" + who));
    EXPECT_TRUE(started) << started.error();
    if (!started) return nullptr;
    EXPECT_TRUE((*started)->client().wait_loaded()) << (*started)->stderr_text();
    return std::move(*started);
  }

  // A call to the node as its owner makes it (its cookie); null when it failed.
  webframe::Json call(Node& n, const std::string& method, const webframe::Json& params) {
    auto access = lanternhub::testing::node_access(n.network_dir());
    EXPECT_TRUE(access) << access.error();
    if (!access) return webframe::Json();
    auto r = lanternhub::testing::node_call(*access, method, params);
    EXPECT_TRUE(r) << method << ": " << r.error();
    return r ? *r : webframe::Json();
  }

  // Reloads the client frame and waits until the new document runs. The old
  // document stays in the frame until the reload's navigation commits (late
  // under load), and a wait or a typed message meant for the reloaded page
  // would otherwise land on the one about to go, and go with it.
  void reload_frame(webframe::testing::AutomationClient& c) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(frame_true(c, "w.__beforeReload = true; w.location.reload(); return true;"));
    // The mark lives on the old document's window: gone once the new one runs.
    ASSERT_TRUE(frame_true(c, "return w.__beforeReload === undefined;", 120s))
        << "the frame did not reload";
  }

  // Brings the window forward and waits two frames before the picture.
  void photo(webframe::testing::AutomationClient& c, const std::string& stage, int pid) {
    EXPECT_TRUE(raise_window(c));
    (void)painted(c);
    shot(stage, pid);
  }

  // Sizes every window of `pid` and waits for the frame to take the width.
  void resize(webframe::testing::AutomationClient& c, int pid, int width, int height) {
    const std::string cmd = "for id in $(xdotool search --onlyvisible --pid " +
                            std::to_string(pid) + "); do xdotool windowsize $id " +
                            std::to_string(width) + " " + std::to_string(height) + "; done";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(frame_true(c, "return w.innerWidth === " + std::to_string(width) + ";"));
  }

  // Makes a private server named `name` from the rail, with one channel `channel` in it.
  void make_private_server(webframe::testing::AutomationClient& c, const std::string& name,
                           const std::string& channel) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(frame_true(c, click_button("Create a private channel")));
    ASSERT_TRUE(frame_true(c, set_field("input[maxlength=\"100\"]", name)));
    ASSERT_TRUE(frame_true(c, click_button("Create Channel")));
    ASSERT_TRUE(
        frame_true(c,
                   "return (d.querySelector('.chat-sidebar-head h2') || {}).textContent === " +
                       webframe::Json(name).dump() + ";",
                   120s));
    ASSERT_TRUE(frame_true(c, click_button("Create Channel", "d.querySelector('.chat-main')")));
    ASSERT_TRUE(frame_true(c, set_field(".chat-modal input", channel)));
    ASSERT_TRUE(frame_true(c, click_button("Create", "d.querySelector('.chat-modal')")));
    ASSERT_TRUE(frame_true(
        c,
        "return (d.querySelector('.chat-area-head h1') || {}).textContent === '#" + channel + "';",
        120s));
  }
};

}  // namespace e2e
