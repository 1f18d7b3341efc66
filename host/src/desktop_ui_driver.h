// Test tooling for the desktop UI of a running lanternhub: drives the page
// through the automation socket by what a user sees (texts, buttons, fields
// by placeholder or label), captures windows, and talks to nodes directly.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "webframe/json.h"
#include "webframe/process.h"
#include "webframe/result.h"
#include "webframe/testing/automation.h"
#include "webframe/testing/ports.h"

namespace lanternhub::testing {

using namespace std::chrono_literals;

// The page of one window, read and operated as a user would.
class DesktopPage {
 public:
  explicit DesktopPage(webframe::testing::AutomationClient& client, std::string window = "main")
      : client_(client), window_(std::move(window)) {}

  // Runs a function body in the page with the helpers below in scope:
  // norm(text), shown(el), all(selector), pageText(), field(name),
  // button(label), setValue(el, value).
  webframe::Result<webframe::Json> run(const std::string& body,
                                       std::chrono::milliseconds timeout = 30s);
  // The page's visible text with white space collapsed; "" while the page
  // cannot answer (during a reload, say).
  std::string text();
  bool shows(const std::string& text) { return this->text().find(text) != std::string::npos; }
  // Polls `body` until it returns true. A page that cannot answer counts
  // as not yet.
  bool wait_for(const std::string& body, std::chrono::milliseconds timeout = 60s);
  bool wait_text(const std::string& text, std::chrono::milliseconds timeout = 60s);
  // Types `value` into the visible field with this placeholder (or label)
  // as the user's typing would reach the page; false when there is none.
  bool fill(const std::string& field, const std::string& value);
  // The current value of that field, or null when there is none.
  webframe::Json value_of(const std::string& field);
  // Waits until a visible, enabled button with exactly this text exists,
  // then clicks it.
  bool click(const std::string& label, std::chrono::milliseconds timeout = 30s);
  // Waits until what the page shows has been painted.
  void settle();
  // Waits for the main view of the ready stage: a status bar that says
  // "Connected" above `tiles` app tiles.
  bool wait_main_view(size_t tiles, std::chrono::milliseconds timeout = 120s);

 private:
  webframe::testing::AutomationClient& client_;
  std::string window_;
};

// How long and for what a capture waits. A window that is being resized,
// or whose page has just loaded, shows an older frame for a while, so a
// capture is repeated until the window has painted (more than a flat fill
// of a few colours), `accept` (when given) takes the capture and, for a
// screen without animations, two captures in a row agree.
struct CaptureWait {
  std::chrono::milliseconds timeout = 30s;
  std::function<bool(const std::filesystem::path& file, long width, long height)> accept;
  bool still = true;
};

// Writes a PNG of the largest visible X window of process `pid` (ImageMagick's
// import), or of the whole screen when the process shows none. When the
// wait runs out, the last capture stays and the call fails.
webframe::Result<void> capture_window(int pid, const std::filesystem::path& file,
                                      const CaptureWait& wait = {});

// The red, green and blue values of one pixel of an image file.
webframe::Result<std::array<int, 3>> pixel_at(const std::filesystem::path& file, long x, long y);

// A program's standard output, run to its end without a shell.
webframe::Result<std::string> output_of(const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& env = {});

// How to reach a running node: its RPC port and the cookie credential.
struct NodeAccess {
  uint16_t port = 0;
  std::string auth;  // "Basic " + base64("__cookie__:" + cookie)
};
// From a network folder's .rpc_addr and .cookie.
webframe::Result<NodeAccess> node_access(const std::filesystem::path& network_dir);
// One JSON-RPC call over HTTP to 127.0.0.1; the result member, or the
// node's error message.
webframe::Result<webframe::Json> node_call(const NodeAccess& node, const std::string& method,
                                           const webframe::Json& params);

using webframe::testing::free_port_pair;

// The stand-in node's "identity create" for one network ("" for mainnet,
// else "--testnet" or "--regtest") under a base data folder.
webframe::Result<void> create_identity(const std::filesystem::path& qn, const std::string& flag,
                                       const std::filesystem::path& base,
                                       const std::string& password);

// "korvalent://invite/" + the token for an offer: base64url without padding
// of {"v":1,"offer_id":..,"sponsor":..,"net":..}.
std::string invite_link(const std::string& offer_id, const std::string& sponsor,
                        const std::string& network);

}  // namespace lanternhub::testing
