/*
 * Exercises the shell plug-in's URL filter and the deep-link plug-in's argument scan and
 * registration. Launchers are lambdas, so no outside program starts. The registration test points
 * the XDG variables at a temporary folder, so the user's own files are not touched.
 */
#include "webframe/plugins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "webframe/paths.h"
#include "webframe/testing/temp_dir.h"

namespace webframe {
namespace {

// A file that cannot be opened reads as empty text, which then fails the caller's comparison.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ShellPlugin, OpensOnlyWhatTheDefaultPatternAccepts) {
  std::vector<std::string> launched;
  // Records each URL instead of opening it, so the test can tell a refused URL from a launched
  // one.
  ShellPlugin shell([&](const std::string& url) {
    launched.push_back(url);
    return ok();
  });
  // The value true selects the built-in pattern; a string, as in the next test, replaces it.
  ASSERT_TRUE(shell.setup(AppHandle(), Json{{"open", true}}));
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://example.org/x", true},
      {"http://ab", true},
      {"mailto:someone@example.org", true},
      {"tel:12345", true},
      {"http://a", false},
      {"HTTP://example.org", false},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {" https://example.org", false},
      {"https://-x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = shell.open(c.url);
    EXPECT_EQ(r.ok(), c.opens) << c.url;
    if (!c.opens) {
      // The refusal has to come from the pattern, not from some other failure.
      EXPECT_NE(r.error().find("does not match"), std::string::npos) << r.error();
    }
  }
  // Exactly the four accepted URLs, in order: the launcher never ran for a refused one.
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.org/x", "http://ab",
                                                "mailto:someone@example.org", "tel:12345"}));
}

TEST(ShellPlugin, SettingsTurnOpenOnOrOff) {
  auto launcher = [](const std::string&) { return ok(); };
  ShellPlugin off(launcher);
  // Without settings, opening is off, just as with an explicit false.
  ASSERT_TRUE(off.setup(AppHandle(), Json()));
  EXPECT_FALSE(off.open("https://example.org"));
  ASSERT_TRUE(off.setup(AppHandle(), Json{{"open", false}}));
  EXPECT_FALSE(off.open("https://example.org"));

  ShellPlugin custom(launcher);
  // The C++ literal's double backslash leaves one in the pattern, which makes the dot literal.
  ASSERT_TRUE(custom.setup(AppHandle(), Json{{"open", "^https://only\\.example/"}}));
  EXPECT_TRUE(custom.open("https://only.example/a"));
  EXPECT_FALSE(custom.open("https://example.org"));
  // A pattern that does not compile must fail in setup, not later at the first open.
  EXPECT_FALSE(custom.setup(AppHandle(), Json{{"open", "(unclosed"}}));

  ShellPlugin failing(
      [](const std::string&) -> Result<void> { return make_error("no handler for it"); });
  ASSERT_TRUE(failing.setup(AppHandle(), Json{{"open", true}}));
  auto r = failing.open("https://example.org");
  ASSERT_FALSE(r);
  // The launcher's own error reaches the caller unchanged.
  EXPECT_EQ(r.error(), "no handler for it");
}

TEST(DeepLinkPlugin, CurrentLinksAreTheArgumentsOfAConfiguredScheme) {
  // Mixes links with an option, a foreign scheme, a longer scheme that begins alike, and a bare
  // "korvalent:", which still counts as a link.
  std::vector<std::string> argv_text = {
      "/opt/k/lanternhub",   "korvalent://invite/abc", "--verbose", "KORVALENT://invite/up",
      "https://example.org", "korvalentx://no",        "korvalent:"};
  std::vector<char*> argv;
  // The pointers aim into argv_text's strings, so that vector must stay unchanged while argv is in
  // use.
  for (auto& a : argv_text) argv.push_back(a.data());
  Builder builder(static_cast<int>(argv.size()), argv.data());

  DeepLinkPlugin plugin;
  // The setting is capitalised and the arguments are not all lower case, so both sides have to be
  // lower-cased to match.
  ASSERT_TRUE(plugin.setup(AppHandle(), Json::parse(R"({"desktop": {"schemes": ["Korvalent"]}})")));
  auto links = plugin.current();
  ASSERT_TRUE(links);
  EXPECT_EQ(*links, (std::vector<std::string>{"korvalent://invite/abc", "KORVALENT://invite/up",
                                              "korvalent:"}));

  DeepLinkPlugin none;
  ASSERT_TRUE(none.setup(AppHandle(), Json()));
  EXPECT_TRUE(none.current()->empty());
  // The space makes the scheme name invalid, and setup reports it instead of skipping it.
  EXPECT_FALSE(none.setup(AppHandle(), Json::parse(R"({"desktop": {"schemes": ["bad scheme"]}})")));
}

TEST(DeepLinkPlugin, RegistersTheSchemeForTheUserOnly) {
  const webframe::testing::TempDir tmp("webframe-deeplink");
  ASSERT_FALSE(tmp.path().empty());
  const std::filesystem::path& home = tmp.path();
  // Must be set before register_scheme, which looks up its folders on each call.
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  std::filesystem::create_directories(home / "config");
  {
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // plug-in reads it.
    std::ofstream(home / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/html=firefox.desktop\n";
  }

  DeepLinkPlugin plugin;
  ASSERT_TRUE(plugin.setup(AppHandle(), Json::parse(R"({"desktop": {"schemes": ["korvalent"]}})")));
  ASSERT_TRUE(plugin.register_scheme("korvalent"));
  ASSERT_TRUE(plugin.register_scheme("korvalent"));  // every start rewrites the same registration

  const std::string entry =
      read_file(home / "data" / "applications" / "korvalent-lanternhub.desktop");
  auto exe = executable_path();
  ASSERT_TRUE(exe);
  EXPECT_NE(entry.find("Exec=\"" + exe->string() + "\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/korvalent;\n"), std::string::npos) << entry;
  // An exact match after two registrations shows that the second replaced its line instead of
  // adding another.
  EXPECT_EQ(read_file(home / "config" / "mimeapps.list"),
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/korvalent=korvalent-lanternhub.desktop\n");

  // The line break fails the scheme check, which comes before any file is written.
  EXPECT_FALSE(plugin.register_scheme("korvalent\nExec=evil"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace webframe
