/*
 * Exercises the file helpers of webframe/files.h on a real file system: private folders, whole and
 * never-replacing writes, locks, claiming reads, UTF-8 reads and moves to free names. Each test
 * works in its own TempDir, so a full listing can show that no helper file stayed behind. Several
 * failures are compared by the system's own message text, so those texts are part of what the
 * tests fix. Two tests change the process-wide umask and put it back, and the lock and move tests
 * start threads so that takers compete.
 */
#include "webframe/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "webframe/testing/files.h"
#include "webframe/testing/temp_dir.h"

namespace webframe {
namespace {

namespace fs = std::filesystem;

using webframe::testing::list_dir;
using webframe::testing::read_file;
using webframe::testing::TempDir;
using webframe::testing::write_file;

// lstat does not follow a link, so a symlink would show its own mode. A path that cannot be
// examined gives 0, which fails the comparisons below instead of passing them.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(Files, PrivateFoldersAreTheUsersAlone) {
  TempDir dir;
  // A known mask of 022 leaves group and other their read bits, so the 0700 below must come from
  // the helper and not from a strict environment.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(create_private_dirs(dir / "a/b").ok());
  // The parent made on the way has to be private as well, not just the last folder.
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(dir / "a/b"), 0700u);
  EXPECT_TRUE(check_private_folder(dir / "a/b").ok());
  ::umask(old_mask);

  // A folder that exists keeps its mode; one open to others is refused.
  fs::create_directories(dir / "open");
  ::chmod((dir / "open").c_str(), 0755);
  ASSERT_TRUE(create_private_dirs(dir / "open").ok());
  EXPECT_EQ(mode_of(dir / "open"), 0755u);
  EXPECT_FALSE(check_private_folder(dir / "open").ok());
  // The target "a" is itself 0700, so the refusal is due to the link and not to the mode.
  fs::create_directory_symlink(dir / "a", dir / "link");
  EXPECT_FALSE(check_private_folder(dir / "link").ok());
  write_file(dir / "file", "x");
  EXPECT_FALSE(create_private_dirs(dir / "file").ok());
}

TEST(Files, WriteWholeReplacesAndLeavesNoTemporaryFile) {
  TempDir dir;
  for (auto durability : {Durability::kSynced, Durability::kCheap}) {
    // In the second round this write already replaces the "second" left by the round before, so
    // both durabilities are tested on an existing file.
    ASSERT_TRUE(write_file_whole(dir / "state.json", "first", durability).ok());
    ASSERT_TRUE(write_file_whole(dir / "state.json", "second", durability).ok());
    EXPECT_EQ(read_file(dir / "state.json"), "second");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"state.json"});
  }
  // A missing parent folder is an error; the write does not make it.
  auto failed = write_file_whole(dir / "missing/state.json", "x");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "No such file or directory");
}

TEST(Files, WritesGiveTheExactModeAndNewFilesNeverReplace) {
  TempDir dir;
  // Mask 077 would cut a requested 0644 down to 0600, so reading 0644 back shows that the mode is
  // applied whatever the mask.
  const mode_t old_mask = ::umask(077);
  ASSERT_TRUE(write_file_whole(dir / "shared", "x", {.mode = 0644}).ok());
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "shared").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  auto first = write_file_new(dir / "key", "first", {.mode = 0600});
  ASSERT_TRUE(first.ok()) << first.error();
  // The value tells whether this call made the file. A taken name is a normal result of false, not
  // an error, so ok() alone does not mean that the text was written.
  EXPECT_TRUE(*first);
  auto second = write_file_new(dir / "key", "second");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(*second);
  EXPECT_EQ(read_file(dir / "key"), "first");
  // The second call named no mode; the 0600 of the first must survive it.
  ASSERT_EQ(::stat((dir / "key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"key", "shared"}));
  EXPECT_EQ(write_file_new(dir / "missing/key", "x").error(), "No such file or directory");
}

TEST(Files, LocksExcludeOtherHoldersUntilReleased) {
  TempDir dir;
  const auto file = dir / ".lock";
  // With kExisting a missing lock file is a state of its own, not an error, and the attempt must
  // not create the file.
  auto absent = FileLock::try_acquire(file, FileLock::Open::kExisting);
  ASSERT_TRUE(absent.ok()) << absent.error();
  EXPECT_EQ(absent->state(), FileLock::State::kAbsent);
  EXPECT_FALSE(fs::exists(file));

  auto held = FileLock::acquire(file);
  ASSERT_TRUE(held.ok()) << held.error();
  EXPECT_TRUE(held->held());
  // flock belongs to the open file, so a second open in this process competes too.
  for (auto open : {FileLock::Open::kCreate, FileLock::Open::kExisting}) {
    auto busy = FileLock::try_acquire(file, open);
    ASSERT_TRUE(busy.ok()) << busy.error();
    EXPECT_EQ(busy->state(), FileLock::State::kBusy);
  }

  // A waiting taker gets the lock once the holder lets go, moved or not.
  FileLock moved = std::move(*held);
  // The source of a move holds nothing any more, so the release of `moved` alone has to let the
  // waiter in.
  EXPECT_FALSE(held->held());
  std::thread waiter([&] {
    auto lock = FileLock::acquire(file);
    EXPECT_TRUE(lock.ok() && lock->held());
  });
  moved.release();
  waiter.join();
  // The waiter's lock ended with its thread function, so after the join the file is free without
  // an explicit release.
  EXPECT_TRUE(FileLock::try_acquire(file)->held());

  EXPECT_EQ(FileLock::acquire(dir / "missing/.lock").error(),
            "cannot open " + (dir / "missing/.lock").string() + ": No such file or directory");
}

// Another local user (or a stray program) can put anything at a lock file's
// name in a shared folder: the taker neither waits on it nor follows it.
TEST(Files, LocksRefuseWhatIsNotAPlainFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.lock").c_str(), 0600), 0);
  write_file(dir / "elsewhere", "");
  fs::create_symlink(dir / "elsewhere", dir / "link.lock");
  // This one matters most when creating: an open that followed the link would make "nowhere",
  // which is looked for after the loops.
  fs::create_symlink(dir / "nowhere", dir / "dangling.lock");
  fs::create_directory(dir / "folder.lock");
  for (const char* name : {"fifo.lock", "link.lock", "dangling.lock", "folder.lock"}) {
    for (auto open : {FileLock::Open::kCreate, FileLock::Open::kExisting}) {
      for (bool wait : {false, true}) {
        SCOPED_TRACE(std::string(name) + (wait ? " waiting" : " trying") +
                     (open == FileLock::Open::kCreate ? ", creating" : ""));
        const fs::path file = dir / name;
        // Runs on its own thread so that the wait can be timed. Capturing by reference works
        // because get() ends the call before `file` and `wait` go out of scope.
        auto taking = std::async(std::launch::async, [&] {
          return wait ? FileLock::acquire(file, open) : FileLock::try_acquire(file, open);
        });
        // Only a guard: the answer comes at once. A taker stuck opening the
        // FIFO is let go by a writer, so the test ends with its failure.
        if (taking.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
          ADD_FAILURE() << "the taker is stuck on " << name;
          ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
        }
        auto lock = taking.get();
        ASSERT_FALSE(lock.ok()) << "locked " << name;
        EXPECT_NE(lock.error().find(file.string()), std::string::npos) << lock.error();
      }
    }
  }
  // Nothing was created or locked behind a link.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_TRUE(FileLock::try_acquire(dir / "elsewhere", FileLock::Open::kExisting)->held());
}

TEST(Files, TakingAFileClaimsItAndPutsBackWhatCannotBeRead) {
  TempDir dir;
  write_file(dir / ".route", "/page");
  // Neither the original name nor the claimed one may remain after a successful take.
  EXPECT_EQ(*take_utf8_file(dir / ".route", claim_name(dir / ".route")), "/page");
  EXPECT_TRUE(list_dir(dir.path()).empty());
  EXPECT_EQ(take_utf8_file(dir / ".route", claim_name(dir / ".route")).error(),
            "No such file or directory");

  // The byte 0xE9 opens a three-byte sequence in UTF-8, but the text ends there, so it is invalid.
  // The file must then be back under its first name.
  write_file(dir / ".route", "caf\xe9");
  EXPECT_EQ(take_utf8_file(dir / ".route", claim_name(dir / ".route")).error(), kInvalidUtf8Text);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{".route"});
}

TEST(Files, ReadUtf8RefusesOtherBytesWithTheSystemsTexts) {
  TempDir dir;
  write_file(dir / "text", "caf\xc3\xa9");
  write_file(dir / "bytes", "caf\xe9");
  EXPECT_EQ(*read_utf8_file(dir / "text"), "caf\xc3\xa9");
  EXPECT_EQ(read_utf8_file(dir / "bytes").error(), kInvalidUtf8Text);
  EXPECT_EQ(read_utf8_file(dir / "none").error(), "No such file or directory");
  fs::create_directory(dir / "folder");
  EXPECT_EQ(read_utf8_file(dir / "folder").error(), "Is a directory");
}

TEST(Files, MovesNeverReplaceEvenWhenRacing) {
  TempDir dir;
  write_file(dir / "a-1", "earlier");
  write_file(dir / "new", "later");
  auto name_for = [&](int n) { return dir / ("a-" + std::to_string(n)); };
  auto moved = move_to_free_name(dir / "new", name_for);
  ASSERT_TRUE(moved.ok());
  // "a-1" is taken, so the next number is used. "a-0" would have been free, so this also shows
  // that counting does not start at 0.
  EXPECT_EQ(*moved, dir / "a-2");
  EXPECT_EQ(read_file(dir / "a-1"), "earlier");
  EXPECT_EQ(move_to_free_name(dir / "nothing", name_for).error(), "No such file or directory");
  EXPECT_EQ(rename_no_replace(dir / "a-2", dir / "a-1"), EEXIST);

  // Sixteen threads compete for the same "shot-" names. The sources hold different texts, "0" to
  // "15", so a single overwritten file would leave fewer than 16 entries in the set.
  constexpr int kFiles = 16;
  for (int i = 0; i < kFiles; ++i) write_file(dir / ("src" + std::to_string(i)), std::to_string(i));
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
  for (const auto& name : list_dir(dir.path())) {
    if (name.starts_with("shot-")) contents.insert(read_file(dir / name));
  }
  EXPECT_EQ(contents.size(), static_cast<size_t>(kFiles));
}

TEST(Files, ClaimNamesAndTempFilesAreFresh) {
  TempDir dir;
  EXPECT_NE(claim_name(dir / ".nav_request"), claim_name(dir / ".nav_request"));
  // Staying in the same folder lets a claim be a rename within one file system.
  EXPECT_EQ(claim_name(dir / ".nav_request").parent_path(), (dir / ".nav_request").parent_path());
  auto a = create_temp_file(dir / "", ".shot-");
  auto b = create_temp_file(dir / "", ".shot-");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(read_file(*a), "");
}

}  // namespace
}  // namespace webframe
