/*
 * Checks the log line format, the file naming, the appending and the ordering of client log
 * entries. The two pure functions are compared with literal text, while appending is checked by
 * reading real files back from a temporary folder. Two tests add concurrency: in one, plain
 * threads append to a single file and no line may be torn; in the other, calls run as runtime
 * tasks and ClientLogOrder has to keep their arrival order, for which next_turn must be called
 * before the task is spawned.
 */
#include "client_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

TEST(ClientLogTest, LineFormat) {
  EXPECT_EQ(client_log_line("2025-01-31 14:05:09", "info", "desktop-app", "Identity check"),
            "[2025-01-31 14:05:09 INFO desktop-app] Identity check\n");
  EXPECT_EQ(client_log_line("T", "Debug", "c", "m"), "[T DEBUG c] m\n");
  // An empty level keeps its separators, hence the two spaces between time and client.
  EXPECT_EQ(client_log_line("T", "", "c", "m"), "[T  c] m\n");
  // A line break inside the message is written as it stands, so one entry can cover two lines of
  // the file.
  EXPECT_EQ(client_log_line("T", "warn", "", "a\nb"), "[T WARN ] a\nb\n");
}

TEST(ClientLogTest, FilesStayInsideTheDataFolder) {
  const fs::path data("/data");
  EXPECT_EQ(client_log_path(data, "desktop-app"), "/data/desktop-app.log");
  // Each of the six characters of "../../" becomes an underscore, dots included, so the name
  // cannot climb out of /data.
  EXPECT_EQ(client_log_path(data, "../../x"), "/data/______x.log");
  EXPECT_EQ(client_log_path(data, ""), "/data/.log");
  // The leading slash has to go as well: joining a path with an absolute one drops the left side,
  // here /data.
  EXPECT_EQ(client_log_path(data, "/etc/passwd"), "/data/_etc_passwd.log");
}

TEST(ClientLogTest, AppendsLinesAndCreatesTheFolder) {
  TempDir dir;
  const auto data_dir = dir / "korvalent-testnet";
  // Under a umask of 022 a file created with default modes would be readable by group and others,
  // so the mode checks below show that append_client_log narrows them itself. The mask belongs to
  // the whole process and is put back after the call that creates folder and file.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(append_client_log(data_dir, "desktop-app", "info", "first").ok());
  ::umask(old_mask);
  ASSERT_TRUE(append_client_log(data_dir, "desktop-app", "error", "second").ok());
  // Only the file name is cleaned; the line inside keeps the client name as the caller gave it,
  // which the last check relies on.
  ASSERT_TRUE(append_client_log(data_dir, "../../x", "info", "escaped?").ok());
  // What the pages log is the user's alone.
  struct stat st {};
  ASSERT_EQ(::stat(data_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((data_dir / "desktop-app.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string text = read_file(data_dir / "desktop-app.log");
  const std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} (INFO|ERROR) desktop-app\] \w+)");
  std::istringstream lines(text);
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 2u) << text;
  EXPECT_TRUE(std::regex_match(got[0], line)) << got[0];
  EXPECT_TRUE(got[1].ends_with(" ERROR desktop-app] second")) << got[1];
  EXPECT_TRUE(fs::exists(data_dir / "______x.log"));
  EXPECT_TRUE(read_file(data_dir / "______x.log").ends_with(" INFO ../../x] escaped?\n"));
}

TEST(ClientLogTest, ConcurrentCallsAppendWholeLines) {
  TempDir dir;
  constexpr int kThreads = 8, kLines = 200;
  // The long payload makes mixed writes visible: the pattern below demands exactly 300 p's after
  // the two numbers and nothing behind them.
  const std::string payload(300, 'p');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        EXPECT_TRUE(append_client_log(dir.path(), "c", "info",
                                      std::to_string(t) + ":" + std::to_string(i) + payload)
                        .ok());
      }
    });
  }
  // Every writer has to be done before the file is read, or the count could fall short of 8 * 200
  // = 1600.
  for (auto& t : threads) t.join();

  std::istringstream lines(read_file(dir / "c.log"));
  const std::regex whole(R"(\[[^\]]+ INFO c\] \d+:\d+p{300})");
  int count = 0;
  for (std::string l; std::getline(lines, l); ++count) {
    ASSERT_TRUE(std::regex_match(l, whole)) << l.substr(0, 80);
  }
  EXPECT_EQ(count, kThreads * kLines);
}

// Calls that run as tasks on several threads, later ones finishing their
// work first, still append in the order they arrived.
TEST(ClientLogTest, TasksAppendInTheOrderTheCallsArrived) {
  TempDir dir;
  webframe::Runtime runtime(4);
  ClientLogOrder order;
  constexpr int kCalls = 40;
  std::atomic<int> done{0};
  for (int i = 0; i < kCalls; ++i) {
    // The turn is taken here, on the one thread that runs the loop. Taken inside the task, it
    // would follow the order in which tasks happen to start.
    auto turn = order.next_turn();
    // i and turn are copied since both end with this pass of the loop; the rest is held by
    // reference. The copied turn goes with the closure, so the next call stays blocked until then.
    runtime.spawn([&, i, turn]() -> webframe::Task<void> {
      // Early calls dawdle so that, unordered, later ones would overtake them.
      co_await webframe::sleep_for(std::chrono::milliseconds((kCalls - i) % 7));
      // Call 0 has slept 40 % 7 = 5 ms and call 5 has slept 35 % 7 = 0 ms, so call 5 tends to get
      // here first and must wait for the five before it.
      co_await turn->wait();
      auto job = [&] { return append_client_log(dir.path(), "c", "info", std::to_string(i)); };
      EXPECT_TRUE((co_await webframe::run_blocking(std::move(job))).ok());
      ++done;
    });
  }
  ASSERT_TRUE(testing::eventually([&] { return done == kCalls; }));

  std::istringstream lines(read_file(dir / "c.log"));
  int expected = 0;
  for (std::string l; std::getline(lines, l); ++expected) {
    // Line n of the file must end with the number of call n, counted from 0.
    EXPECT_TRUE(l.ends_with("] " + std::to_string(expected))) << l;
  }
  EXPECT_EQ(expected, kCalls);
}

TEST(ClientLogTest, ErrorTexts) {
  TempDir dir;
  // A plain file stands where a parent folder is needed, so creating file/sub cannot succeed.
  testing::write_file(dir / "file", "x");
  auto no_dir = append_client_log(dir / "file/sub", "c", "info", "m");
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error(), "Failed to create data dir: Not a directory");

  // A folder that bears the log file's name lets the folder step pass and makes the open fail.
  fs::create_directories(dir / "c.log");
  auto no_open = append_client_log(dir.path(), "c", "info", "m");
  ASSERT_FALSE(no_open.ok());
  EXPECT_EQ(no_open.error(), "Failed to open log file: Is a directory");

  // /dev/full accepts the open and refuses every write.
  const fs::path full_dir = dir / "full";
  fs::create_directories(full_dir);
  fs::create_symlink("/dev/full", full_dir / "c.log");
  auto no_write = append_client_log(full_dir, "c", "info", "m");
  ASSERT_FALSE(no_write.ok());
  EXPECT_EQ(no_write.error(), "Failed to write log: No space left on device");
}

}  // namespace
}  // namespace lanternhub
