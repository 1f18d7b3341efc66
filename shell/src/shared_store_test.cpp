/*
 * Runs the store on real files in temporary folders. The tests cover revision numbering and file
 * modes, two processes writing at once, recovery from a damaged file, and a path that cannot be
 * opened.
 */
#include "shared_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "webframe/process.h"
#include "webframe/testing/files.h"
#include "webframe/testing/temp_dir.h"

namespace framelet {
namespace {

namespace fs = std::filesystem;
using webframe::testing::read_file;
using webframe::testing::TempDir;
using webframe::testing::write_file;
using namespace std::chrono_literals;

// Records a failure and returns null, so callers assert on the pointer before they use it.
std::unique_ptr<SharedStore> open_store(const fs::path& file) {
  auto store = SharedStore::open(file);
  EXPECT_TRUE(store) << store.error();
  return store ? std::move(store.value()) : nullptr;
}

// Gives 0 for a path that cannot be examined, which matches none of the expected modes.
mode_t store_mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SharedStore, ReportsChangesAndRemovalsByRevision) {
  TempDir dir;
  // Under this mask, files made with default modes would be readable by others, so the checks
  // below show that the store sets its own. The mask belongs to the whole process and is put back
  // at once.
  const mode_t old_mask = ::umask(022);
  auto store = open_store(dir / "korvalent" / "shared-storage.sqlite");
  ::umask(old_mask);
  ASSERT_TRUE(store);
  // The store and its folder are the user's alone, WAL files included.
  EXPECT_EQ(store_mode_of(dir / "korvalent"), 0700u);
  // The WAL and shared-memory files are there to be checked because the store is still open.
  for (const char* name :
       {"shared-storage.sqlite", "shared-storage.sqlite-wal", "shared-storage.sqlite-shm"}) {
    EXPECT_EQ(store_mode_of(dir / "korvalent" / name), 0600u) << name;
  }
  EXPECT_EQ(store->read(0)->revision, 0);
  EXPECT_EQ(*store->write("korvalent-identity", "{\"a\":1}"), 1);
  EXPECT_EQ(*store->write("korvalent-blocklist", "[]"), 2);
  // The same value again is no change.
  EXPECT_EQ(*store->write("korvalent-blocklist", "[]"), 2);
  EXPECT_EQ(*store->write("korvalent-identity", std::nullopt), 3);
  // Removing an unknown key writes no row, so the revision stays at 3.
  EXPECT_EQ(*store->write("never-there", std::nullopt), 3);

  auto all = store->read(0);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->revision, 3);
  using Changes = std::map<std::string, std::optional<std::string>>;
  // A reader starting afresh does not hear of removed keys ...
  EXPECT_EQ(all->changes, (Changes{{"korvalent-blocklist", "[]"}}));
  // ... one that has seen them does.
  EXPECT_EQ(store->read(1)->changes,
            (Changes{{"korvalent-blocklist", "[]"}, {"korvalent-identity", std::nullopt}}));
  // The bound is exclusive: no row lies above revision 3.
  EXPECT_EQ(store->read(3)->changes, Changes{});

  // Any text survives, including an empty one and NUL bytes.
  const std::string odd("a\0b\xc3\xa9", 5);
  // The five bytes are a, NUL, b and the two bytes of é; a length taken from the first NUL would
  // keep one.
  EXPECT_EQ(*store->write("odd", odd), 4);
  EXPECT_EQ(*store->write("empty", ""), 5);
  EXPECT_EQ(store->read(3)->changes, (Changes{{"odd", odd}, {"empty", ""}}));

  // What one connection wrote, another sees.
  auto other = open_store(dir / "korvalent" / "shared-storage.sqlite");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->read(0)->revision, 5);
  // The second connection goes on from 5 because the revision is read from the database, not
  // counted in memory.
  EXPECT_EQ(*other->write("odd", "x"), 6);
  EXPECT_EQ(store->read(5)->changes, (Changes{{"odd", "x"}}));
}

TEST(SharedStore, TwoWriterProcessesLoseNothing) {
  TempDir dir;
  const fs::path file = dir / "shared-storage.sqlite";
  constexpr int kWrites = 150;
  std::vector<webframe::ChildProcess> writers;
  for (const char* prefix : {"left", "right"}) {
    // Both children are started before either is waited for, so that their writes can overlap.
    auto child = webframe::ChildProcess::spawn(
        {FRAMELET_TEST_HELPER, {"write", file.string(), prefix, std::to_string(kWrites)}});
    ASSERT_TRUE(child) << child.error();
    writers.push_back(std::move(child.value()));
  }
  for (auto& w : writers) {
    auto code = w.wait_for(90s);
    ASSERT_TRUE(code && code->has_value());
    EXPECT_EQ(**code, 0);
  }
  auto store = open_store(file);
  ASSERT_TRUE(store);
  auto all = store->read(0);
  ASSERT_TRUE(all) << all.error();
  // 150 keys for each of the two prefixes, and the one key "both" that the two processes share,
  // make 301.
  EXPECT_EQ(all->changes.size(), 2u * kWrites + 1);
  for (int i = 0; i < kWrites; ++i) {
    for (const std::string prefix : {"left", "right"}) {
      EXPECT_EQ(all->changes[prefix + "-" + std::to_string(i)], prefix + " v" + std::to_string(i));
    }
  }
  // Either process may finish last, but the final value must come from a last round, number 149.
  const std::string last = *all->changes["both"];
  EXPECT_TRUE(last == "left v149" || last == "right v149") << last;
  // Every write changed a value, so each got a revision of its own.
  EXPECT_EQ(all->revision, 4 * kWrites);
}

TEST(SharedStore, ADamagedFileIsMovedAsideAndAFreshStoreStarts) {
  TempDir dir;
  const fs::path file = dir / "shared-storage.sqlite";
  // Has no SQLite header, so it is refused as not being a database.
  const std::string garbage(8192, 'x');
  write_file(file, garbage);
  // Takes the first name, so the damaged file must go to number 2 and leave this one untouched.
  write_file(dir / "shared-storage.damaged-1.sqlite", "an earlier one");

  auto store = open_store(file);
  ASSERT_TRUE(store);
  // Revision 1 shows that the new store began empty.
  EXPECT_EQ(*store->write("k", "v"), 1);
  EXPECT_EQ(read_file(dir / "shared-storage.damaged-1.sqlite"), "an earlier one");
  EXPECT_EQ(read_file(dir / "shared-storage.damaged-2.sqlite"), garbage);
}

TEST(SharedStore, AFolderThatCannotHoldTheStoreIsAnError) {
  TempDir dir;
  // A plain file stands where the folder should be, so neither the folder nor the database can be
  // created.
  write_file(dir / "file", "");
  auto store = SharedStore::open(dir / "file" / "shared-storage.sqlite");
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().find("shared storage"), std::string::npos) << store.error();
}

}  // namespace
}  // namespace framelet
