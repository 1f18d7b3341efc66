/*
 * Checks how the path functions choose folders and report errors, and how the UTF-8 helpers treat
 * malformed bytes. The folder cases run from a table, with guards that set the environment for one
 * case and put it back afterwards. The environment belongs to the whole process, so these cases
 * must not run beside threads that read or change it.
 */
#include "webframe/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "webframe/text.h"

namespace webframe {
namespace {

// Sets (or, with nullopt, unsets) a variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, since setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the callers here pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Paths, RoamingFolderFromXdgConfigHomeElseHome) {
  const struct {
    std::optional<std::string> xdg, home;
    std::optional<std::string> expected;  // nullopt: an error
  } cases[] = {
      {"/x/config", "/home/u", "/x/config"},        {"/x/config", std::nullopt, "/x/config"},
      {std::nullopt, "/home/u", "/home/u/.config"}, {"", "/home/u", "/home/u/.config"},
      {std::nullopt, std::nullopt, std::nullopt},   {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("<unset>") + " / " + c.home.value_or("<unset>"));
    // Both guards end with the iteration, so no case sees the variables of the one before.
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto dir = roaming_dir();
    if (c.expected) {
      ASSERT_TRUE(dir.ok()) << dir.error();
      EXPECT_EQ(dir->string(), *c.expected);
    } else {
      ASSERT_FALSE(dir.ok());
      EXPECT_NE(dir.error().find("cannot be determined"), std::string::npos) << dir.error();
    }
  }
}

TEST(Paths, ResourceFolderHoldsTheRunningExecutable) {
  auto exe = executable_path();
  ASSERT_TRUE(exe.ok()) << exe.error();
  // This is the file name of the test binary itself, so renaming that binary fails the check.
  EXPECT_EQ(exe->filename(), "webframe_core_test");
  EXPECT_TRUE(exe->is_absolute());
  auto dir = resource_dir();
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(*dir, exe->parent_path());
}

TEST(Paths, Utf8CheckAndLossyReplacementOfEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      // The example of the Unicode standard (U+FFFD substitution of maximal subparts).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"\xFF", r},
      {"\xC0\xAF", r + r},                  // overlong lead bytes are never valid
      {"\xE0\x80\xAF", r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xF0\x9F\x98", r},                  // truncated at the end
      {"\xF0\x9F\x98x", r + "x"},
      {"\xE2\x82x\xE2\x82\xAC", r + "x\xE2\x82\xAC"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    // In the standard's example F1 80 80, E1 80 and C2 are each a sequence cut short and give one
    // replacement apiece, hence three before the b; the stray 80 and BF after the c give one each.
    EXPECT_EQ(utf8_lossy(c.in), c.out);
    // Replacement changes every invalid input, so text that comes back unchanged must have been
    // valid.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(Paths, PathTextIsLossyUtf8) {
  EXPECT_EQ(path_text("/tmp/\xC3\xA9t\xC3\xA9/a b"), "/tmp/\xC3\xA9t\xC3\xA9/a b");
  EXPECT_EQ(path_text("/tmp/\xFF/x"), "/tmp/\xEF\xBF\xBD/x");
}

}  // namespace
}  // namespace webframe
