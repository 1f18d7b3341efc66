#include "shell_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "webframe/testing/files.h"
#include "webframe/testing/temp_dir.h"
#include "webframe/text.h"

namespace framelet {
namespace {

namespace fs = std::filesystem;
using webframe::testing::read_file;
using webframe::testing::TempDir;
using webframe::testing::write_file;

// Forms the expected header with the same encoder as the code under test; the literal at the end
// of the first test ties that encoder to a known result.
std::string basic(const std::string& cookie) {
  return "Basic " + webframe::base64_encode("__cookie__:" + cookie);
}

TEST(GetRpcConfig, TrimsBothFilesAndFormsTheCredential) {
  struct Case {
    const char* addr;
    const char* cookie;
    const char* endpoint;
    const char* cookie_used;
  } cases[] = {
      {"127.0.0.1:18332", "secret", "http://127.0.0.1:18332", "secret"},
      {"  127.0.0.1:9 \r\n", "\tsecret\n", "http://127.0.0.1:9", "secret"},
      // U+3000 and U+00A0 are white space too.
      {"\xe3\x80\x80"
       "h:1\xc2\xa0",
       "c", "http://h:1", "c"},
      {"", "", "http://", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / ".rpc_addr", c.addr);
    write_file(dir / ".cookie", c.cookie);
    // The app id plays no part in this result.
    auto config = get_rpc_config(AppState(dir.path(), "forum"));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->dump(), webframe::OrderedJson({{"endpoint", c.endpoint},
                                                     {"auth", basic(c.cookie_used)},
                                                     {"nodeAddress", ""},
                                                     {"nodeDisplayName", ""}})
                                  .dump())
        << c.addr;
  }
  // An empty cookie still leaves the user name and the colon to encode.
  EXPECT_EQ(basic(""), "Basic X19jb29raWVfXzo=");
}

// The address is read first, so it is the one named when both files are absent.
TEST(GetRpcConfig, NamesTheFirstMissingFile) {
  TempDir dir;
  const AppState state(dir.path(), "forum");
  auto none = get_rpc_config(state);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "node not running: .rpc_addr missing");

  write_file(dir / ".rpc_addr", "127.0.0.1:1");
  auto no_cookie = get_rpc_config(state);
  ASSERT_FALSE(no_cookie);
  EXPECT_EQ(no_cookie.error(), "node not running: .cookie missing");

  // Unreadable text counts as missing.
  write_file(dir / ".cookie", "\xff\xfe");
  // 0xff and 0xfe occur nowhere in valid UTF-8.
  EXPECT_EQ(get_rpc_config(state).error(), "node not running: .cookie missing");
  write_file(dir / ".rpc_addr", "\xc3");
  // Both files are unreadable now, and again the address is named. 0xc3 starts a two-byte
  // character whose second byte is absent.
  EXPECT_EQ(get_rpc_config(state).error(), "node not running: .rpc_addr missing");
}

TEST(RequestNavigate, WritesExactlyTheLatestRequest) {
  TempDir dir;
  const AppState state(dir.path(), "feed");
  ASSERT_TRUE(request_navigate(state, "forum", "/s/one"));
  // Mixes characters that JSON must escape (quote, backslash, newline) with é, which stays as its
  // two raw bytes.
  ASSERT_TRUE(request_navigate(state, "wiki", "/p/\"q\"\\b/\xc3\xa9\n"));
  // Only the second request is left, since each call replaces the file.
  EXPECT_EQ(read_file(dir / ".nav_request"),
            "{\"app\":\"wiki\",\"path\":\"/p/\\\"q\\\"\\\\b/\xc3\xa9\\n\"}");
  // Written whole through a temporary file: nothing else is left behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(RequestNavigate, AMissingFolderIsTheSystemsError) {
  TempDir dir;
  // The data folder itself is absent; the call must report that and not create it.
  auto r = request_navigate(AppState(dir / "absent", "feed"), "forum", "/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST(PollRoute, ClaimsTrimsAndDeletesTheRouteFile) {
  TempDir dir;
  const AppState state(dir.path(), "forum");
  // No route file yet: an ordinary poll finds nothing.
  EXPECT_EQ(poll_route(state), std::nullopt);

  write_file(dir / ".route_forum", "  /s/sp1abc/t/42\n");
  // Another app's route in the same folder must survive this app's polls.
  write_file(dir / ".route_wiki", "/other");
  EXPECT_EQ(poll_route(state), "/s/sp1abc/t/42");
  EXPECT_FALSE(fs::exists(dir / ".route_forum"));
  // The first poll took the file, so a route is delivered once.
  EXPECT_EQ(poll_route(state), std::nullopt);
  EXPECT_TRUE(fs::exists(dir / ".route_wiki"));

  write_file(dir / ".route_forum", " \n\t");
  EXPECT_EQ(poll_route(state), std::nullopt);
  // White space alone gives no route, yet the file is used up.
  EXPECT_FALSE(fs::exists(dir / ".route_forum"));

  // Not UTF-8: left in place, and nothing on every poll.
  write_file(dir / ".route_forum", "/a\xff");
  EXPECT_EQ(poll_route(state), std::nullopt);
  // Polled twice to show that the first try neither removed nor changed the file.
  EXPECT_EQ(poll_route(state), std::nullopt);
  EXPECT_EQ(read_file(dir / ".route_forum"), "/a\xff");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  // The unreadable .route_forum and the untouched .route_wiki; a claim file left over would make
  // three.
  EXPECT_EQ(files, 2);

  EXPECT_EQ(poll_route(AppState(dir.path(), "")), std::nullopt);
}

// A host started after this shell finds it by its lock and asks it forward
// with a file that the shell's route poll takes.
TEST(AppLock, HeldForTheAppAndFolderWithRaiseRequestsTakenOnce) {
  TempDir dir;
  {
    // Must be a named object: a temporary would let go of the lock at the end of the statement,
    // and the probe would not find it busy.
    const webframe::FileLock lock = hold_app_lock(dir.path(), "forum");
    EXPECT_TRUE(lock.held());
    auto probe = webframe::FileLock::try_acquire(app_lock_file(dir.path(), "forum"),
                                                 webframe::FileLock::Open::kExisting);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->state(), webframe::FileLock::State::kBusy);
    // A second shell of the app on the folder holds nothing.
    EXPECT_FALSE(hold_app_lock(dir.path(), "forum").held());
    // Each app id has its own lock file, so apps on the same folder don't block each other.
    EXPECT_TRUE(hold_app_lock(dir.path(), "wiki").held());
  }
  // The block above has ended and released the lock, so it can be taken again.
  EXPECT_TRUE(hold_app_lock(dir.path(), "forum").held());
  // Without an app id there is no lock to take.
  EXPECT_FALSE(hold_app_lock(dir.path(), "").held());

  const AppState state(dir.path(), "forum");
  EXPECT_FALSE(take_raise_request(state));
  // Only the presence of the file matters, so its text is arbitrary.
  write_file(raise_request_file(dir.path(), "forum"), "raise\n");
  EXPECT_TRUE(take_raise_request(state));
  // The take before this one deleted the file.
  EXPECT_FALSE(take_raise_request(state));
}

// A window that records what was done to it.
class RecordingWindow : public webframe::Window {
 public:
  // Names of the calls in the order they came in.
  std::vector<std::string> calls;
  // The queries give fixed answers and are not recorded; they are here to make the class complete.
  std::string label() const override { return "main"; }
  bool has_webview() const override { return true; }
  webframe::Result<double> scale_factor() const override { return 1.0; }
  webframe::Result<webframe::PhysicalPosition> outer_position() const override {
    return webframe::PhysicalPosition{};
  }
  webframe::Result<webframe::PhysicalSize> outer_size() const override {
    return webframe::PhysicalSize{};
  }
  webframe::Result<webframe::PhysicalSize> inner_size() const override {
    return webframe::PhysicalSize{};
  }
  webframe::Result<std::optional<webframe::Monitor>> current_monitor() const override {
    return std::optional<webframe::Monitor>();
  }
  webframe::Result<std::vector<webframe::Monitor>> available_monitors() const override {
    return std::vector<webframe::Monitor>();
  }
  // The calls that change the window are all recorded, so an unexpected one would show in the
  // compared list.
  webframe::Result<void> set_size(webframe::LogicalSize) override { return fail("set_size"); }
  webframe::Result<void> set_position(webframe::LogicalPosition) override {
    return fail("set_position");
  }
  webframe::Result<void> center() override { return fail("center"); }
  webframe::Result<void> unminimize() override { return fail("unminimize"); }
  webframe::Result<void> show() override { return fail("show"); }
  webframe::Result<void> set_focus() override { return fail("set_focus"); }

 private:
  // Records the call and then refuses it, so a caller that stopped at the first error would leave
  // a shorter list.
  webframe::Result<void> fail(const char* what) {
    calls.push_back(what);
    return webframe::make_error("refused");
  }
};

TEST(FocusSelf, RestoresShowsAndFocusesInThatOrderWhateverFails) {
  RecordingWindow window;
  focus_self(window);
  // All three names appear although each call failed.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

TEST(OpenExternalUrl, HandsOnOnlyHttpAndHttpsUrls) {
  std::vector<std::string> opened;
  // Stands in for the desktop's handler and keeps what reaches it.
  auto open = [&](const std::string& url) -> webframe::Result<void> {
    opened.push_back(url);
    return webframe::ok();
  };
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://example.org/a?b=c#d", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"javascript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"file:///etc/passwd", false},
      {"mailto:someone@example.org", false},
      {"korvalent://open", false},
      {"https://", false},
      {"https:///path", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--new-window", false},
      {" https://example.org", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = open_external_url(c.url, open);
    EXPECT_EQ(r.ok(), c.opens) << c.url;
  }
  // Accepted URLs arrive unchanged, upper case included, and no refused one reached the opener.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a?b=c#d",
                                              "http://127.0.0.1:8080/", "HTTPS://EXAMPLE.ORG"}));
  // A good URL with a failing opener: the error must be the opener's, not the refusal text.
  auto failing =
      open_external_url("https://example.org", [](const std::string&) -> webframe::Result<void> {
        return webframe::make_error("no handler");
      });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error(), "no handler");
}

}  // namespace
}  // namespace framelet
