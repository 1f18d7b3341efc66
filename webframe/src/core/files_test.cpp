#include "webframe/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace webframe {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "webframe-files-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
};

void write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}
std::string read(const fs::path& p) {
  std::ostringstream s;
  s << std::ifstream(p, std::ios::binary).rdbuf();
  return s.str();
}

TEST(Files, WriteWholeReplacesAndLeavesNoTemporaryFile) {
  TempDir dir;
  for (auto durability : {Durability::kSynced, Durability::kCheap}) {
    ASSERT_TRUE(write_file_whole(dir / "state.json", "first", durability).ok());
    ASSERT_TRUE(write_file_whole(dir / "state.json", "second", durability).ok());
    EXPECT_EQ(read(dir / "state.json"), "second");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"state.json"});
  }
  auto failed = write_file_whole(dir / "missing/state.json", "x");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "No such file or directory");
}

TEST(Files, ReadUtf8RefusesOtherBytesWithTheSystemsTexts) {
  TempDir dir;
  write(dir / "text", "caf\xc3\xa9");
  write(dir / "bytes", "caf\xe9");
  EXPECT_EQ(*read_utf8_file(dir / "text"), "caf\xc3\xa9");
  EXPECT_EQ(read_utf8_file(dir / "bytes").error(), kInvalidUtf8Text);
  EXPECT_EQ(read_utf8_file(dir / "none").error(), "No such file or directory");
  fs::create_directory(dir / "folder");
  EXPECT_EQ(read_utf8_file(dir / "folder").error(), "Is a directory");
}

TEST(Files, MovesNeverReplaceEvenWhenRacing) {
  TempDir dir;
  write(dir / "a-1", "earlier");
  write(dir / "new", "later");
  auto name_for = [&](int n) { return dir / ("a-" + std::to_string(n)); };
  auto moved = move_to_free_name(dir / "new", name_for);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*moved, dir / "a-2");
  EXPECT_EQ(read(dir / "a-1"), "earlier");
  EXPECT_EQ(move_to_free_name(dir / "nothing", name_for).error(), "No such file or directory");
  EXPECT_EQ(rename_no_replace(dir / "a-2", dir / "a-1"), EEXIST);

  constexpr int kFiles = 16;
  for (int i = 0; i < kFiles; ++i) write(dir / ("src" + std::to_string(i)), std::to_string(i));
  std::vector<std::thread> threads;
  for (int i = 0; i < kFiles; ++i) {
    threads.emplace_back([&, i] {
      EXPECT_TRUE(move_to_free_name(dir / ("src" + std::to_string(i)), [&](int n) {
                    return dir / ("shot-" + std::to_string(n));
                  }).ok());
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> contents;
  for (const auto& name : dir.names()) {
    if (name.starts_with("shot-")) contents.insert(read(dir / name));
  }
  EXPECT_EQ(contents.size(), static_cast<size_t>(kFiles));
}

TEST(Files, ClaimNamesAndTempFilesAreFresh) {
  TempDir dir;
  EXPECT_NE(claim_name(dir / ".nav_request"), claim_name(dir / ".nav_request"));
  EXPECT_EQ(claim_name(dir / ".nav_request").parent_path(), (dir / ".nav_request").parent_path());
  auto a = create_temp_file(dir / "", ".shot-");
  auto b = create_temp_file(dir / "", ".shot-");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(read(*a), "");
}

}  // namespace
}  // namespace webframe
