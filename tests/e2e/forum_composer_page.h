// The page helpers of the forum's composer tests and benchmark, run inside
// the client frame before each script.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e_support.h"
#include "forum_harness.h"
#include "webframe/json.h"
#include "webframe/testing/files.h"

namespace e2e {

// Page helpers, run inside the frame before each script: a JSON-RPC call to
// the node with its cookie, React-friendly field edits, and images drawn on
// a canvas (a small picture, or a noisy one well over the 1 MB cap).
inline std::string helpers(const Node& node) {
  const std::string auth = "__cookie__:" + node.cookie();
  return "const ENDPOINT = " + webframe::Json(node.endpoint()).dump() +
         "; const AUTH = " + webframe::Json(auth).dump() + ";" + R"(
    const call = async (method, params = {}) => {
      const r = await w.fetch(ENDPOINT, {method: 'POST', headers: {'Content-Type': 'application/json',
        Authorization: 'Basic ' + w.btoa(AUTH)}, body: JSON.stringify({jsonrpc: '2.0', id: 1, method, params})});
      const j = await r.json();
      if (j.error) throw new Error(j.error.message);
      return j.result;
    };
    const setField = (el, value) => {
      const proto = el instanceof w.HTMLTextAreaElement ? w.HTMLTextAreaElement : w.HTMLInputElement;
      Object.getOwnPropertyDescriptor(proto.prototype, 'value').set.call(el, value);
      el.dispatchEvent(new w.Event('input', {bubbles: true}));
    };
    const reveal = (sel) => { d.querySelector(sel)?.scrollIntoView({block: 'center'}); return true; };
    const button = (name) => [...d.querySelectorAll('button')].find((b) => b.textContent.trim() === name);
    const picture = async (size, noisy) => {
      const canvas = d.createElement('canvas');
      canvas.width = canvas.height = size;
      const g = canvas.getContext('2d');
      if (noisy) {
        const image = g.createImageData(size, size);
        for (let i = 0; i < image.data.length; i++) image.data[i] = (i % 4 === 3) ? 255 : Math.random() * 256;
        g.putImageData(image, 0, 0);
      } else {
        const grad = g.createLinearGradient(0, 0, size, size);
        grad.addColorStop(0, '#3b82f6'); grad.addColorStop(1, '#f59e0b');
        g.fillStyle = grad; g.fillRect(0, 0, size, size);
        g.fillStyle = '#fff'; g.font = 'bold ' + (size / 4) + 'px sans-serif'; g.fillText('KV', size / 5, size / 1.6);
      }
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      return new w.File([blob], noisy ? 'noise.png' : 'picture.png', {type: 'image/png'});
    };
    const choose = (file) => {
      const input = d.querySelector('input[type=file]');
      const list = new w.DataTransfer();
      list.items.add(file);
      input.files = list.files;
      input.dispatchEvent(new w.Event('change', {bubbles: true}));
    };
  )";
}

// A stand-in with one public space and the steps around the new-thread page.
class ForumComposerXvfb : public ForumXvfb {
 protected:
  // A stand-in seeded with `fixture` (by default one public space, "General").
  void start_node(const std::string& fixture_json = R"({"spaces": [{"name": "General"}]})") {
    const std::filesystem::path fixture = root_.path() / "fixture.json";
    webframe::testing::write_file(fixture, fixture_json);
    auto node = Node::start(qn_program(E2E_QN), {"--seed-fixture", fixture.string()});
    ASSERT_TRUE(node) << node.error();
    node_ = std::move(*node);
  }

  webframe::Json eval(webframe::testing::AutomationClient& c, const std::string& script,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return frame_eval(c, helpers(*node_) + script, timeout);
  }

  bool until(webframe::testing::AutomationClient& c, const std::string& script,
             std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return frame_true(c, helpers(*node_) + script, timeout);
  }

  // Opens the new-thread page of "General" through the host's route file.
  std::string open_new_thread(webframe::testing::AutomationClient& c,
                              const std::filesystem::path& data_dir) {
    webframe::Json v;
    EXPECT_TRUE(wait_view(
        c,
        [](const webframe::Json& j) {
          return j["path"] == "/client/spaces" && j["sync"] == "Sync status: Synced";
        },
        v))
        << v;
    const webframe::Json spaces =
        eval(c, "return (await call('list_spaces', {limit: 100})).spaces;");
    std::string space_id;
    for (const auto& s : spaces) {
      // A space may come without a name (null): it is not the one sought.
      if (s.contains("name") && s["name"] == "General") space_id = s["space_id"].get<std::string>();
    }
    EXPECT_FALSE(space_id.empty()) << spaces;
    route(data_dir, "/spaces/" + space_id + "/new");
    EXPECT_TRUE(wait_view(
        c,
        [&](const webframe::Json& j) {
          return j["path"] == "/client/spaces/" + space_id + "/new" &&
                 j["heading"] == "Create New Thread";
        },
        v, std::chrono::seconds(120)))
        << v;
    // The space's name comes in once the list is read; the identity once fetched.
    EXPECT_TRUE(frame_true(
        c, "return d.querySelector('.forum-new-thread-to strong')?.textContent === 'General';"));
    return space_id;
  }

  // Waits for the thread route after a submission; the new content id.
  std::string wait_created(webframe::testing::AutomationClient& c, const std::string& space_id,
                           std::chrono::milliseconds timeout) {
    webframe::Json v;
    const std::string prefix = "/client/spaces/" + space_id + "/thread/sha256:";
    EXPECT_TRUE(wait_view(
        c,
        [&](const webframe::Json& j) {
          return j["path"].is_string() && j["path"].get<std::string>().starts_with(prefix);
        },
        v, timeout))
        << v << eval(c, "return d.querySelector('.forum-composer')?.innerText ?? null;");
    const std::string path = v["path"].is_string() ? v["path"].get<std::string>() : "";
    return path.size() > prefix.size() ? "sha256:" + path.substr(prefix.size()) : "";
  }

  // The stand-in, `program` beside it, and that program's new-thread page of "General".
  // `geometry`: the window's saved place and size ({"x","y","w","h"}), as an earlier session left it.
  void launch(const std::filesystem::path& program, const std::string& geometry = "") {
    start_node();
    if (HasFatalFailure()) return;
    if (!geometry.empty()) {
      const std::filesystem::path windows = root_.path() / "config" / "korvalent" / "app-windows";
      std::filesystem::create_directories(windows);
      webframe::testing::write_file(windows / "forum.json", geometry);
    }
    auto started = start_forum(program, node_->network_dir());
    ASSERT_TRUE(started) << started.error();
    shell_ = std::move(*started);
    ASSERT_TRUE(shell_->client().wait_loaded()) << shell_->stderr_text();
    loaded_at_ = std::chrono::steady_clock::now();
    pid_ = shell_->process().pid();
    space_id_ = open_new_thread(shell_->client(), node_->network_dir());
    ASSERT_FALSE(space_id_.empty()) << shell_->stderr_text();
  }

  std::unique_ptr<Node> node_;
  // Declared after the node, so that it goes first.
  std::unique_ptr<webframe::testing::AutomatedProgram> shell_;
  int pid_ = 0;
  std::string space_id_;
  // When the shell page had loaded, and so started its configuration pushes.
  std::chrono::steady_clock::time_point loaded_at_;
};

}  // namespace e2e
