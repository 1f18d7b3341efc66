// The desktop UI of the real lanternhub under Xvfb, with the real stand-in
// node and the real shell builds: a first start through onboarding to a
// launched app and a restart that unlocks, a wrong password, and an invite
// link redeemed against an offer made on the node. The page is driven as a
// user would drive it, by its texts; every stage leaves a screenshot in
// desktop-ui-shots/<test>/.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "desktop_ui_driver.h"
#include "test_support.h"
#include "webframe/testing/automation.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::DesktopPage;
using webframe::Json;
using webframe::testing::AutomatedProgram;

constexpr const char* kPassword = "correct horse battery";

const fs::path kDist = LANTERNHUB_DIST_DIR;

// The address as the status bar shows it.
std::string short_address(const std::string& a) {
  return a.size() <= 16 ? a : a.substr(0, 8) + "..." + a.substr(a.size() - 6);
}

// The sponsor as the redemption screen shows it.
std::string short_sponsor(const std::string& s) {
  return s.size() <= 14 ? s : s.substr(0, 8) + "\u2026" + s.substr(s.size() - 6);
}

// The inode of a socket file, 0 while there is none.
ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class DesktopUi : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "these tests need an X display (scripts/run-tests)";
    shots_ = fs::path(DESKTOP_UI_SHOTS) /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::error_code ec;
    fs::remove_all(shots_, ec);
    fs::create_directories(shots_);
  }

  void TearDown() override {
    page_.reset();
    if (program_) (void)program_->quit(30s);
    program_.reset();
    // The apps the host launched outlive it; so would a node, were the host to fail.
    testing::end_processes_mentioning(dir_.path().string());
  }

  fs::path config() const { return dir_ / "config"; }
  // The base data folder the host hands to qn, and its testnet folder.
  fs::path base() const { return config() / "korvalent"; }
  fs::path network_dir() const { return config() / "korvalent-testnet"; }
  // The automation socket the test names for the apps the host launches.
  fs::path child_socket() const { return dir_ / "child.sock"; }
  std::string desktop_log() const { return testing::read_file(network_dir() / "desktop-app.log"); }

  void start(std::vector<std::string> args = {}, const fs::path& host = LANTERNHUB_PROGRAM) {
    auto program =
        AutomatedProgram::start({host,
                                 std::move(args),
                                 {{"XDG_CONFIG_HOME", config().string()},
                                  {"XDG_DATA_HOME", (dir_ / "data").string()},
                                  {"DBUS_SESSION_BUS_ADDRESS", ""},
                                  {"WEBFRAME_AUTOMATION_CHILD_SOCKET", child_socket().string()},
                                  {"GDK_BACKEND", "x11"}}});
    ASSERT_TRUE(program) << program.error();
    program_ = std::move(*program);
    auto loaded = program_->client().wait_loaded();
    ASSERT_TRUE(loaded) << loaded.error() << program_->stderr_text();
    page_.emplace(program_->client());
  }

  // The host's node: the one process started with the base data folder.
  std::vector<int> host_nodes() const {
    return testing::processes_mentioning(base().string() + " --listen");
  }

  // Quits the host; its node goes with it.
  void quit() {
    page_.reset();
    auto code = program_->quit(30s);
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 0) << program_->stderr_text();
    program_.reset();
    EXPECT_TRUE(testing::eventually([&] { return host_nodes().empty(); }));
  }

  DesktopPage& page() { return *page_; }
  Json inner_size() {
    auto r = page().run("return [innerWidth, innerHeight];");
    return r ? *r : Json();
  }

  // A host command's result, read from the page's bridge.
  Json command(const std::string& name) {
    auto r = page().run("return await window.__WEBFRAME__.invoke(" + Json(name).dump() + ", {});");
    EXPECT_TRUE(r) << name << ": " << r.error();
    return r ? *r : Json();
  }

  // The host's window by default. A capture of it counts once the window
  // has the page's size (after a fit) and, when a landmark is given (an
  // expression for an element of the stage), shows that element's
  // background where the page has laid it out: a frame from an earlier
  // stage does not. A shot that is not `required` (of a passing stage) is
  // dropped when it cannot be taken in time.
  void shot(const std::string& stage, const std::string& landmark = "", int pid = 0,
            bool animated = false, bool required = true) {
    testing::CaptureWait wait;
    wait.still = !animated;
    if (pid == 0) {
      pid = program_->process().pid();
      wait.accept = [this, landmark](const fs::path& file, long width, long height) {
        page().settle();
        if (inner_size() != Json::array({width, height})) return false;
        return landmark.empty() || shows_landmark(file, landmark);
      };
    }
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", ++shots_taken_);
    const fs::path file = shots_ / (name + stage + ".png");
    // A launched app's window paints after its client has loaded, which
    // takes longer on a loaded machine.
    if (pid != program_->process().pid()) wait.timeout = 90s;
    if (!required) wait.timeout = 5s;
    auto r = testing::capture_window(pid, file, wait);
    if (!required && !r) {
      std::error_code ec;
      fs::remove(file, ec);
      return;
    }
    EXPECT_TRUE(r) << stage << ": " << r.error();
    EXPECT_EQ(testing::read_file(file).substr(1, 3), "PNG") << file;
  }

  // Whether the capture shows the landmark's own background just inside its
  // left edge and its surroundings' background just outside it (where
  // that is on the page), the two being different colours.
  bool shows_landmark(const fs::path& file, const std::string& landmark) {
    auto where = page().run("const e = " + landmark + R"(;
      if (!e) return null;
      const background = (from) => {
        for (let n = from; n; n = n.parentElement) {
          const m = getComputedStyle(n).backgroundColor.match(/[\d.]+/g);
          if (m && (m.length < 4 || Number(m[3]) === 1)) return m.slice(0, 3).map(Number);
        }
        return [0, 0, 0];
      };
      const r = e.getBoundingClientRect();
      const y = Math.round(r.top + r.height / 2);
      return {inside: [Math.round(r.left + 4), y, background(e)],
              outside: r.left >= 8 ? [Math.round(r.left - 6), y, background(e.parentElement)] : null};)");
    if (!where || !where->is_object()) return false;
    auto matches = [&](const Json& point) {
      auto pixel = testing::pixel_at(file, point[0].get<long>(), point[1].get<long>());
      if (!pixel) return false;
      for (size_t i = 0; i < 3; ++i) {
        // Solid fills come out exact; the page and panel colours differ by 11.
        if (std::abs((*pixel)[i] - point[2][i].get<int>()) > 4) return false;
      }
      return true;
    };
    const Json& inside = (*where)["inside"];
    const Json& outside = (*where)["outside"];
    if (!matches(inside)) return false;
    return outside.is_null() || (outside[2] != inside[2] && matches(outside));
  }

  // Waits for the unlock form, which shows the identity's address, and
  // submits the password.
  void unlock(const std::string& address) {
    ASSERT_TRUE(page().wait_text("Welcome back")) << page().text() << program_->stderr_text();
    EXPECT_TRUE(page().shows(address)) << page().text();
    shot("unlock", "field('Enter your password')");
    ASSERT_TRUE(page().fill("Enter your password", kPassword)) << page().text();
    ASSERT_TRUE(page().click("Unlock & Connect")) << page().text();
  }

  void expect_main_view(const std::string& address) {
    ASSERT_TRUE(page().wait_main_view(5)) << page().text() << program_->stderr_text();
    auto bar = page().run("return norm(all('.status-bar')[0].innerText);");
    ASSERT_TRUE(bar) << bar.error();
    const std::string status = bar->get<std::string>();
    EXPECT_NE(status.find(" peers"), std::string::npos) << status;
    EXPECT_NE(status.find(short_address(address)), std::string::npos) << status;
    auto tiles = page().run("return all('.app-tile').map((t) => norm(t.innerText));");
    ASSERT_TRUE(tiles) << tiles.error();
    const char* names[] = {"Chat", "Feed", "Forum", "Search", "Wiki"};
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_TRUE((*tiles)[i].get<std::string>().ends_with(names[i])) << *tiles;
    }
    // Every installed app ships its icon, which the tile shows.
    EXPECT_TRUE(page().wait_for(std::string("return ") + kTileIcons +
                                ".every((t) => t.loaded && t.letter === null);"))
        << tile_icons();
    EXPECT_EQ(host_nodes().size(), 1u);
  }

  // What each tile shows in its icon's place: a loaded image, or the letter.
  static constexpr const char* kTileIcons = R"(all('.app-tile').map((t) => {
      const img = t.querySelector('img.app-icon');
      const fallback = t.querySelector('.app-icon-fallback');
      return {name: norm(t.innerText), src: img ? img.src : null,
              loaded: !!img && img.complete && img.naturalWidth > 0,
              letter: fallback ? fallback.textContent : null};
    }))";
  Json tile_icons() {
    auto r = page().run(std::string("return ") + kTileIcons + ";");
    return r ? *r : Json(r.error());
  }

  testing::TempDir dir_;
  fs::path shots_;
  int shots_taken_ = 0;
  std::unique_ptr<AutomatedProgram> program_;
  std::optional<DesktopPage> page_;
};

TEST_F(DesktopUi, AFirstStartOnboardsLaunchesAnAppAndARestartUnlocks) {
  start();
  ASSERT_TRUE(page().wait_text("Welcome to Korvalent")) << page().text() << program_->stderr_text();
  shot("onboarding", "field('How others will see you')");
  // At the default 900 x 640 the form's button shows without scrolling.
  auto fold = page().run(
      "const b = all('button').find((b) => norm(b.innerText) === 'Create Identity & Join'); "
      "const r = b.getBoundingClientRect(); "
      "return [innerWidth, innerHeight, Math.ceil(r.bottom), "
      "document.scrollingElement.scrollTop];");
  ASSERT_TRUE(fold) << fold.error();
  EXPECT_EQ((*fold)[0], 900) << *fold;
  EXPECT_EQ((*fold)[1], 640) << *fold;
  EXPECT_LE((*fold)[2].get<int>(), 640) << "the button's bottom lies below the fold: " << *fold;
  ASSERT_TRUE(page().fill("How others will see you", "Ann"));
  ASSERT_TRUE(page().fill("Protects your identity", kPassword));
  ASSERT_TRUE(page().fill("Re-enter password", kPassword));
  ASSERT_TRUE(page().click("Create Identity & Join"));
  // The starting screen stays at least a second; its landmark is the
  // progress bar's track.
  if (page().wait_text("Starting your node...", 20s)) {
    shot("starting",
         "all('div').find((d) => { const r = d.getBoundingClientRect(); "
         "return r.width === 200 && r.height === 4; })",
         0, /*animated=*/true, /*required=*/false);
  }

  ASSERT_TRUE(page().wait_main_view(5)) << page().text() << program_->stderr_text();
  const Json identity = command("check_identity");
  ASSERT_EQ(identity["exists"], true) << identity;
  const std::string address = identity["address"].get<std::string>();
  expect_main_view(address);
  EXPECT_TRUE(fs::exists(network_dir() / "identity.enc"));
  EXPECT_NE(desktop_log().find("===== NODE READY - setting stage to ready ====="),
            std::string::npos);

  // With no saved size the window fits the grid, measured as the page lays it out.
  auto fit = page().run(R"(
    const tiles = all('.app-tile');
    const cols = Math.ceil(Math.sqrt(tiles.length));
    const w = Math.ceil(2 * 32 + cols * tiles[0].getBoundingClientRect().width + (cols - 1) * 20);
    return Math.min(Math.max(w, 420), 1600);)");
  ASSERT_TRUE(fit) << fit.error();
  EXPECT_TRUE(page().wait_for("return innerWidth === " + fit->dump() + " && innerHeight !== 640;"))
      << inner_size() << " expected width " << *fit;
  EXPECT_EQ(command("has_saved_window_size"), false);
  // The name typed at onboarding, to its owner at once; others see it once sponsored.
  EXPECT_TRUE(page().wait_text("Others see your name once your identity is sponsored."))
      << page().text();
  EXPECT_TRUE(page().wait_for("return norm(all('.own-name')[0]?.textContent) === 'Ann';"))
      << page().text();
  shot("ready", "all('.status-bar')[0]");

  // A click on the address copies it whole: pasted into a field, it is the address.
  ASSERT_TRUE(page().wait_for("const c = all('.address-chip')[0]; if (!c) return false; c.click(); return true;"));
  ASSERT_TRUE(page().wait_text("Copied")) << page().text();
  shot("address-copied", "all('.address-copied')[0]", 0, /*animated=*/false, /*required=*/false);
  ASSERT_TRUE(page().run("const t = document.createElement('textarea'); t.id = 'pasteHere'; "
                         "document.body.append(t); t.focus(); return true;"));
  auto window_id = testing::output_of(
      "xdotool", {"search", "--onlyvisible", "--pid", std::to_string(program_->process().pid())});
  ASSERT_TRUE(window_id && !window_id->empty()) << (window_id ? *window_id : window_id.error());
  const std::string id = window_id->substr(0, window_id->find('\n'));
  ASSERT_TRUE(testing::output_of("xdotool", {"windowfocus", "--sync", id}));
  ASSERT_TRUE(testing::output_of("xdotool", {"key", "--clearmodifiers", "ctrl+v"}));
  EXPECT_TRUE(page().wait_for("return document.getElementById('pasteHere')?.value === " +
                              Json(address).dump() + ";"))
      << page().text();
  ASSERT_TRUE(page().run("document.getElementById('pasteHere').remove(); return true;"));

  // A tile starts its shell build with the app id and the network's folder.
  // It never gets the host's automation socket (the test names one for it).
  const fs::path host_socket_path = program_->home() / "automation.sock";
  const ino_t host_socket = inode_of(host_socket_path);
  ASSERT_NE(host_socket, 0u);
  ASSERT_TRUE(page().wait_for(
      "const t = all('.app-tile').find((t) => norm(t.innerText).endsWith('Forum')); "
      "if (!t || t.disabled) return false; t.click(); return true;"));
  const std::string launched = (kDist / "apps/forum/framelet-forum").string() +
                               " --app-id forum --data-dir " + network_dir().string();
  std::vector<int> shells;
  ASSERT_TRUE(testing::eventually(
      [&] {
        shells = testing::processes_mentioning(launched);
        return !shells.empty();
      },
      60s))
      << page().text();
  EXPECT_EQ(shells.size(), 1u);
  const std::string environ = testing::read_file("/proc/" + std::to_string(shells[0]) + "/environ");
  EXPECT_NE(environ.find("XDG_CONFIG_HOME="), std::string::npos);
  EXPECT_EQ(environ.find(host_socket_path.string()), std::string::npos);
  ASSERT_TRUE(testing::eventually([&] { return inode_of(child_socket()) != 0; }, 60s));
  EXPECT_EQ(inode_of(host_socket_path), host_socket);
  auto shell = webframe::testing::AutomationClient::connect(child_socket(), 30s);
  ASSERT_TRUE(shell) << shell.error();
  ASSERT_TRUE(shell->wait_loaded("main", 60s));
  DesktopPage forum(*shell);
  // The shell's page holds the client in a frame; the shot waits for it.
  EXPECT_TRUE(
      forum.wait_for("const f = document.getElementById('client'); "
                     "return !!f && !!f.contentDocument && "
                     "f.contentDocument.readyState === 'complete';"));
  forum.settle();
  // The launch has ended: the grid is back to its tiles, with neither the
  // launching note nor a launch error.
  EXPECT_TRUE(
      page().wait_for("return all('.app-tile').length === 5 && "
                      "!pageText().includes('Opening\u2026') && "
                      "!pageText().includes('Failed to launch');"))
      << page().text();
  shot("forum-launched", "", shells[0]);
  testing::end_processes_mentioning(launched);

  // The password went to the node alone.
  EXPECT_EQ(desktop_log().find(kPassword), std::string::npos);
  EXPECT_EQ(testing::read_file(network_dir() / "node.log").find(kPassword), std::string::npos);
  quit();

  // The identity is there now: a restart asks for its password.
  start();
  unlock(address);
  expect_main_view(address);
  shot("ready-after-unlock", "all('.status-bar')[0]");
  quit();
}

TEST_F(DesktopUi, ADamagedIdentityFileIsNamedAndLeftBehindForANewIdentity) {
  const std::string damaged = "NOPE" + std::string(60, 'x');
  fs::create_directories(network_dir());
  testing::write_file(network_dir() / "identity.enc", damaged);
  start();
  ASSERT_TRUE(page().wait_text("Your identity can't be read")) << page().text()
                                                                << program_->stderr_text();
  EXPECT_TRUE(page().shows("Invalid identity file: bad magic")) << page().text();
  EXPECT_TRUE(page().shows((network_dir() / "identity.enc").string())) << page().text();
  EXPECT_FALSE(page().shows("Something went wrong")) << page().text();
  shot("unreadable-identity", "all('.path-panel')[0]");

  ASSERT_TRUE(page().click("Start fresh with a new identity"));
  ASSERT_TRUE(page().click("Yes, start fresh"));
  ASSERT_TRUE(page().wait_text("Welcome to Korvalent")) << page().text();
  shot("onboarding-after-the-damaged-file", "field('How others will see you')");
  // The damaged file is kept beside, under its archive name.
  EXPECT_FALSE(fs::exists(network_dir() / "identity.enc"));
  std::vector<fs::path> archives;
  for (const auto& entry : fs::directory_iterator(network_dir())) {
    if (entry.path().filename().string().starts_with("identity.enc.bak-")) archives.push_back(entry.path());
  }
  ASSERT_EQ(archives.size(), 1u);
  EXPECT_EQ(testing::read_file(archives[0]), damaged);
  quit();
}

TEST_F(DesktopUi, AWrongPasswordSaysSoAtTheUnlockFieldAndATooLongOneNeverReachesTheNode) {
  ASSERT_TRUE(testing::create_identity(kDist / "binaries/qn", "--testnet", base(), kPassword));
  start();
  ASSERT_TRUE(page().wait_text("Welcome back")) << page().text() << program_->stderr_text();
  const std::string address = command("check_identity")["address"].get<std::string>();
  ASSERT_TRUE(page().fill("Enter your password", "not the password"));
  ASSERT_TRUE(page().click("Unlock & Connect"));
  // Back at the unlock form: the plain word, the field empty and focused.
  ASSERT_TRUE(
      page().wait_for("const a = document.querySelector('[role=alert]'); "
                      "return !!a && a.textContent === 'Incorrect password. Please try again.' && "
                      "document.activeElement?.id === 'unlockPassword';"))
      << page().text();
  EXPECT_FALSE(page().shows("Something went wrong")) << page().text();
  EXPECT_EQ(page().value_of("Enter your password"), "");
  shot("wrong-password", "field('Enter your password')");
  EXPECT_TRUE(host_nodes().empty());  // the node refused the password and ended

  // A password past the limit: refused with a word, before any node is started.
  ASSERT_TRUE(page().fill("Enter your password", std::string(2000, 'p')));
  ASSERT_TRUE(page().click("Unlock & Connect"));
  ASSERT_TRUE(page().wait_text("Password is too long: use at most 1024 characters."))
      << page().text();
  EXPECT_TRUE(host_nodes().empty());
  // Nor does the host hand one to the node when asked directly.
  auto direct = page().run(
      "try { await window.__WEBFRAME__.invoke('start_node', {password: 'p'.repeat(1 << 20)}); "
      "return 'started'; } catch (e) { return String(e); }");
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_EQ(*direct, "Password is too long: use at most 1024 characters.");
  EXPECT_TRUE(host_nodes().empty());

  unlock(address);
  expect_main_view(address);
  shot("ready", "all('.status-bar')[0]");
  // Neither password reached the log.
  const std::string log = desktop_log();
  EXPECT_EQ(log.find("not the password"), std::string::npos);
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  quit();
}

// A second stand-in node stands for the sponsor's side. It runs on regtest,
// where its own identity is a sponsored root, and keeps its data in the
// store of the host's testnet folder; the stand-in has no peers, so this is
// how an offer made elsewhere reaches the node the host starts.
class SponsorNode {
 public:
  SponsorNode() = default;
  SponsorNode(const SponsorNode&) = delete;
  SponsorNode& operator=(const SponsorNode&) = delete;
  static webframe::Result<std::unique_ptr<SponsorNode>> start(const fs::path& root,
                                                              const fs::path& store) {
    auto node = std::make_unique<SponsorNode>();
    const fs::path qn = kDist / "binaries/qn";
    const fs::path base = root / "korvalent";
    node->log_ = root / "qn.log";
    if (auto r = testing::create_identity(qn, "--regtest", base, "sponsor password"); !r) {
      return webframe::make_error(r.error());
    }
    const uint16_t port = testing::free_port_pair();
    if (port == 0) return webframe::make_error("no free port pair");
    webframe::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c",         "exec \"$0\" \"$@\" >>\"$SPONSOR_LOG\" 2>&1",
                    qn.string(),  "--regtest",
                    "node",       "start",
                    "--data-dir", base.string(),
                    "--listen",   "127.0.0.1:" + std::to_string(port),
                    "--store",    store.string()};
    options.extra_env = {{"KORVALENT_PASSWORD", "sponsor password"},
                         {"SPONSOR_LOG", node->log_.string()}};
    options.parent_death_signal = true;
    auto child = webframe::ChildProcess::spawn(options);
    if (!child) return webframe::make_error(child.error());
    node->child_.emplace(std::move(*child));
    const fs::path folder = root / "korvalent-regtest";
    if (!testing::eventually([&] { return fs::exists(folder / ".cookie"); }, 60s)) {
      return webframe::make_error("the sponsor node did not start: " + node->output());
    }
    auto access = testing::node_access(folder);
    if (!access) return webframe::make_error(access.error());
    node->access_ = *access;
    return node;
  }

  ~SponsorNode() { stop(); }

  // Ends the node; its store is then complete on disk.
  void stop() {
    if (!child_ || !child_->running()) return;
    (void)child_->terminate();
    auto done = child_->wait_for(10s);
    if (!done || !done->has_value()) {
      (void)child_->kill();
      (void)child_->wait();
    }
  }

  webframe::Result<Json> call(const std::string& method, const Json& params) {
    return testing::node_call(access_, method, params);
  }
  std::string output() const { return testing::read_file(log_); }

 private:
  fs::path log_;
  testing::NodeAccess access_;
  std::optional<webframe::ChildProcess> child_;
};

// The sponsor's signed offer record: the label, the key, slots, type (0:
// open), days and the least difficulty, whether an application is needed,
// and the time; numbers big-endian.
std::string offer_record_hex(const std::string& sponsor_hex, uint8_t slots, uint32_t days,
                             uint8_t difficulty, uint64_t timestamp) {
  static const char* kDigits = "0123456789abcdef";
  std::string bytes = "korvalent-sponsor-offer:";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  hex += sponsor_hex;
  auto put = [&](uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      const unsigned b = static_cast<unsigned>((value >> (8 * i)) & 0xff);
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
  };
  put(slots, 1);
  put(0, 1);
  put(days, 4);
  put(difficulty, 1);
  put(0, 1);
  put(timestamp, 8);
  return hex;
}

TEST_F(DesktopUi, AnInviteLinkGivenAtStartIsRedeemedAfterUnlocking) {
  ASSERT_TRUE(testing::create_identity(kDist / "binaries/qn", "--testnet", base(), kPassword));

  // The sponsor makes an offer that approves its claims at once.
  std::string sponsor, offer_id;
  {
    auto node = SponsorNode::start(dir_ / "sponsor", network_dir() / "qn.sqlite");
    ASSERT_TRUE(node) << node.error();
    auto info = (*node)->call("get_identity_info", Json::object());
    ASSERT_TRUE(info) << info.error();
    sponsor = (*info)["public_key"].get<std::string>();
    const auto now = static_cast<uint64_t>(std::time(nullptr));
    auto signature =
        (*node)->call("sign_message", {{"message", offer_record_hex(sponsor, 1, 7, 8, now)}});
    ASSERT_TRUE(signature) << signature.error();
    auto offer =
        (*node)->call("create_sponsorship_offer", {{"sponsor_pubkey", sponsor},
                                                   {"slots", 1},
                                                   {"offer_type", "open"},
                                                   {"expires_days", 7},
                                                   {"min_pow_difficulty", 8},
                                                   {"application_required", false},
                                                   {"auto_approve", true},
                                                   {"signature", (*signature)["signature"]},
                                                   {"timestamp", now}});
    ASSERT_TRUE(offer) << offer.error() << (*node)->output();
    offer_id = (*offer)["offer_id"].get<std::string>();
    (*node)->stop();
  }

  start({testing::invite_link(offer_id, sponsor, "testnet")});
  ASSERT_TRUE(testing::eventually(
      [&] { return desktop_log().find("Deep-link invite absorbed") != std::string::npos; }, 30s))
      << desktop_log();
  ASSERT_TRUE(page().wait_text("Welcome back")) << page().text();
  const std::string address = command("check_identity")["address"].get<std::string>();
  unlock(address);

  ASSERT_TRUE(page().wait_text("You're in", 180s)) << page().text() << program_->stderr_text();
  EXPECT_TRUE(page().shows("Sponsored by " + short_sponsor(sponsor))) << page().text();
  shot("invite-redeemed", "button('Start exploring')");

  // The claim was accepted by the host's node: its identity is sponsored now.
  auto host_node = testing::node_access(network_dir());
  ASSERT_TRUE(host_node) << host_node.error();
  auto me = testing::node_call(*host_node, "get_identity_info", Json::object());
  ASSERT_TRUE(me) << me.error();
  auto state = testing::node_call(*host_node, "get_sponsorship_info",
                                  {{"identity_pubkey", (*me)["public_key"]}});
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ((*state)["is_sponsored"], true) << *state;
  EXPECT_EQ((*state)["sponsor_pubkey"], sponsor) << *state;
  auto offer = testing::node_call(*host_node, "get_sponsorship_offer", {{"offer_id", offer_id}});
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ((*offer)["slots_remaining"], 0) << *offer;

  ASSERT_TRUE(page().click("Start exploring"));
  expect_main_view(address);
  shot("ready", "all('.status-bar')[0]");
  quit();
}

// The host's copy beside apps of the test's making (the host finds its
// apps and its node beside its own executable): the tiles show the icons the
// apps folder serves, and the letter where an icon is no image or lies
// outside its app's folder.
TEST_F(DesktopUi, TilesShowTheirIconsAndTheLetterWhereAnIconCannotBeShown) {
  const fs::path host = dir_ / "host";
  fs::create_directories(host / "apps");
  fs::copy_file(LANTERNHUB_PROGRAM, host / "lanternhub");
  fs::permissions(host / "lanternhub", fs::perms::owner_all);
  fs::create_directory_symlink(kDist / "binaries", host / "binaries");
  auto install = [&](const std::string& id, const std::string& icon_entry) {
    fs::create_directories(host / "apps" / id);
    std::string manifest = testing::read_file(kDist / "apps" / id / "app.json");
    const std::string shipped = "\"icon.svg\"";
    manifest.replace(manifest.find(shipped), shipped.size(), Json(icon_entry).dump());
    testing::write_file(host / "apps" / id / "app.json", manifest);
  };
  install("forum", "icon.svg");
  fs::copy_file(kDist / "apps/forum/icon.svg", host / "apps/forum/icon.svg");
  install("chat", "icon.svg");
  testing::write_file(host / "apps/chat/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"");
  install("wiki", "../forum/icon.svg");

  ASSERT_TRUE(testing::create_identity(kDist / "binaries/qn", "--testnet", base(), kPassword));
  start({}, host / "lanternhub");
  const std::string address = command("check_identity")["address"].get<std::string>();
  unlock(address);
  ASSERT_TRUE(page().wait_main_view(3)) << page().text() << program_->stderr_text();
  const std::string expected = std::string("const t = ") + kTileIcons + R"(;
    return t.length === 3 &&
      t[0].name.endsWith('Chat') && !t[0].src && t[0].letter === 'C' &&
      t[1].name.endsWith('Forum') && t[1].loaded && t[1].letter === null &&
      t[1].src.startsWith('asset://localhost/') &&
      t[2].name.endsWith('Wiki') && !t[2].src && t[2].letter === 'W';)";
  EXPECT_TRUE(page().wait_for(expected)) << tile_icons();
  shot("icons-and-letters", "all('.status-bar')[0]");
  // The listed but refused icon is not served to the page either.
  auto fetched = page().run(
      "return await new Promise((done) => { const i = new Image(); "
      "i.onload = () => done('loaded'); i.onerror = () => done('refused'); "
      "i.src = 'asset://localhost/' + encodeURIComponent(" +
      Json((host / "apps/wiki/../forum/icon.svg").string()).dump() + "); });");
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(*fetched, "refused");
  quit();
}

}  // namespace
}  // namespace lanternhub
