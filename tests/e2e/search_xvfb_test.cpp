// The search client started from the real lanternhub's app grid under Xvfb
// (on regtest): the query and highlighting tables run in the web view, a
// search typed into framelet-search shows suggestions and public results
// only (a wiki page's match stays out), a thread result opens the forum app
// on that thread, and a reply's "View in thread" opens its thread in the
// running forum. Screenshots go to forum-shots/<test>/.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "forum_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lanternhub::testing::DesktopPage;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::AutomationClient;
using webframe::testing::eventually;
using webframe::testing::read_file;
using webframe::testing::write_file;

constexpr const char* kPassword = "search test password";

// The installed layout: the host finds its node and its apps beside its
// own executable.
fs::path host_dist(const fs::path& root) {
  const fs::path dist = root / "dist";
  const fs::path installed = E2E_DIST_DIR;
  fs::create_directories(dist / "binaries");
  fs::create_directories(dist / "apps");
  fs::copy_file(E2E_HOST, dist / "lanternhub");
  fs::create_symlink(fs::absolute(qn_program(E2E_QN)), dist / "binaries" / "qn");
  for (const char* app : {"chat", "feed", "forum", "search", "wiki"}) {
    fs::create_directory_symlink(installed / "apps" / app, dist / "apps" / app);
  }
  return dist;
}

ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Types `text` into the search field as React sees typing.
std::string type_query(const std::string& text) {
  return "const i = d.getElementById('search-input'); if (!i) return false; i.focus(); "
         "Object.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, 'value').set.call(i, " +
         Json(text).dump() + "); i.dispatchEvent(new w.Event('input', {bubbles: true})); return true;";
}

// The result cards: kind, title (or snippet) and link of each.
constexpr const char* kCards = R"(
  const list = d.querySelector('.search-list');
  if (!list) return null;
  return [...list.querySelectorAll('article')].map((a) => [
    a.querySelector('.search-kind').textContent,
    (a.querySelector('.search-card-title') || a.querySelector('.search-snippet')).textContent,
    [...a.querySelectorAll('a')].map((l) => l.getAttribute('href'))]);)";

// What the search frame shows: its route, heading and visible text.
constexpr const char* kSearchView = R"(
  return {path: w.location.pathname + w.location.search,
          heading: d.querySelector('main h1') ? d.querySelector('main h1').textContent : null,
          text: d.body.innerText.slice(0, 600)};)";

void resize(int pid, int width, int height) {
  const std::string cmd = "xdotool search --onlyvisible --pid " + std::to_string(pid) +
                          " | head -n1 | xargs -r -I{} xdotool windowsize {} " +
                          std::to_string(width) + " " + std::to_string(height);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class HostSearchXvfb : public ForumXvfb {
 protected:
  void SetUp() override {
    ForumXvfb::SetUp();
    qn_ = qn_program(E2E_QN);
    config_ = root_ / "host-config";
    network_dir_ = config_ / "korvalent-regtest";
    child_socket_ = root_ / "child.sock";
  }

  std::map<std::string, std::string> seed(const std::string& fixture) {
    const fs::path file = root_ / "fixture.json";
    write_file(file, fixture);
    fs::create_directories(network_dir_);
    auto node = Node::start(
        qn_, {"--store", (network_dir_ / "qn.sqlite").string(), "--seed-fixture", file.string()});
    EXPECT_TRUE(node) << node.error();
    if (!node) return {};
    return (*node)->fixture_refs();
  }

  // The host unlocked on its grid, the Search tile clicked, the search
  // client's window connected.
  void launch() {
    const fs::path dist = host_dist(root_.path());
    ASSERT_TRUE(
        lanternhub::testing::create_identity(qn_, "--regtest", config_ / "korvalent", kPassword));
    fs::create_directories(config_ / "lanternhub");
    write_file(config_ / "lanternhub" / "settings.json", R"({"network":"regtest"})");
    auto host =
        AutomatedProgram::start({dist / "lanternhub",
                                 {},
                                 {{"XDG_CONFIG_HOME", config_.string()},
                                  {"XDG_DATA_HOME", (root_ / "data").string()},
                                  {"DBUS_SESSION_BUS_ADDRESS", ""},
                                  {"WEBFRAME_AUTOMATION_CHILD_SOCKET", child_socket_.string()},
                                  {"GDK_BACKEND", "x11"}}});
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
    ASSERT_TRUE(host_->client().wait_loaded()) << host_->stderr_text();
    host_pid_ = host_->process().pid();
    grid_.emplace(host_->client());
    DesktopPage& grid = *grid_;
    ASSERT_TRUE(grid.wait_text("Welcome back")) << grid.text() << host_->stderr_text();
    ASSERT_TRUE(grid.fill("Enter your password", kPassword));
    ASSERT_TRUE(grid.click("Unlock & Connect"));
    ASSERT_TRUE(grid.wait_main_view(5)) << grid.text() << host_->stderr_text();
    shot("01-host-grid", host_pid_);

    ASSERT_TRUE(grid.wait_for(
        "const t = all('.app-tile').find((t) => norm(t.innerText).endsWith('Search')); "
        "if (!t || t.disabled) return false; t.click(); return true;"));
    search_pid_ = wait_app("search");
    ASSERT_NE(search_pid_, 0) << grid.text() << host_->stderr_text();
    ASSERT_TRUE(eventually([&] { return fs::exists(child_socket_); }, 60s));
    search_socket_ = inode_of(child_socket_);
    auto connected = AutomationClient::connect(child_socket_, 30s);
    ASSERT_TRUE(connected) << connected.error();
    search_.emplace(std::move(*connected));
    ASSERT_TRUE(search_->wait_loaded("main", 60s));
  }

  // The pid of the app the host started on the network's folder, or 0.
  int wait_app(const std::string& app) {
    const std::string launch = "--app-id " + app + " --data-dir " + network_dir_.string();
    int found = 0;
    eventually(
        [&] {
          for (pid_t pid : processes_mentioning(launch)) {
            auto args = command_line(pid);
            if (!args.empty() && fs::path(args[0]).filename() == "framelet-" + app) found = pid;
          }
          return found != 0;
        },
        60s);
    return found;
  }

  Json search_view() { return frame_eval(*search_, kSearchView); }

  fs::path qn_, config_, network_dir_, child_socket_;
  std::unique_ptr<AutomatedProgram> host_;
  std::optional<DesktopPage> grid_;
  std::optional<AutomationClient> search_;
  ino_t search_socket_ = 0;
  int host_pid_ = 0, search_pid_ = 0;
};

TEST_F(HostSearchXvfb, ASearchFromTheGridOpensThreadAndReplyResultsInTheForum) {
  Json posts = Json::array();
  posts.push_back({{"ref", "blight"},
                   {"space", "Gardening"},
                   {"title", "Tomato blight help"},
                   {"body", "My tomato leaves have brown spots. What helps?"}});
  posts.push_back({{"ref", "water"},
                   {"space", "Gardening"},
                   {"title", "Watering schedule"},
                   {"body", "How often in July?"}});
  posts.push_back({{"ref", "wiki"},
                   {"space", "@wiki:Tomato Notes"},
                   {"title", "Tomato wiki page"},
                   {"body", "tomato varieties"}});
  for (int i = 0; i < 22; ++i) {
    posts.push_back({{"space", "Gardening"},
                     {"title", "Tomato diary day " + std::to_string(i + 1)},
                     {"body", "The tomato plants grew a little."}});
  }
  const Json fixture = {
      {"spaces", {{{"name", "Gardening"}}, {{"name", "@wiki:Tomato Notes"}}}},
      {"posts", posts},
      {"replies",
       {{{"ref", "mulch"}, {"parent", "water"}, {"body", "Mulch keeps tomato roots cool."}}}},
  };
  const auto refs = seed(fixture.dump());
  ASSERT_TRUE(refs.contains("blight") && refs.contains("water") && refs.contains("mulch"))
      << Json(refs);
  launch();
  if (HasFatalFailure()) return;
  AutomationClient& s = *search_;

  // The query and highlighting tables, bundled alone, in this web view.
  const std::string tables = read_file(SEARCH_TABLES_JS);
  ASSERT_FALSE(tables.empty());
  auto checked = s.eval(tables + "\nreturn searchTables.runSearchTables();");
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ((*checked)["failures"], Json::array()) << *checked;
  EXPECT_GE((*checked)["ran"].get<int>(), 60) << *checked;

  // Home, then suggestions while typing.
  Json v;
  ASSERT_TRUE(eventually([&] {
    v = search_view();
    return v.is_object() && v["heading"] == "Search" &&
           v["text"].get<std::string>().find("Discover content") != std::string::npos;
  }, 60s)) << v << host_->stderr_text();
  shot("02-search-home", search_pid_);
  ASSERT_TRUE(frame_true(s, type_query("toma")));
  ASSERT_TRUE(frame_true(s,
                         "const l = d.getElementById('search-suggestions-listbox'); "
                         "return !!l && l.querySelectorAll('[role=option]').length > 0;"))
      << search_view();
  shot("03-suggestions", search_pid_);

  // The search: public results only, marked, with the pager.
  ASSERT_TRUE(frame_true(s, type_query("tomato")));
  ASSERT_TRUE(frame_true(s, "d.getElementById('search-input').form.requestSubmit(); return true;"));
  Json cards;
  ASSERT_TRUE(eventually([&] {
    cards = frame_eval(s, kCards);
    // The first page of 20, less the wiki's matches the client keeps out.
    return cards.is_array() && cards.size() >= 15 &&
           frame_eval(s, "return !!d.querySelector('.search-count');") == true;
  }, 60s)) << cards << search_view();
  v = search_view();
  EXPECT_EQ(v["path"], "/client/search?q=tomato") << v;
  for (const auto& card : cards) EXPECT_NE(card[1], "Tomato wiki page") << cards;
  EXPECT_TRUE(frame_true(s,
                         "return [...d.querySelectorAll('.search-list mark')].length > 0 && "
                         "[...d.querySelectorAll('.search-list mark')].every((m) => "
                         "m.textContent.toLowerCase() === 'tomato');"));
  EXPECT_TRUE(frame_true(s,
                         "return /^About \\d+ results/.test(d.querySelector('.search-count').textContent) "
                         "&& [...d.querySelectorAll('.search-pagination button')].some((b) => "
                         "b.textContent === 'Next');"))
      << search_view();
  shot("04-results", search_pid_);
  resize(search_pid_, 1280, 800);
  ASSERT_TRUE(frame_true(s, "return w.innerWidth > 1100;"));
  shot("05-results-1280x800", search_pid_);
  resize(search_pid_, 1000, 680);

  // The thread result opens the forum app on its thread.
  ASSERT_TRUE(frame_true(s, type_query("blight")));
  ASSERT_TRUE(frame_true(s, "d.getElementById('search-input').form.requestSubmit(); return true;"));
  ASSERT_TRUE(eventually([&] {
    cards = frame_eval(s, kCards);
    return cards.is_array() && cards.size() == 1 && cards[0][1] == "Tomato blight help";
  }, 60s)) << cards << search_view();
  std::string space;
  for (const auto& card : cards) {
    if (card[1] == "Tomato blight help") {
      const std::string href = card[2][0];
      const std::string marker = "?space=";
      space = href.substr(href.find(marker) + marker.size());
    }
  }
  ASSERT_TRUE(space.starts_with("sp1")) << cards;
  ASSERT_TRUE(frame_true(s,
                         "const a = [...d.querySelectorAll('.search-card-title a')].find((a) => "
                         "a.textContent === 'Tomato blight help'); if (!a) return false; a.click(); "
                         "return true;"));
  const int forum_pid = wait_app("forum");
  ASSERT_NE(forum_pid, 0) << host_->stderr_text();
  ASSERT_TRUE(eventually(
      [&] { return inode_of(child_socket_) != 0 && inode_of(child_socket_) != search_socket_; },
      60s));
  auto forum = AutomationClient::connect(child_socket_, 30s);
  ASSERT_TRUE(forum) << forum.error();
  ASSERT_TRUE(forum->wait_loaded("main", 60s));
  const std::string blight_path = "/client/spaces/" + space + "/thread/" + refs.at("blight");
  ASSERT_TRUE(wait_view(
      *forum,
      [&](const Json& j) {
        return j["path"] == blight_path && j["heading"].is_string() &&
               j["heading"].get<std::string>().find("Tomato blight help") != std::string::npos;
      },
      v))
      << v << host_->stderr_text();
  ASSERT_TRUE(frame_true(*forum, "return d.body.innerText.includes('brown spots');"));
  shot("06-forum-thread", forum_pid);
  // The search client stepped back to its results.
  ASSERT_TRUE(eventually([&] {
    v = search_view();
    return v.is_object() && v["path"] == "/client/search?q=blight";
  }, 60s)) << v;

  // A reply's "View in thread" opens its thread in the running forum.
  ASSERT_TRUE(frame_true(s, type_query("mulch")));
  ASSERT_TRUE(frame_true(s, "d.getElementById('search-input').form.requestSubmit(); return true;"));
  ASSERT_TRUE(eventually([&] {
    cards = frame_eval(s, kCards);
    return cards.is_array() && cards.size() == 1 && cards[0][0] == "REPLY";
  }, 60s)) << cards << search_view();
  // The forum's window is in front: bring the search's back for its picture.
  ASSERT_TRUE(s.eval("await window.__WEBFRAME__.invoke('focus_self', {}); return true;"));
  shot("07-reply-result", search_pid_);
  ASSERT_TRUE(frame_true(s,
                         "const a = [...d.querySelectorAll('.search-list article')].find((c) => "
                         "c.querySelector('.search-kind').textContent === 'REPLY'); "
                         "const l = a && a.querySelector('a.search-view-thread'); if (!l) return false; "
                         "l.scrollIntoView(); l.click(); return true;"))
      << frame_eval(s, kCards);
  const std::string water_path = "/client/spaces/" + space + "/thread/" + refs.at("water");
  ASSERT_TRUE(wait_view(
      *forum,
      [&](const Json& j) {
        return j["path"] == water_path && j["heading"].is_string() &&
               j["heading"].get<std::string>().find("Watering schedule") != std::string::npos;
      },
      v))
      << v << host_->stderr_text();
  ASSERT_TRUE(frame_true(*forum, "return d.body.innerText.includes('Mulch keeps tomato roots cool.');"));
  shot("08-forum-reply-thread", forum_pid);
  EXPECT_EQ(wait_app("forum"), forum_pid);

  (void)forum->quit();
  eventually([&] { return command_line(forum_pid).empty(); }, 10s);
  (void)s.quit();
  eventually([&] { return command_line(search_pid_).empty(); }, 10s);
  auto code = host_->quit(30s);
  EXPECT_TRUE(code) << code.error();
}

}  // namespace
}  // namespace e2e
