/*
 * Runs real child processes, mostly short /bin/sh scripts, and checks what ChildProcess reports
 * about them and what each child sees of its parent. A test fills a SpawnOptions, spawns, takes
 * the pipe ends and reads them out, then waits for the exit code. Once taken, a pipe end belongs
 * to the test, and the reading helpers for whole streams close it. The tests share the
 * process-wide environment, child list and subreaper flag, so each must put back what it changes
 * and leave no child behind. The parent-death tests use a helper program that reports when its
 * signal handler is ready.
 */
#include "webframe/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "webframe/testing/eventually.h"
#include "webframe/testing/processes.h"
#include "webframe/testing/temp_dir.h"

namespace webframe {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using webframe::testing::eventually;
using webframe::testing::process_exists;
using webframe::testing::TempDir;

SpawnOptions sh(std::string script) {
  SpawnOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", std::move(script)};
  return o;
}

// A function that returns a value cannot use the ASSERT macros, and without a child there is
// nothing to return. A failed spawn therefore records its error and aborts the whole test program.
ChildProcess spawn_ok(const SpawnOptions& o) {
  auto c = ChildProcess::spawn(o);
  if (!c) {
    ADD_FAILURE() << "spawn failed: " << c.error();
    std::abort();
  }
  return std::move(c).value();
}

// Reads both pipes at once until both end, as a reader must: a child that
// fills one pipe while we wait on the other would stall forever.
std::pair<std::string, std::string> read_both(int out, int err) {
  std::string text[2];
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    // A timeout of 30 seconds or a poll error ends the loop with the text read so far, so a stuck
    // child shows up as a failed comparison and not as a hang.
    if (poll(fds, 2, 30000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      // Reading a pipe that poll did not report would block while the other one fills up. A
      // hang-up also sets revents, and the read below then returns 0 for the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        text[i].append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the ended stream keeps its slot, and its index still
        // matches text[i].
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // Reached with open descriptors only after a timeout or poll error. Either way both are closed
  // on return, so callers must not close them again.
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  return {text[0], text[1]};
}

// /dev/null is at its end at once, so the second slot closes in the first round and the loop goes
// on with `fd` alone. Takes over `fd` and closes it.
std::string read_all(int fd) {
  return read_both(fd, open("/dev/null", O_RDONLY)).first;
}

// Reads byte by byte so that nothing after the line feed is consumed. The descriptor stays open
// for the caller to close; an empty result means an empty line, the end or a read error.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

// The state letter follows the command name, which stands in parentheses and may itself hold
// spaces or a ")". Searching from the back copes with that: in "42 (a) b) S 1" the last ")" is
// followed by a space and then "S". Gives '?' when the entry cannot be read.
char proc_state(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const auto close_paren = stat.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= stat.size() ? '?'
                                                                            : stat[close_paren + 2];
}

TEST(ChildProcess, ExitCodesAreKeptOnceKnown) {
  const struct {
    const char* script;
    // Death by a signal is reported as 128 plus its number, as shells do: SIGTERM is 15, giving
    // 143, and SIGKILL is 9, giving 137.
    int code;
  } cases[] = {
      {"exit 0", 0},     {"exit 3", 3},          {"exit 5", 5},
      {"exit 255", 255}, {"kill -TERM $$", 143}, {"kill -KILL $$", 137},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = spawn_ok(sh(c.script));
    auto code = child.wait();
    ASSERT_TRUE(code.ok()) << code.error();
    EXPECT_EQ(*code, c.code);
    // The kernel hands out an exit status once, so this answer and the last wait() below must come
    // from the value the object kept.
    auto again = child.try_wait();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, std::optional<int>(c.code));
    EXPECT_FALSE(child.running());
    // The pid is reaped and may already belong to someone else: no signal.
    EXPECT_TRUE(child.terminate().ok());
    EXPECT_TRUE(child.kill().ok());
    EXPECT_EQ(*child.wait(), c.code);
  }
}

TEST(ChildProcess, RunningChildIsQueriedWithoutBlockingAndStopsOnTerminate) {
  // With exec, sleep takes the shell's place under the same pid, so the signal reaches it directly
  // and no sleep is left behind by a dead shell.
  auto child = spawn_ok(sh("exec sleep 1000"));
  auto state = child.try_wait();
  ASSERT_TRUE(state.ok());
  EXPECT_FALSE(state->has_value());
  EXPECT_TRUE(child.running());
  // Running out of time is a success with an empty optional, not an error.
  auto bounded = child.wait_for(50ms);
  ASSERT_TRUE(bounded.ok());
  EXPECT_FALSE(bounded->has_value());

  ASSERT_TRUE(child.terminate().ok());
  auto ended = child.wait_for(10s);
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(*ended, std::optional<int>(128 + SIGTERM));
  EXPECT_FALSE(child.running());
}

TEST(ChildProcess, PipesCarryBothStreamsToTheirEnd) {
  // Far more than a pipe buffer on both streams, no line feed at the end,
  // and a first line that shows what reading standard input gives.
  auto o =
      sh("read x; echo \"stdin:$?\"; i=0; while [ $i -lt 3000 ]; do "
         "echo \"out $i ........................................................\"; "
         "echo \"err $i ........................................................\" >&2; "
         "i=$((i+1)); done; printf tail; printf etail >&2");
  // Each stream carries 3000 lines of some 60 bytes, about 180,000 bytes against the usual 64 KiB
  // of a Linux pipe.
  o.pipe_output = true;
  auto child = spawn_ok(o);
  const int out = child.take_stdout();
  const int err = child.take_stderr();
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  EXPECT_EQ(child.take_stdout(), -1);
  auto [out_text, err_text] = read_both(out, err);
  // The wait has to come after the reading: a child blocked on a full pipe would never exit.
  EXPECT_EQ(*child.wait(), 0);

  std::istringstream out_lines(out_text), err_lines(err_text);
  std::string line;
  std::getline(out_lines, line);
  // The shell's read returns 1 at the end of input, so the child finds its standard input empty
  // instead of waiting for a terminal.
  EXPECT_EQ(line, "stdin:1");
  int n = 0;
  while (std::getline(out_lines, line) && line != "tail") {
    // rfind from position 0 is a prefix test. The space after the number keeps "out 1 " from
    // matching "out 10 ", so a lost, repeated or reordered line fails here.
    ASSERT_EQ(line.rfind("out " + std::to_string(n) + " ", 0), 0u) << line;
    ++n;
  }
  EXPECT_EQ(n, 3000);
  EXPECT_EQ(line, "tail");
  n = 0;
  while (std::getline(err_lines, line) && line != "etail") ++n;
  EXPECT_EQ(n, 3000);
  EXPECT_EQ(line, "etail");
}

TEST(ChildProcess, OutputIsInheritedWithoutPipes) {
  auto child = spawn_ok(sh("exit 0"));
  EXPECT_EQ(child.take_stdout(), -1);
  EXPECT_EQ(child.take_stderr(), -1);
  EXPECT_EQ(*child.wait(), 0);
}

TEST(ChildProcess, EnvironmentIsBuiltForTheChildAlone) {
  setenv("WF_TEST_DROP", "gone", 1);
  setenv("WF_TEST_KEEP", "parent", 1);
  setenv("WF_TEST_OVERRIDE", "parent", 1);
  setenv(webframe::kAutomationSocketEnv, "/tmp/ours.sock", 1);
  auto o = sh("env");
  o.pipe_output = true;
  o.extra_env = {{"WF_TEST_OVERRIDE", "child"},
                 {"WF_TEST_SECRET", "pa ss=word \xC3\xA9"},
                 {"WF_TEST_EMPTY", ""}};
  o.drop_env = {"WF_TEST_DROP"};
  auto child = spawn_ok(o);
  const std::string text = read_all(child.take_stdout());
  EXPECT_EQ(*child.wait(), 0);

  std::map<std::string, std::string> env;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Splitting at the first "=" keeps a later one in the value, as in "pa ss=word".
    const auto eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  EXPECT_EQ(env.count("WF_TEST_DROP"), 0u);
  EXPECT_EQ(env.count(webframe::kAutomationSocketEnv), 0u);  // never inherited
  EXPECT_EQ(env["WF_TEST_KEEP"], "parent");
  EXPECT_EQ(env["WF_TEST_OVERRIDE"], "child");
  EXPECT_EQ(env["WF_TEST_SECRET"], "pa ss=word \xC3\xA9");
  // Must come before the lookup below, since operator[] would insert an empty string for a missing
  // name and make that check pass.
  ASSERT_EQ(env.count("WF_TEST_EMPTY"), 1u);
  EXPECT_EQ(env["WF_TEST_EMPTY"], "");

  // The changes made for the child must not have touched this process's own environment.
  EXPECT_STREQ(getenv("WF_TEST_DROP"), "gone");
  EXPECT_STREQ(getenv("WF_TEST_OVERRIDE"), "parent");
  EXPECT_EQ(getenv("WF_TEST_SECRET"), nullptr);
  EXPECT_EQ(getenv("WF_TEST_EMPTY"), nullptr);
  unsetenv("WF_TEST_DROP");
  unsetenv("WF_TEST_KEEP");
  unsetenv("WF_TEST_OVERRIDE");

  // Set for the child on purpose, it is passed on.
  o.extra_env = {{webframe::kAutomationSocketEnv, "/tmp/theirs.sock"}};
  auto told = spawn_ok(o);
  EXPECT_NE(read_all(told.take_stdout()).find("WEBFRAME_AUTOMATION_SOCKET=/tmp/theirs.sock\n"),
            std::string::npos);
  EXPECT_EQ(*told.wait(), 0);

  // A socket named for the children becomes theirs, and goes no further.
  setenv(webframe::kChildAutomationSocketEnv, "/tmp/child.sock", 1);
  // With the explicit value gone, the socket can reach the child only through the variable set
  // above, while this process's own socket variable is still set.
  o.extra_env.clear();
  auto child_of_test = spawn_ok(o);
  const std::string child_env = read_all(child_of_test.take_stdout());
  EXPECT_EQ(*child_of_test.wait(), 0);
  EXPECT_NE(child_env.find("WEBFRAME_AUTOMATION_SOCKET=/tmp/child.sock\n"), std::string::npos);
  EXPECT_EQ(child_env.find("WEBFRAME_AUTOMATION_CHILD_SOCKET"), std::string::npos);
  EXPECT_EQ(child_env.find("/tmp/ours.sock"), std::string::npos);
  unsetenv(webframe::kChildAutomationSocketEnv);
  unsetenv(webframe::kAutomationSocketEnv);
}

TEST(ChildProcess, ArgumentsAndWorkingFolderReachTheChildUnchanged) {
  TempDir dir;
  SpawnOptions o;
  o.program = "sh";  // a bare name is looked up on PATH
  // The "sh" after the script becomes $0, so the loop starts at "two words". The brackets make the
  // empty argument and the argument boundaries visible.
  o.args = {"-c",     "pwd; for a; do printf '[%s]\\n' \"$a\"; done",
            "sh",     "two words",
            "",       "'quoted' \"x\"",
            "$HOME;*"};
  o.cwd = dir.path();
  o.pipe_output = true;
  auto child = spawn_ok(o);
  const std::string text = read_all(child.take_stdout());
  EXPECT_EQ(*child.wait(), 0);
  EXPECT_EQ(text, dir.path().string() + "\n[two words]\n[]\n['quoted' \"x\"]\n[$HOME;*]\n");
}

TEST(ChildProcess, FailedStartsAreErrorsNotChildren) {
  TempDir dir;
  const fs::path not_executable = dir.path() / "plain.txt";
  std::ofstream(not_executable) << "#!/bin/sh\nexit 0\n";
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);

  SpawnOptions missing_cwd = sh("exit 0");
  missing_cwd.cwd = dir.path() / "no-such-folder";
  // The length of 8 is needed because a plain C string would end at the NUL and lose the "b".
  SpawnOptions nul_arg = sh(std::string("echo a\0b", 8));

  const struct {
    const char* name;
    SpawnOptions options;
    const char* text;
  } cases[] = {
      {"missing path", SpawnOptions{.program = dir.path() / "no-such-program"},
       "No such file or directory"},
      {"missing bare name", SpawnOptions{.program = "webframe-no-such-program"},
       "No such file or directory"},
      {"not executable", SpawnOptions{.program = not_executable}, "Permission denied"},
      {"missing working folder", missing_cwd, "No such file or directory"},
      {"NUL in an argument", nul_arg, "NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto child = ChildProcess::spawn(c.options);
    ASSERT_FALSE(child.ok());
    EXPECT_NE(child.error().find(c.text), std::string::npos) << child.error();
  }
  // Every failed fork was reaped on the spot.
  int status;
  // -1 means that this process has no children at all; 0 would mean one still running, and a pid
  // one that had not been reaped. A child left over from an earlier test would fail this too.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

TEST(ChildProcess, OurDescriptorsDoNotLeakIntoTheChild) {
  const int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 0);
  auto o = sh("if [ -e /proc/self/fd/" + std::to_string(fd) +
              " ]; then echo leaked; else echo closed; fi");
  o.pipe_output = true;
  auto child = spawn_ok(o);
  EXPECT_EQ(read_all(child.take_stdout()), "closed\n");
  EXPECT_EQ(*child.wait(), 0);
  close(fd);
}

TEST(ChildProcess, ReleasingARunningChildKillsAndReapsIt) {
  int first_pid, second_pid;
  {
    auto first = spawn_ok(sh("exec sleep 1000"));
    first_pid = first.pid();
    // The new child starts before the old one is released, so both live for a moment. The checks
    // below do not poll: the release must have killed and reaped by the time it returns.
    first = spawn_ok(sh("exec sleep 1000"));  // the move-assignment releases the first
    second_pid = first.pid();
    EXPECT_FALSE(process_exists(first_pid));
    EXPECT_TRUE(process_exists(second_pid));
  }
  EXPECT_FALSE(process_exists(second_pid));
}

TEST(ChildProcess, ReleasedChildKeepsRunningAndLeavesNoZombie) {
  auto o = sh("exec sleep 1000");
  o.kill_on_release = false;
  int pid;
  {
    auto child = spawn_ok(o);
    pid = child.pid();
  }
  ASSERT_TRUE(process_exists(pid));
  EXPECT_NE(proc_state(pid), 'Z');
  EXPECT_EQ(::kill(pid, 0), 0);
  // It ends on its own (here by our signal); the entry must then go away.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  // Polled, because the signal's effect and the removal of the entry come some time after kill
  // returns.
  EXPECT_TRUE(eventually([&] { return !process_exists(pid); }));
}

TEST(ChildProcess, NewSessionOnlyWhenAsked) {
  for (bool new_session : {false, true}) {
    SCOPED_TRACE(new_session);
    // The session id is the sixth field of stat. Splitting at spaces works here because the name
    // "(sh)" contains none.
    auto o = sh("read -r _ _ _ _ _ sid _ < /proc/$$/stat; echo $sid");
    o.pipe_output = true;
    o.new_session = new_session;
    auto child = spawn_ok(o);
    const int sid = std::stoi(read_all(child.take_stdout()));
    EXPECT_EQ(*child.wait(), 0);
    // A session leader's session id is its own pid; otherwise the child shares the session of this
    // test.
    EXPECT_EQ(sid, new_session ? child.pid() : getsid(0));
  }
}

TEST(ChildProcess, ParentDeathSignalReachesTheChildWhenItsParentDies) {
  TempDir dir;
  const fs::path marker = dir.path() / "marker";
  // Orphans come to us, so the grandchild can be reaped and checked here.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  SpawnOptions o{.program = WEBFRAME_CORE_TEST_HELPER, .args = {"spawn-child", marker.string()}};
  o.pipe_output = true;
  auto helper = spawn_ok(o);
  const int out = helper.take_stdout();
  // The helper prints the pid only after the grandchild has said "ready", so its SIGTERM handler
  // is in place before the helper is killed.
  const std::string line = read_line(out);
  close(out);
  ASSERT_FALSE(line.empty()) << "helper failed";
  const int grandchild = std::stoi(line);
  EXPECT_FALSE(fs::exists(marker));

  // SIGKILL gives the helper no chance to pass anything on, so the grandchild's SIGTERM has to
  // come from the parent-death setting.
  ASSERT_TRUE(helper.kill().ok());
  EXPECT_EQ(*helper.wait(), 128 + SIGKILL);

  int status = 0;
  // waitpid fails until the orphan has been handed to this process, and returns 0 while it still
  // runs; both count as "not yet".
  const bool ended =
      eventually([&] { return waitpid(grandchild, &status, WNOHANG) == grandchild; });
  if (!ended) {
    ::kill(grandchild, SIGKILL);
    waitpid(grandchild, &status, 0);
  }
  // Cleared before the assertion, which would leave the test early and keep the flag set for later
  // tests.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(ended) << "the grandchild outlived its parent";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(marker);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "TERM");
}

TEST(ChildProcess, ParentDeathSignalDoesNotFireWhenTheSpawningThreadEnds) {
  TempDir dir;
  const fs::path marker = dir.path() / "marker";
  std::optional<Result<ChildProcess>> spawned;
  // Linux ties the parent-death signal to the thread that created the child, not to the whole
  // process, so the spawn is called from a thread that ends at once.
  std::thread([&] {
    SpawnOptions o{.program = WEBFRAME_CORE_TEST_HELPER, .args = {"wait-term", marker.string()}};
    o.pipe_output = true;
    o.parent_death_signal = true;
    spawned.emplace(ChildProcess::spawn(o));
  }).join();
  ASSERT_TRUE(spawned->ok()) << spawned->error();
  ChildProcess child = std::move(*spawned).value();
  const int out = child.take_stdout();
  // After "ready" a stray SIGTERM would leave the marker and an exit, which the checks below would
  // notice.
  EXPECT_EQ(read_line(out), "ready");
  close(out);
  // A signal tied to the ended thread would have arrived by now.
  auto state = child.wait_for(300ms);
  ASSERT_TRUE(state.ok());
  EXPECT_FALSE(state->has_value());
  EXPECT_FALSE(fs::exists(marker));
  ASSERT_TRUE(child.terminate().ok());
  // The helper catches SIGTERM, writes its marker and returns 0, so the code is 0 and not 143.
  EXPECT_EQ(*child.wait_for(10s), std::optional<int>(0));
  EXPECT_TRUE(fs::exists(marker));
}

}  // namespace
}  // namespace webframe
