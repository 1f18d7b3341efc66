// One person's lanternhub as a user meets it under Xvfb, for the tests that
// drive the whole suite: the installed layout (the host finds its node and
// its apps beside its executable), a configuration folder of its own on
// regtest, its desktop page driven by what it shows, and the apps it starts
// from its grid's tiles. Several may run side by side, each with its own
// folders and its own socket for the windows of the apps it starts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_ui_driver.h"
#include "webframe/json.h"
#include "webframe/testing/automation.h"

namespace e2e {

// Script bodies for ForumXvfb::frame_true (run inside the client frame):
// sets a field's value as React sees typing (`element` is an expression
// yielding the field), and clicks what `find` yields once it is there and
// enabled.
std::string type_into(const std::string& element, const std::string& text);
std::string click(const std::string& find);
// The enabled button (or link) whose text or accessible name is `label`,
// within `scope` (an expression for `click`).
std::string button(const std::string& label, const std::string& scope = "d");

// The installed layout in `root`/dist: a copy of the host, the node and
// the five installed apps beside it. Each app's folder is a folder of its
// own with its manifest and icon in it (the host serves a tile's icon only
// from inside its apps folder); only the program is linked. `forum`, when
// given, is the forum tile's program instead of the installed one (another
// build of it).
std::filesystem::path installed_host(const std::filesystem::path& root,
                                     const std::filesystem::path& forum = {});

// The X windows `pid` shows (a failure when it shows none).
std::vector<std::string> windows_of(pid_t pid);
// Sets `pid`'s windows to `width` x `height` as a user drags them, and waits
// until the page of `c` has taken the size.
void resize_window(webframe::testing::AutomationClient& c, pid_t pid, int width, int height);

// An app window the host started: its shell's pid and its automation.
struct StartedApp {
  pid_t pid = 0;
  std::optional<webframe::testing::AutomationClient> client;
};

class HostSession {
 public:
  // `home` is this person's folder: configuration, data and the socket of
  // its apps' windows go below it.
  explicit HostSession(std::filesystem::path home);
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  const std::filesystem::path& config() const { return config_; }
  // The regtest network's folder: the node's files and the apps' --data-dir.
  const std::filesystem::path& network_dir() const { return network_dir_; }

  // This person's identity on regtest, locked with `password`, made before
  // the host starts.
  webframe::Result<void> create_identity(const std::string& password) const;
  // Loads `fixture` into the store the host's node opens, from a stand-in
  // of its own run before the host starts; the fixture's ids by ref.
  std::map<std::string, std::string> seed(const std::string& fixture) const;

  // Starts the host of `dist` on regtest and waits for its page (the
  // settings file names the network; the identity, if any, is the caller's).
  void start(const std::filesystem::path& dist);
  // The unlock form answered with `password`, then the grid's five tiles.
  void unlock(const std::string& password);
  // A first start's onboarding: the identity made with `name` and
  // `password`, then the grid's five tiles.
  void onboard(const std::string& name, const std::string& password);
  // Opens `link` as the desktop would while this host runs: a second start
  // of its program with the link, which hands the link over and ends.
  void open_link(const std::filesystem::path& dist, const std::string& link);
  // A second start of its program with `args` (none: a user starting it
  // again from the desktop), which must end at once.
  void start_again(const std::filesystem::path& dist, const std::vector<std::string>& args = {});
  lanternhub::testing::DesktopPage& page() { return *page_; }
  webframe::testing::AutomatedProgram& host() { return *host_; }
  pid_t pid() { return host_->process().pid(); }

  // The pids of `app`'s shells this host started on its network folder.
  std::vector<pid_t> app_pids(const std::string& app);
  // Clicks the tile labelled `label` and connects to the window of `app`
  // it starts.
  void from_tile(const std::string& app, const std::string& label, StartedApp& out);
  // Which window last took the socket of the apps' windows (0 while none has).
  ino_t window_socket() const;
  // After something made the host start `app` (a tile, a hand-over from a
  // running app) while `before` was the window socket: its shell's pid, and
  // its window's automation connected (a new window takes the socket).
  void connect_started(const std::string& app, ino_t before, StartedApp& out);
  // How to reach this host's node.
  webframe::Result<lanternhub::testing::NodeAccess> node() const;
  // Ends the apps, then the host.
  void quit(std::vector<StartedApp*> apps);

 private:
  std::map<std::string, std::string> environment() const;
  std::filesystem::path home_, config_, network_dir_, child_socket_;
  std::unique_ptr<webframe::testing::AutomatedProgram> host_;
  std::optional<lanternhub::testing::DesktopPage> page_;
};

}  // namespace e2e
