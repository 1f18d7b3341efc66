/*
 * Checks flag lookup, the start-up defaults and the refusal of unsuitable app ids. The paths are
 * only composed and compared, so no file or folder has to exist. The resolve helper fills in a
 * roaming folder and an executable, so that a test states just what it varies. It expects success,
 * which is why the refusal test calls resolve_startup itself.
 */
#include "startup_options.h"

#include <gtest/gtest.h>

namespace framelet {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(ArgValue, FindsTheFirstExactFlagAndTakesTheNextArgumentWhateverItIs) {
  struct Case {
    Args args;
    const char* flag;
    std::optional<std::string> want;
  } cases[] = {
      {{"p", "--app-id", "forum", "--app-id", "wiki"}, "--app-id", "forum"},
      {{"p", "--app-id=forum"}, "--app-id", std::nullopt},
      {{"p", "--APP-ID", "forum"}, "--app-id", std::nullopt},
      {{"p", "x", "--app-id"}, "--app-id", std::nullopt},
      {{"p", "--app-id", ""}, "--app-id", ""},
      {{"p", "--data-dir", "--app-id", "x"}, "--data-dir", "--app-id"},
      {{"p", "--data-dir", "--app-id", "x"}, "--app-id", "x"},
      // The program name is never a flag.
      {{"--app-id", "forum"}, "--app-id", std::nullopt},
      {{}, "--app-id", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arg_value(c.args, c.flag), c.want)
        << ::testing::PrintToString(c.args) << " " << c.flag;
  }
}

// EXPECT_TRUE reports a failure without ending the test, so a failed result is replaced by empty
// options rather than dereferenced.
StartupOptions resolve(Args args, std::optional<fs::path> roaming = fs::path("/home/u/.config"),
                       std::optional<fs::path> exe = fs::path("/opt/k/apps/forum/framelet-forum")) {
  auto r = resolve_startup({std::move(args), std::move(roaming), std::move(exe)});
  EXPECT_TRUE(r) << r.error();
  return r ? *r : StartupOptions{};
}

TEST(Startup, DefaultsApplyForMissingOrEmptyValues) {
  const auto plain = resolve({"framelet-forum"});
  EXPECT_EQ(plain.data_dir, "/home/u/.config/korvalent-testnet");
  EXPECT_EQ(plain.app_id, "framelet-forum");
  EXPECT_EQ(plain.window_geom_file, "/home/u/.config/korvalent/app-windows/framelet-forum.json");

  // An empty app id counts as absent; an empty data folder is kept.
  const auto empty = resolve({"p", "--app-id", "", "--data-dir", ""});
  EXPECT_EQ(empty.app_id, "framelet-forum");
  EXPECT_EQ(empty.data_dir, fs::path());

  // A value joined on with "=" and a flag with nothing after it both count as absent, so the id
  // comes from the executable's stem.
  EXPECT_EQ(resolve({"p", "--app-id=forum", "--other"}).app_id, "framelet-forum");
  EXPECT_EQ(resolve({"p", "--app-id"}).app_id, "framelet-forum");
  // The stem loses its last extension: "framelet.bin" gives "framelet".
  EXPECT_EQ(resolve({"p"}, fs::path("/r"), fs::path("/x/framelet.bin")).app_id, "framelet");
  EXPECT_EQ(resolve({"p"}, fs::path("/r"), std::nullopt).app_id, "app");

  // No roaming folder: the same names, relative to the working folder.
  const auto relative = resolve({"p", "--app-id", "wiki"}, std::nullopt);
  // Joining a name to an empty base adds no leading separator, which keeps the path relative.
  EXPECT_EQ(relative.data_dir, "korvalent-testnet");
  EXPECT_EQ(relative.window_geom_file, "korvalent/app-windows/wiki.json");
}

TEST(Startup, TakesTheGivenValuesUnchanged) {
  const auto o = resolve({"p", "--app-id", "forum", "--data-dir", "/data/net one/"});
  EXPECT_EQ(o.app_id, "forum");
  EXPECT_EQ(o.data_dir, "/data/net one/");
  EXPECT_EQ(o.window_geom_file, "/home/u/.config/korvalent/app-windows/forum.json");
}

TEST(Startup, RefusesAnAppIdThatCouldNameAnotherFile) {
  // Each id holds at least one character outside the set: a dot, a slash, a capital, a space, or
  // the two UTF-8 bytes of an accented letter.
  for (const char* id : {"../x", "a/b", "Forum", "forum.json", "a b", ".", "f\xc3\xa9"}) {
    auto r = resolve_startup({{"p", "--app-id", id}, fs::path("/r"), fs::path("/x/framelet")});
    ASSERT_FALSE(r) << id;
    EXPECT_NE(r.error().find("--app-id"), std::string::npos) << r.error();
  }
  EXPECT_TRUE(is_safe_app_id("search-2"));
}

}  // namespace
}  // namespace framelet
