/*
 * Compares the generated desktop entry, the edited mimeapps.list and the quoted program path with
 * exact expected texts, then writes a real file in a temporary folder. The exact comparison
 * matters because other desktop programs parse these texts, so one stray space or missing newline
 * counts as a failure.
 */
#include "desktop_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "webframe/testing/temp_dir.h"

namespace webframe::gtk {
namespace {

// The expected values are raw strings, so every backslash in them is one the function must write:
// the path /x\y has one and its quoted form has four.
TEST(QuotedExecArgument, EscapesWhatTheDesktopEntryFormatReserves) {
  struct Case {
    const char* path;
    const char* quoted;
  } cases[] = {
      {"/opt/korvalent/lanternhub", R"("/opt/korvalent/lanternhub")"},
      {"/home/a b/lanternhub", R"("/home/a b/lanternhub")"},
      {"/x/$HOME/`id`/\"q\"", R"("/x/\\$HOME/\\`id\\`/\\"q\\"")"},
      {"/x\\y", R"("/x\\\\y")"},
      {"/100%/run", R"("/100%%/run")"},
  };
  for (const auto& c : cases) {
    auto q = quoted_exec_argument(c.path);
    ASSERT_TRUE(q) << c.path;
    EXPECT_EQ(*q, c.quoted) << c.path;
  }
  // A line break is refused rather than escaped.
  EXPECT_FALSE(quoted_exec_argument("/x\ny"));
}

// The program path is quoted even without spaces, while %u stands outside the quotes as an
// argument of its own.
TEST(SchemeDesktopEntry, OpensLinksOfTheSchemeWithTheProgram) {
  auto entry = scheme_desktop_entry("Korvalent", "/opt/k/lanternhub", "korvalent");
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry,
            "[Desktop Entry]\nType=Application\nName=Korvalent\nExec=\"/opt/k/lanternhub\" %u\n"
            "Terminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/korvalent;\n");
}

// The cases run through an empty list, a list without the section, a section followed by another
// one, and an old handler to replace. That last input has spaces around its equals sign and no
// final newline; the result has neither trait.
TEST(MimeappsWithDefault, SetsTheHandlerAndKeepsEverythingElse) {
  const char* d = "korvalent-lanternhub.desktop";
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "[Default Applications]\nx-scheme-handler/korvalent=korvalent-lanternhub.desktop\n"},
      {"[Added Associations]\ntext/plain=gedit.desktop;\n",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/korvalent=korvalent-lanternhub.desktop\n"},
      {"# mine\n[Default Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\nx=y\n",
       "# mine\n[Default Applications]\ntext/html=firefox.desktop\n"
       "x-scheme-handler/korvalent=korvalent-lanternhub.desktop\n\n[Removed Associations]\nx=y\n"},
      {"[Default Applications]\nx-scheme-handler/korvalent = "
       "old.desktop\ntext/html=firefox.desktop",
       "[Default Applications]\nx-scheme-handler/korvalent=korvalent-lanternhub.desktop\n"
       "text/html=firefox.desktop\n"},
      // Another scheme's line is not this one's.
      {"[Default Applications]\nx-scheme-handler/korvalent-x=a.desktop\n",
       "[Default Applications]\nx-scheme-handler/korvalent-x=a.desktop\n"
       "x-scheme-handler/korvalent=korvalent-lanternhub.desktop\n"},
  };
  // The old text is printed on failure, which tells the cases apart.
  for (const auto& c : cases)
    EXPECT_EQ(mimeapps_with_default(c.before, "korvalent", d), c.after) << c.before;
}

TEST(WriteFileAtomically, CreatesTheFolderAndReplacesTheFileWhole) {
  const webframe::testing::TempDir tmp("webframe-entry");
  ASSERT_FALSE(tmp.path().empty());
  const std::filesystem::path& dir = tmp.path();
  // The folder "nested" does not exist yet, so the first write has to create it.
  const auto file = dir / "nested" / "f.list";
  ASSERT_TRUE(write_file_atomically(file, "one\n"));
  // The second write meets an existing file, which must be replaced and not appended to.
  ASSERT_TRUE(write_file_atomically(file, "two\n"));
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "two\n");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "nested"), {}), 1);
}

}  // namespace
}  // namespace webframe::gtk
