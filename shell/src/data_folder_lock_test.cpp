/*
 * Checks the folder numbering, the reuse of a released folder and the two failures of acquire, all
 * within one process and under temporary folders.
 */
#include "data_folder_lock.h"

#include <gtest/gtest.h>

#include "webframe/testing/files.h"
#include "webframe/testing/temp_dir.h"

namespace framelet {
namespace {

using webframe::testing::TempDir;

TEST(DataFolderLock, EachHolderGetsAFolderOfItsOwnAndAReleasedOneIsReused) {
  TempDir dir;
  const auto base = dir / "webview";
  // flock conflicts between two open descriptions even in one process, as
  // between two shells.
  auto first = DataFolderLock::acquire(base, "forum");
  auto second = DataFolderLock::acquire(base, "forum");
  auto other = DataFolderLock::acquire(base, "feed");
  ASSERT_TRUE(first && second && other);
  EXPECT_EQ(first->folder(), base / "forum");
  EXPECT_EQ(second->folder(), base / "forum-2");
  EXPECT_EQ(other->folder(), base / "feed");

  { auto released = std::move(first.value()); }
  // The lock moved into the block above ended with it, so the unnumbered name is free again while
  // `second` still holds forum-2; the call after this one therefore gets forum-3.
  auto again = DataFolderLock::acquire(base, "forum");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->folder(), base / "forum");
  auto third = DataFolderLock::acquire(base, "forum");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->folder(), base / "forum-3");

  // With forum, forum-2 and forum-3 all held, a limit of 3 leaves no name to take.
  auto full = DataFolderLock::acquire(base, "forum", 3);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "every website-data folder of forum is in use");
}

TEST(DataFolderLock, AnUnusableBaseIsAnError) {
  TempDir dir;
  // A plain file as the base makes creating a folder below it fail, before a lock is tried.
  webframe::testing::write_file(dir / "file", "");
  auto lock = DataFolderLock::acquire(dir / "file", "forum");
  ASSERT_FALSE(lock);
  EXPECT_NE(lock.error().find("cannot create"), std::string::npos) << lock.error();
}

}  // namespace
}  // namespace framelet
