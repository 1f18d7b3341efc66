/*
 * Runs the host's commands through the table and compares their results, error texts and side
 * effects. The first test looks at the table alone; the others use CommandsFixture, which supplies
 * a temporary folder, a fake window and a two-thread runtime. Its call method finds a command by
 * name, runs it inline or as a task according to its thread, and returns plain JSON, and error_of
 * builds on that for failures. Where key order or a changed environment matters, a test goes to
 * run_ui_command or run_runtime_command directly.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <set>

#include "identity.h"
#include "settings.h"
#include "test_support.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;
using testing::read_file;
using testing::run_task;
using testing::TempDir;
using webframe::Json;

TEST(CommandTableTest, TwentyCommandsMatchedExactly) {
  const auto table = command_table();
  ASSERT_EQ(table.size(), 20u);
  std::set<std::string_view> names;
  std::set<std::string_view> ui;
  for (const auto& c : table) {
    names.insert(c.name);
    if (c.thread == CommandThread::kUi) ui.insert(c.name);
  }
  // The set drops duplicates, so 20 names from 20 entries mean that none occurs twice.
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(ui, (std::set<std::string_view>{"list_apps", "has_saved_window_size", "fit_window_to",
                                            "open_external"}));
  // Comparing neighbours is enough to prove the whole table ascending by name length; names of
  // equal length may stand in either order.
  for (size_t i = 1; i < table.size(); ++i) {
    EXPECT_LE(table[i - 1].name.size(), table[i].name.size()) << table[i].name;
  }

  // Near misses: other case, a trailing space or line break, a mere prefix, the empty name and one
  // letter too many. A lookup by prefix or without regard to case would let one of them through.
  for (const char* miss : {"Check_identity", "check_identity ", "check_", "", "get_network\n",
                           "CHECK_IDENTITY", "take_pending_deeplinks"}) {
    EXPECT_EQ(find_command(miss), nullptr) << miss;
  }
  ASSERT_NE(find_command("take_pending_deeplink"), nullptr);
  EXPECT_EQ(find_command("take_pending_deeplink")->thread, CommandThread::kRuntime);
}

// dir is declared first because the initialiser of state builds paths from it. Members are
// destroyed in reverse, so the folder also outlives the runtime and the state.
struct CommandsFixture : ::testing::Test {
  TempDir dir;
  webframe::Runtime runtime{2};
  AppState state = AppState::create(dir / "binaries/qn", dir / "korvalent",
                                    dir / "lanternhub/settings.json", "testnet", nullptr);
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  testing::InlineUiThread ui;
  // Records what open_url was asked to open, so a test can tell a refused URL from one that was
  // passed on.
  std::vector<std::string> opened;
  // When set, the resource folder lookup fails with this text.
  std::optional<std::string> resource_error;

  // Made anew for each call, with pointers into the fixture. log_turn stays empty, so
  // write_client_log runs without waiting for another call.
  CommandEnv env() {
    CommandEnv e;
    e.state = &state;
    e.window = window;
    e.runtime = &runtime;
    e.ui = &ui;
    e.resource_dir = [this]() -> webframe::Result<fs::path> {
      if (resource_error) return webframe::make_error(*resource_error);
      return dir / "resources";
    };
    e.open_url = [this](const std::string& url) -> webframe::Result<void> {
      opened.push_back(url);
      return webframe::ok();
    };
    return e;
  }

  // The result as plain JSON, for comparisons that ignore key order.
  webframe::Result<Json> call(std::string_view name, Json args = Json::object()) {
    const CommandInfo* command = find_command(name);
    EXPECT_NE(command, nullptr) << name;
    if (command == nullptr) return webframe::make_error("no such command");
    // The UI path needs a named environment because run_ui_command takes it by reference; the
    // runtime path passes it by value into the task, and run_task brings the result back to this
    // thread.
    CommandResult r = [&] {
      if (command->thread == CommandThread::kUi) {
        CommandEnv e = env();
        return run_ui_command(*command, e, args);
      }
      return run_task(runtime, run_runtime_command(*command, env(), std::move(args)));
    }();
    if (!r) return std::move(r).take_error();
    return Json(*r);
  }

  // An unexpected success becomes a text such as "<ok: null>", which fails the comparison and
  // shows what came back.
  std::string error_of(std::string_view name, Json args = Json::object()) {
    auto r = call(name, std::move(args));
    return r.ok() ? "<ok: " + r->dump() + ">" : r.error();
  }

  // The base folder's name and the starting network joined by a dash. It keeps naming the testnet
  // folder even after a test has switched networks.
  fs::path data_dir() const { return dir / "korvalent-testnet"; }
};

TEST_F(CommandsFixture, ArgumentErrorsNameTheKeyAndTheCommand) {
  // Keys are matched exactly: app_id does not stand in for appId.
  EXPECT_EQ(error_of("launch_app", {{"app_id", "forum"}}),
            "invalid args `appId` for command `launch_app`: command launch_app missing required "
            "key appId");
  EXPECT_EQ(error_of("fit_window_to", {{"width", "800"}, {"height", 600}}),
            "invalid args `width` for command `fit_window_to`: invalid type: string \"800\", "
            "expected a number");
  // Although the height was valid, the failed width ended the call before the window or the
  // suppression flag was touched.
  EXPECT_TRUE(window->sizes_set.empty());
  EXPECT_FALSE(state.resize_save_suppressed->load());
  EXPECT_EQ(error_of("write_client_log", {{"client", "c"}, {"level", 1}, {"message", "m"}}),
            "invalid args `level` for command `write_client_log`: invalid type: integer `1`, "
            "expected a string");
  // Both arguments are bad here and the error is about the name, which is decoded first. The next
  // call supplies a name and so gets as far as the null password.
  EXPECT_EQ(error_of("create_identity", {{"password", nullptr}}),
            "invalid args `name` for command `create_identity`: command create_identity missing "
            "required key name");
  EXPECT_EQ(error_of("create_identity", {{"name", "n"}, {"password", nullptr}}),
            "invalid args `password` for command `create_identity`: invalid type: null, expected "
            "a string");
  // An array has no named members, so it is reported as a missing key and not as a wrong type.
  EXPECT_EQ(error_of("take_screenshot", Json::array()),
            "invalid args `label` for command `take_screenshot`: command take_screenshot missing "
            "required key label");
}

TEST_F(CommandsFixture, NodeCommandsDecodeTheirArgumentsAndKeepTheirKeyOrder) {
  EXPECT_EQ(error_of("start_node"),
            "invalid args `password` for command `start_node`: command start_node missing "
            "required key password");
  EXPECT_EQ(error_of("set_network", {{"network", 1}}),
            "invalid args `network` for command `set_network`: invalid type: integer `1`, "
            "expected a string");
  // Arguments that a command does not know are ignored.
  EXPECT_EQ(*call("get_network", {{"extra", 1}}), "testnet");
  // Network names are case-sensitive, and this error comes from set_network, since the argument
  // itself decodes well.
  EXPECT_EQ(error_of("set_network", {{"network", "Testnet"}}), "Invalid network: Testnet");
  EXPECT_EQ(*call("get_rpc_endpoint"), "http://127.0.0.1:19736");
  EXPECT_EQ(*call("get_log_file_path"), (data_dir() / "node.log").string());
  // Stopping while no node runs still succeeds.
  EXPECT_TRUE(call("stop_node")->is_null());

  // Bypasses call, whose conversion to plain Json would sort the keys; the order is what is
  // compared here.
  const CommandResult status =
      run_task(runtime, run_runtime_command(*find_command("get_node_status"), env(), Json()));
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->dump(),
            R"({"running":false,"rpc_port":19736,"peer_count":0,"network":"testnet"})");

  // The switch has to show in two places: in the data folder of the running state and in the
  // settings file, which is read back from disk.
  ASSERT_TRUE(call("set_network", {{"network", "regtest"}}).ok());
  EXPECT_EQ(*call("get_data_dir"), (dir / "korvalent-regtest").string());
  EXPECT_EQ(load_settings(state.settings_path).network, "regtest");
}

TEST_F(CommandsFixture, AppCommandsReadTheAppsBesideTheHost) {
  // With no apps folder at all the list is empty, whereas launching an app reports that its
  // app.json cannot be read.
  EXPECT_EQ(*call("list_apps"), Json::array());
  EXPECT_EQ(error_of("launch_app", {{"appId", "forum"}}),
            "Failed to read app.json for 'forum': No such file or directory");
  fs::create_directories(dir / "resources/apps/forum");
  testing::write_file(dir / "resources/apps/forum/app.json",
                      R"({"id":"forum","name":"Forum","exec":"missing","version":"1"})");
  CommandEnv e = env();
  const CommandResult listed = run_ui_command(*find_command("list_apps"), e, Json::object());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->dump(), R"([{"id":"forum","name":"Forum","icon":null,"version":"1"}])");
  // The app is listed although its program does not exist. Launching now gets past app.json and
  // fails on the program, so the error no longer mentions app.json.
  EXPECT_EQ(error_of("launch_app", {{"appId", "forum"}}), "No such file or directory");

  // One failed folder lookup has two outcomes: list_apps hides it behind an empty list, launch_app
  // reports it.
  resource_error = "no /proc/self/exe";
  EXPECT_EQ(*call("list_apps"), Json::array());
  EXPECT_EQ(error_of("launch_app", {{"appId", "forum"}}),
            "Failed to get resource directory: no /proc/self/exe");
}

TEST_F(CommandsFixture, ClientLogsAndTheDataFolder) {
  EXPECT_EQ(call("get_data_dir")->get<std::string>(), data_dir().string());
  // The level is given in lower case and must appear upper-cased in the file; the extra member is
  // ignored.
  auto r = call("write_client_log",
                {{"client", "desktop-app"}, {"level", "warn"}, {"message", "hello"}, {"extra", 1}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->is_null());
  EXPECT_TRUE(read_file(data_dir() / "desktop-app.log").ends_with(" WARN desktop-app] hello\n"));
}

TEST_F(CommandsFixture, IdentityCommands) {
  auto none = call("check_identity");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, (Json{{"exists", false}, {"address", nullptr}}));
  // Resetting when there is no identity counts as success.
  EXPECT_TRUE(call("reset_identity")->is_null());
  EXPECT_FALSE(fs::exists(data_dir()));  // nothing created

  // A stand-in `qn` that writes the identity where the real one does: the
  // network's sibling folder of the base folder it is given.
  fs::create_directories(state.exe_path.parent_path());
  // The script exits with 9 unless its first argument is --testnet and takes the base folder from
  // the fifth, so the test also fixes the order of the arguments that create_identity passes.
  testing::write_file(state.exe_path, R"(#!/bin/sh
[ "$1" = --testnet ] || exit 9
base="$5"
mkdir -p "$base-testnet"
printf 'VXID\001' > "$base-testnet/identity.enc"
head -c 32 /dev/zero >> "$base-testnet/identity.enc"
)");
  // Without the execute permission the script could not be started.
  fs::permissions(state.exe_path, fs::perms::owner_all);
  auto created = call("create_identity", {{"name", "Ann"}, {"password", "pw"}});
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(*created,
            (Json{{"exists", true},
                  {"address", "vx1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq33r6u0"}}));

  // A password past the stated length never reaches `qn`'s environment,
  // where it would fail as "Argument list too long"; at the limit it does.
  const std::string at_limit(kMaxPasswordChars, 'p');
  const std::string megabyte(1 << 20, 'p');
  for (const char* command : {"create_identity", "start_node"}) {
    EXPECT_EQ(error_of(command, {{"name", "Ann"}, {"password", megabyte}}), kPasswordTooLong)
        << command;
    // One two-byte letter on top of the limit makes 1025 characters, the smallest excess, next to
    // the 1048576 of the megabyte case.
    EXPECT_EQ(error_of(command, {{"name", "Ann"}, {"password", at_limit + "\xC3\xA9"}}),
              kPasswordTooLong)
        << command;
  }
  // The limit is inclusive. This second creation writes the same file again.
  EXPECT_TRUE(call("create_identity", {{"name", "Ann"}, {"password", at_limit}}).ok());
  // Characters, not bytes: 1024 two-byte letters pass.
  std::string accented;
  for (size_t i = 0; i < kMaxPasswordChars; ++i) accented += "\xC3\xA9";
  // These are 2048 bytes but 1024 characters, so counting bytes would refuse them; one more letter
  // makes 1025 and is refused.
  EXPECT_FALSE(password_too_long(accented));
  EXPECT_TRUE(password_too_long(accented + "a"));

  EXPECT_TRUE(call("reset_identity")->is_null());
  EXPECT_EQ((*call("check_identity"))["exists"], false);
  // A single entry with the backup prefix shows that the file was moved and not copied:
  // identity.enc itself is gone.
  const auto names = testing::list_dir(data_dir());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("identity.enc.bak-")) << names[0];
}

TEST_F(CommandsFixture, PendingDeepLinkIsTakenOnce) {
  EXPECT_TRUE(call("take_pending_deeplink")->is_null());
  // Stored directly in the state; the first call below takes the link out, and the second finds
  // the slot empty again.
  state.pending_deep_link->store("korvalent://invite/abc");
  EXPECT_EQ(*call("take_pending_deeplink"), "korvalent://invite/abc");
  EXPECT_TRUE(call("take_pending_deeplink")->is_null());
}

TEST_F(CommandsFixture, WindowCommands) {
  EXPECT_EQ(*call("has_saved_window_size"), false);
  ASSERT_TRUE(call("fit_window_to", {{"width", 1600.5}, {"height", 319}}).ok());
  ASSERT_EQ(window->sizes_set.size(), 1u);
  // The fraction of 1600.5 is dropped, and the height of 319 is raised to 320.
  EXPECT_EQ(window->sizes_set[0].width, 1600);
  EXPECT_EQ(window->sizes_set[0].height, 320);

  // The window's own failure text reaches the caller unchanged.
  window->fail_set_size = "no such window";
  EXPECT_EQ(error_of("fit_window_to", {{"width", 800}, {"height", 600}}), "no such window");
  // fail_set_size is still set, so getting the web view error shows that this check comes before
  // any resizing.
  window->webview = false;
  EXPECT_EQ(error_of("fit_window_to", {{"width", 800}, {"height", 600}}),
            "command fit_window_to must be called from a window that holds a web view");
}

TEST_F(CommandsFixture, OpenExternalOpensOnlyHttpUrls) {
  // Besides other schemes the list holds an upper-case scheme, a leading space and the empty
  // string, which a looser comparison might accept.
  for (const char* refused : {"HTTP://example.com", "mailto:a@b.c", "tel:123", "file:///etc",
                              "javascript:alert(1)", " https://example.com", ""}) {
    EXPECT_EQ(error_of("open_external", {{"url", refused}}), "refusing to open non-http(s) URL")
        << refused;
  }
  // The refused URLs did not reach the opening function.
  EXPECT_TRUE(opened.empty());
  ASSERT_TRUE(call("open_external", {{"url", "https://example.com/x"}}).ok());
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/x"});
}

TEST_F(CommandsFixture, WithoutStateCommandsRefuse) {
  // call would fill in the fixture's state, so the environment is changed by hand and the task is
  // run directly.
  CommandEnv e = env();
  e.state = nullptr;
  auto r = run_task(runtime, run_runtime_command(*find_command("get_data_dir"), e, Json::object()));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "state not managed for command `get_data_dir`");
}

}  // namespace
}  // namespace lanternhub
