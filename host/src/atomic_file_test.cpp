/*
 * Checks the atomic file helpers against a real temporary folder: whole replacement, moves that
 * refuse to overwrite, and many threads competing for the same names. Each test looks at what is
 * left on disk as well as at the returned result.
 */
#include "atomic_file.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "test_support.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using testing::list_dir;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(AtomicFileTest, ReplacesWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto target = dir / "state.json";
  ASSERT_TRUE(write_file_atomically(target, "first").ok());
  ASSERT_TRUE(write_file_atomically(target, "second").ok());
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"state.json"});

  // The temporary file goes in the target's own folder, so a missing folder already fails when
  // that file is opened.
  auto failed = write_file_atomically(dir / "missing/state.json", "x");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "No such file or directory");
}

TEST(AtomicFileTest, MoveToFreeNameNeverReplaces) {
  TempDir dir;
  auto name_for = [&](int n) { return dir / ("a-" + std::to_string(n)); };
  write_file(dir / "a-1", "earlier");
  write_file(dir / "new", "later");
  auto moved = move_to_free_name(dir / "new", name_for);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*moved, dir / "a-2");
  EXPECT_EQ(read_file(dir / "a-1"), "earlier");
  EXPECT_EQ(read_file(dir / "a-2"), "later");

  // A missing source is not EEXIST, so the search stops there instead of trying further names.
  auto gone = move_to_free_name(dir / "nothing", name_for);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "No such file or directory");
}

// All 16 threads start at shot-1. At most 15 names can be taken by others, so each thread finds a
// free one by its 16th attempt.
TEST(AtomicFileTest, RacingMovesKeepEveryFile) {
  TempDir dir;
  constexpr int kFiles = 16;
  for (int i = 0; i < kFiles; ++i) write_file(dir / ("src" + std::to_string(i)), std::to_string(i));
  std::vector<std::thread> threads;
  for (int i = 0; i < kFiles; ++i) {
    threads.emplace_back([&, i] {
      auto r = move_to_free_name(dir / ("src" + std::to_string(i)),
                                 [&](int n) { return dir / ("shot-" + std::to_string(n)); });
      EXPECT_TRUE(r.ok());
    });
  }
  for (auto& t : threads) t.join();
  // The sources hold different numbers, so an overwritten file would leave fewer than 16 distinct
  // contents.
  std::set<std::string> contents;
  for (const auto& name : list_dir(dir.path())) contents.insert(read_file(dir / name));
  EXPECT_EQ(contents.size(), static_cast<size_t>(kFiles));
  EXPECT_EQ(list_dir(dir.path()).size(), static_cast<size_t>(kFiles));
}

}  // namespace
}  // namespace lanternhub
