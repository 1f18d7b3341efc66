/*
 * Runs the desktop host inside a test's own home folder, from laying out its programs to closing
 * it. The constructor fixes the config, network and child socket paths that the other methods
 * share. Identity and seeded store are written before start, which fills the host_ and page_ that
 * unlock, onboard and from_tile dereference. Opening an app is a handshake on the child socket:
 * its inode is noted, the app is opened, and connect_started waits for a different inode before it
 * connects. The free functions build JavaScript for a page or size windows through xdotool.
 */
#include "host_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "e2e_support.h"
#include "webframe/process.h"
#include "webframe/testing/files.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;

namespace {

// A path that cannot be read gives 0, which callers take as no socket yet.
ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// The element is a JavaScript expression pasted in as it stands, while the text goes through JSON
// so quotes and newlines stay inside one literal. The prototype's setter is called because a
// framework that tracks the value on the element itself, as React does, would otherwise see no
// change in the input event. False means missing or disabled, so a caller can poll.
std::string type_into(const std::string& element, const std::string& text) {
  return "const e = " + element +
         "; if (!e || e.disabled) return false; e.focus(); "
         "const proto = e.tagName === 'TEXTAREA' ? w.HTMLTextAreaElement.prototype : "
         "w.HTMLInputElement.prototype; "
         "Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, " +
         Json(text).dump() +
         "); e.dispatchEvent(new w.Event('input', {bubbles: true})); return true;";
}

// Nothing is clicked while the script returns false, so polling it until true clicks once.
std::string click(const std::string& find) {
  return "const e = " + find +
         "; if (!e || e.disabled) return false; e.scrollIntoView({block: 'center'}); "
         "e.click(); return true;";
}

// Gives an expression, not a statement, to be passed to click. The label must equal the whole
// trimmed text or the aria-label; without a match the expression is undefined, which click answers
// with false.
std::string button(const std::string& label, const std::string& scope) {
  return "[..." + scope + ".querySelectorAll('button, a')].find((b) => (b.textContent.trim() === " +
         Json(label).dump() + " || b.getAttribute('aria-label') === " + Json(label).dump() +
         ") && !b.disabled)";
}

// Needs a root without an earlier dist, since copying or linking onto an existing name throws. An
// empty forum path keeps the installed forum program.
fs::path installed_host(const fs::path& root, const fs::path& forum) {
  const fs::path dist = root / "dist";
  const fs::path installed = E2E_DIST_DIR;
  fs::create_directories(dist / "binaries");
  fs::copy_file(E2E_HOST, dist / "lanternhub");
  // A relative link target would be resolved from the link's own folder, hence the absolute path.
  fs::create_symlink(fs::absolute(qn_program(E2E_QN)), dist / "binaries" / "qn");
  for (const std::string app : {"chat", "feed", "forum", "search", "wiki"}) {
    const fs::path folder = dist / "apps" / app;
    const std::string program = "framelet-" + app;
    fs::create_directories(folder);
    for (const auto& file : fs::directory_iterator(installed / "apps" / app)) {
      // The program's name is left free for the link made below.
      if (file.path().filename() != program) {
        fs::copy(file.path(), folder / file.path().filename(), fs::copy_options::recursive);
      }
    }
    fs::create_symlink(
        app == "forum" && !forum.empty() ? fs::absolute(forum) : installed / "apps" / app / program,
        folder / program);
  }
  return dist;
}

// Finding no window fails the test but still returns, so callers get an empty list.
std::vector<std::string> windows_of(pid_t pid) {
  std::vector<std::string> found;
  auto ids = lanternhub::testing::output_of(
      "xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)});
  EXPECT_TRUE(ids) << ids.error();
  std::istringstream lines(ids ? *ids : "");
  for (std::string id; std::getline(lines, id);) {
    if (!id.empty()) found.push_back(id);
  }
  EXPECT_FALSE(found.empty()) << pid << " shows no window";
  return found;
}

// xdotool waits for the X window only; the page's own inner size shows when the layout has
// followed. A fatal failure here leaves just this function, so the caller has to check for it.
void resize_window(AutomationClient& c, pid_t pid, int width, int height) {
  for (const std::string& id : windows_of(pid)) {
    auto r = lanternhub::testing::output_of(
        "xdotool", {"windowsize", "--sync", id, std::to_string(width), std::to_string(height)});
    ASSERT_TRUE(r) << r.error();
  }
  Json size;
  ASSERT_TRUE(eventually(
      [&] {
        auto r = c.eval("return [window.innerWidth, window.innerHeight];");
        // A failed read becomes null, which never equals the wanted size, so polling goes on.
        size = r ? *r : Json();
        return size == Json({width, height});
      },
      60s))
      << "the window of " << pid << " stayed " << size;
}

// Each path is built from an earlier member, so home_ and config_ must stay declared before those
// that use them.
HostSession::HostSession(fs::path home)
    : home_(std::move(home)),
      config_(home_ / "config"),
      network_dir_(config_ / "korvalent-regtest"),
      child_socket_(home_ / "child.sock") {
  fs::create_directories(home_);
  // The socket of its apps' windows lies here: the automation takes it only in a private folder.
  fs::permissions(home_, fs::perms::owner_all, fs::perm_options::replace);
}

webframe::Result<void> HostSession::create_identity(const std::string& password) const {
  return lanternhub::testing::create_identity(qn_program(E2E_QN), "--regtest",
                                              config_ / "korvalent", password);
}

// The node writes into the network folder's own store and goes out of scope on return, so seeding
// belongs before start. The map leads from the fixture's ref names to the node's ids, and is empty
// on failure.
std::map<std::string, std::string> HostSession::seed(const std::string& fixture) const {
  const fs::path file = home_ / "fixture.json";
  webframe::testing::write_file(file, fixture);
  fs::create_directories(network_dir_);
  auto node = Node::start(qn_program(E2E_QN), {"--store", (network_dir_ / "qn.sqlite").string(),
                                               "--seed-fixture", file.string()});
  EXPECT_TRUE(node) << node.error();
  // The expectation above does not stop the test, so this guards the dereference below.
  if (!node) return {};
  auto refs = (*node)->fixture_refs();
  EXPECT_FALSE(refs.empty()) << (*node)->output();
  return refs;
}

// The host and any second start share these values, and so the same config folder. The X11 backend
// puts GTK windows where xdotool can find them.
std::map<std::string, std::string> HostSession::environment() const {
  return {{"XDG_CONFIG_HOME", config_.string()},
          {"XDG_DATA_HOME", (home_ / "data").string()},
          {"DBUS_SESSION_BUS_ADDRESS", ""},
          {"WEBFRAME_AUTOMATION_CHILD_SOCKET", child_socket_.string()},
          {"GDK_BACKEND", "x11"}};
}

void HostSession::start(const fs::path& dist) {
  fs::create_directories(config_ / "lanternhub");
  // Settings already in this home are kept when the host is started on it again.
  if (!fs::exists(config_ / "lanternhub" / "settings.json")) {
    webframe::testing::write_file(config_ / "lanternhub" / "settings.json",
                                  R"({"network":"regtest"})");
  }
  auto host = AutomatedProgram::start({dist / "lanternhub", {}, environment()});
  ASSERT_TRUE(host) << host.error();
  host_ = std::move(*host);
  ASSERT_TRUE(host_->client().wait_loaded()) << host_->stderr_text();
  page_.emplace(host_->client());
}

void HostSession::unlock(const std::string& password) {
  ASSERT_TRUE(page_->wait_text("Welcome back")) << page_->text() << host_->stderr_text();
  ASSERT_TRUE(page_->fill("Enter your password", password));
  ASSERT_TRUE(page_->click("Unlock & Connect"));
  ASSERT_TRUE(page_->wait_main_view(5)) << page_->text() << host_->stderr_text();
}

void HostSession::onboard(const std::string& name, const std::string& password) {
  ASSERT_TRUE(page_->wait_text("Welcome to Korvalent")) << page_->text() << host_->stderr_text();
  ASSERT_TRUE(page_->fill("How others will see you", name));
  ASSERT_TRUE(page_->fill("Protects your identity", password));
  ASSERT_TRUE(page_->fill("Re-enter password", password));
  ASSERT_TRUE(page_->click("Create Identity & Join"));
  ASSERT_TRUE(page_->wait_main_view(5)) << page_->text() << host_->stderr_text();
}

void HostSession::open_link(const fs::path& dist, const std::string& link) {
  start_again(dist, {link});
}

// Passes only if the second process ends with code 0 within 30 seconds, leaving the first host
// running.
void HostSession::start_again(const fs::path& dist, const std::vector<std::string>& args) {
  webframe::SpawnOptions options;
  options.program = dist / "lanternhub";
  options.args = args;
  options.extra_env = environment();
  // The second start's own windows, were it to open any, take no socket.
  options.extra_env.erase("WEBFRAME_AUTOMATION_CHILD_SOCKET");
  auto second = webframe::ChildProcess::spawn(options);
  ASSERT_TRUE(second) << second.error();
  auto code = second->wait_for(30s);
  ASSERT_TRUE(code) << code.error();
  // An error above means the wait itself failed; an empty value here means the process was still
  // running at the deadline.
  ASSERT_TRUE(code->has_value()) << "the second start did not end: it opened a host of its own";
  EXPECT_EQ(**code, 0);
}

// The text search can also match a process that merely quotes these arguments, so the program's
// file name is checked too. Empty arguments mean the process has gone meanwhile.
std::vector<pid_t> HostSession::app_pids(const std::string& app) {
  std::vector<pid_t> found;
  for (pid_t pid :
       processes_mentioning("--app-id " + app + " --data-dir " + network_dir_.string())) {
    auto args = command_line(pid);
    if (!args.empty() && fs::path(args[0]).filename() == "framelet-" + app) found.push_back(pid);
  }
  return found;
}

// The inode in before must be read before the app is asked to open. Connecting without waiting for
// it to change could reach the window of an app opened earlier.
void HostSession::connect_started(const std::string& app, ino_t before, StartedApp& out) {
  std::vector<pid_t> pids;
  ASSERT_TRUE(eventually([&] { return !(pids = app_pids(app)).empty(); }, 60s))
      << app << " was not started\n"
      << page_->text() << host_->stderr_text();
  out.pid = pids[0];
  // A new window takes the children's socket.
  ASSERT_TRUE(eventually(
      [&] { return inode_of(child_socket_) != 0 && inode_of(child_socket_) != before; }, 60s))
      << app << "'s window did not open on " << child_socket_ << "\n"
      << host_->stderr_text();
  auto connected = AutomationClient::connect(child_socket_, 30s);
  ASSERT_TRUE(connected) << connected.error();
  out.client.emplace(std::move(*connected));
  ASSERT_TRUE(out.client->wait_loaded("main", 60s));
}

ino_t HostSession::window_socket() const {
  return inode_of(child_socket_);
}

// Reading the inode after the click could already yield the new socket, and the wait for a change
// would then time out.
void HostSession::from_tile(const std::string& app, const std::string& label, StartedApp& out) {
  const ino_t before = inode_of(child_socket_);
  ASSERT_TRUE(page_->wait_for("const t = all('.app-tile').find((t) => norm(t.innerText).endsWith(" +
                              Json(label).dump() +
                              ")); if (!t || t.disabled) return false; t.click(); return true;"))
      << page_->text();
  connect_started(app, before, out);
}

webframe::Result<lanternhub::testing::NodeAccess> HostSession::node() const {
  return lanternhub::testing::node_access(network_dir_);
}

// Apps are closed before the host, and those that never got a client are skipped.
void HostSession::quit(std::vector<StartedApp*> apps) {
  for (StartedApp* app : apps) {
    if (!app->client) continue;
    (void)app->client->quit();
    // An empty command line means the process has ended; after 10 seconds end_process is called
    // either way.
    eventually([&] { return command_line(app->pid).empty(); }, 10s);
    end_process(app->pid);
  }
  if (!host_) return;
  auto code = host_->quit(30s);
  EXPECT_TRUE(code) << code.error();
}

}  // namespace e2e
