#include "webframe/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace webframe {

namespace {

using namespace std::chrono_literals;

std::string os_error_text(int err) {
  return std::system_category().message(err);
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The child dup2()s its sources onto 0, 1 and 2; a source that is itself one
// of those could be overwritten before it is copied, so keep them above.
Result<Fd> above_stdio(Fd fd) {
  if (fd.get() > 2) return fd;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return make_error(os_error_text(errno));
  return Fd(moved);
}

struct Pipe {
  Fd read, write;
};

Result<Pipe> make_pipe() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return make_error(os_error_text(errno));
  Fd r(p[0]), w(p[1]);
  auto r2 = above_stdio(std::move(r));
  if (!r2) return std::move(r2).take_error();
  auto w2 = above_stdio(std::move(w));
  if (!w2) return std::move(w2).take_error();
  return Pipe{std::move(*r2), std::move(*w2)};
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool has_nul(std::string_view s) {
  return s.find('\0') != std::string_view::npos;
}

std::string_view env_key(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// The child's environment: ours minus the dropped and the overridden names,
// then the extra variables. Our own environment is only read.
std::vector<std::string> child_environment(const SpawnOptions& o) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string key(env_key(entry));
    if (std::find(o.drop_env.begin(), o.drop_env.end(), key) != o.drop_env.end()) continue;
    if (key == kAutomationSocketEnv || key == kChildAutomationSocketEnv) continue;
    if (o.extra_env.count(key) != 0) continue;
    env.emplace_back(entry);
  }
  const char* child_socket = std::getenv(kChildAutomationSocketEnv);
  if (child_socket && *child_socket && o.extra_env.count(kAutomationSocketEnv) == 0) {
    env.push_back(std::string(kAutomationSocketEnv) + "=" + child_socket);
  }
  for (const auto& [k, v] : o.extra_env) env.push_back(k + "=" + v);
  return env;
}

// Where exec looks for the program: a name without a slash is searched on
// the child's PATH, as a shell does; anything else is used as given.
std::vector<std::string> program_candidates(const std::string& program,
                                            const std::vector<std::string>& env) {
  if (program.find('/') != std::string::npos) return {program};
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const auto& e : env)
    if (e.starts_with("PATH=")) path = e.substr(5);
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(':', start);
    std::string candidate =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (candidate.empty()) candidate.push_back('.');
    candidate.append(1, '/').append(program);
    out.push_back(std::move(candidate));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Everything the child needs, prepared before fork(): after it only
// async-signal-safe calls are allowed (another thread may hold malloc's lock).
struct ChildPlan {
  char* const* argv;
  char* const* envp;
  char* const* candidates;
  const char* cwd;  // nullptr: keep ours
  int stdin_fd;
  int stdout_fd;  // -1: inherit
  int stderr_fd;  // -1: inherit
  int status_fd;
  int fd_limit;
  bool new_session;
  bool death_signal;
  pid_t parent;
};

[[noreturn]] void report_and_exit(int status_fd, int err) {
  ssize_t n;
  do {
    n = ::write(status_fd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& p) {
  // Handlers of ours must not run in the child before exec, and a program
  // expects SIGPIPE at its default. Ignored signals stay ignored, as exec
  // would keep them.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    const bool handled = old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN;
    if (handled || sig == SIGPIPE) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      ::sigemptyset(&dfl.sa_mask);
      ::sigaction(sig, &dfl, nullptr);
    }
  }
  if (p.new_session && ::setsid() < 0) report_and_exit(p.status_fd, errno);
  if (p.death_signal) {
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) report_and_exit(p.status_fd, errno);
    // The parent may have died before prctl took effect; then the signal
    // never comes, so act on it now.
    if (::getppid() != p.parent) ::_exit(128 + SIGTERM);
  }
  if (::dup2(p.stdin_fd, 0) < 0) report_and_exit(p.status_fd, errno);
  if (p.stdout_fd >= 0 && ::dup2(p.stdout_fd, 1) < 0) report_and_exit(p.status_fd, errno);
  if (p.stderr_fd >= 0 && ::dup2(p.stderr_fd, 2) < 0) report_and_exit(p.status_fd, errno);
  if (p.cwd != nullptr && ::chdir(p.cwd) != 0) report_and_exit(p.status_fd, errno);
  // Descriptors that a library opened without O_CLOEXEC must not leak into
  // the program (a lock file held open by a child outlives its owner).
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < p.fd_limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int err = ENOENT;
  bool denied = false;
  for (char* const* c = p.candidates; *c != nullptr; ++c) {
    ::execve(*c, p.argv, p.envp);
    err = errno;
    if (err == EACCES) {
      denied = true;
    } else if (err != ENOENT && err != ENOTDIR) {
      break;
    }
  }
  report_and_exit(p.status_fd, (denied && (err == ENOENT || err == ENOTDIR)) ? EACCES : err);
}

int descriptor_limit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 65536;
  return static_cast<int>(std::min<rlim_t>(rl.rlim_cur, 65536));
}

// A value that is never destroyed: process-wide facilities that threads may
// still use while static destructors run at exit.
template <class T>
class NoDestructor {
 public:
  NoDestructor() { ::new (storage_) T(); }
  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

// The kernel sends the parent-death signal when the thread that forked the
// child ends, not the process. Children that must die with this process are
// therefore forked from this one thread, which runs until the process ends.
class SpawnerThread {
 public:
  static SpawnerThread& instance() {
    static NoDestructor<SpawnerThread> spawner;
    return spawner.get();
  }

  // Runs `job` on the spawner thread and waits for it. False when the thread
  // cannot be started.
  bool run(const std::function<void()>& job) {
    std::unique_lock lock(m_);
    if (!started_) {
      try {
        std::thread(&SpawnerThread::loop, this).detach();
      } catch (const std::system_error&) {
        return false;
      }
      started_ = true;
    }
    Job j{&job, false};
    queue_.push_back(&j);
    work_.notify_one();
    done_.wait(lock, [&] { return j.done; });
    return true;
  }

 private:
  struct Job {
    const std::function<void()>* fn;
    bool done;
  };

  void loop() {
    // Signals for the process are handled by the other threads.
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(m_);
    for (;;) {
      work_.wait(lock, [&] { return !queue_.empty(); });
      Job* j = queue_.front();
      queue_.pop_front();
      lock.unlock();
      (*j->fn)();
      lock.lock();
      j->done = true;
      done_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job*> queue_;
  bool started_ = false;
};

// A child left running when its handle goes: someone must still collect its
// exit status, or it stays a zombie for as long as we run.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      sigset_t all;
      ::sigfillset(&all);
      ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie once it ends; nothing better
    // is possible here.
  }
}

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
  if (!options.parent_death_signal) return spawn_on_this_thread(options);
  std::optional<Result<ChildProcess>> result;
  const std::function<void()> job = [&] {
    try {
      result.emplace(spawn_on_this_thread(options));
    } catch (const std::exception& e) {
      result.emplace(make_error(e.what()));
    }
  };
  if (!SpawnerThread::instance().run(job))
    return make_error("Failed to start the thread that creates child processes");
  return std::move(*result);
}

Result<ChildProcess> ChildProcess::spawn_on_this_thread(const SpawnOptions& o) {
  const std::string& program = o.program.native();
  if (program.empty()) return make_error(os_error_text(ENOENT));
  bool nul = has_nul(program) || (o.cwd && has_nul(o.cwd->native()));
  for (const auto& a : o.args) nul = nul || has_nul(a);
  for (const auto& [k, v] : o.extra_env) {
    if (k.empty() || k.find('=') != std::string::npos || has_nul(k))
      return make_error("Invalid environment variable name: " + k);
    nul = nul || has_nul(v);
  }
  if (nul) return make_error("Invalid argument: a NUL byte in the command or its environment");

  std::vector<std::string> argv_s;
  argv_s.reserve(o.args.size() + 1);
  argv_s.push_back(program);
  argv_s.insert(argv_s.end(), o.args.begin(), o.args.end());
  std::vector<std::string> env_s = child_environment(o);
  std::vector<std::string> cand_s = program_candidates(program, env_s);
  const auto argv = pointers(argv_s);
  const auto envp = pointers(env_s);
  const auto cands = pointers(cand_s);
  const std::string cwd = o.cwd ? o.cwd->native() : std::string();

  Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null_in.get() < 0) return make_error(os_error_text(errno));
  auto devnull = above_stdio(std::move(null_in));
  if (!devnull) return std::move(devnull).take_error();
  Pipe out, err;
  if (o.pipe_output) {
    auto p1 = make_pipe();
    if (!p1) return std::move(p1).take_error();
    auto p2 = make_pipe();
    if (!p2) return std::move(p2).take_error();
    out = std::move(*p1);
    err = std::move(*p2);
  }
  auto status = make_pipe();
  if (!status) return std::move(status).take_error();

  const ChildPlan plan{.argv = argv.data(),
                       .envp = envp.data(),
                       .candidates = cands.data(),
                       .cwd = o.cwd ? cwd.c_str() : nullptr,
                       .stdin_fd = devnull->get(),
                       .stdout_fd = out.write.get(),
                       .stderr_fd = err.write.get(),
                       .status_fd = status->write.get(),
                       .fd_limit = descriptor_limit(),
                       .new_session = o.new_session,
                       .death_signal = o.parent_death_signal,
                       .parent = ::getpid()};

  // Blocked until the child has reset its handlers, so none of ours runs in it.
  sigset_t all, saved;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::fork();
  if (pid == 0) run_child(plan);
  const int fork_err = errno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) return make_error(os_error_text(fork_err));

  status->write.reset();
  out.write.reset();
  err.write.reset();
  devnull->reset();

  // The status pipe closes without data when exec succeeded; a failure
  // before or in exec sends its errno.
  int child_err = 0;
  ssize_t n;
  do {
    n = ::read(status->read.get(), &child_err, sizeof child_err);
  } while (n < 0 && errno == EINTR);
  if (n != 0) {
    const int read_err = errno;
    if (n != static_cast<ssize_t>(sizeof child_err)) ::kill(pid, SIGKILL);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof child_err)) return make_error(os_error_text(child_err));
    return make_error(n < 0 ? os_error_text(read_err) : "Failed to start the child process");
  }

  ChildProcess child;
  child.pid_ = pid;
  child.stdout_fd_ = out.read.release();
  child.stderr_fd_ = err.read.release();
  child.kill_on_release_ = o.kill_on_release;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      stdout_fd_(std::exchange(o.stdout_fd_, -1)),
      stderr_fd_(std::exchange(o.stderr_fd_, -1)),
      kill_on_release_(o.kill_on_release_),
      exit_code_(std::exchange(o.exit_code_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    release();
    pid_ = std::exchange(o.pid_, -1);
    stdout_fd_ = std::exchange(o.stdout_fd_, -1);
    stderr_fd_ = std::exchange(o.stderr_fd_, -1);
    kill_on_release_ = o.kill_on_release_;
    exit_code_ = std::exchange(o.exit_code_, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  release();
}

void ChildProcess::release() {
  if (stdout_fd_ >= 0) ::close(std::exchange(stdout_fd_, -1));
  if (stderr_fd_ >= 0) ::close(std::exchange(stderr_fd_, -1));
  if (pid_ > 0 && !exit_code_) {
    auto state = try_wait();
    if (state.ok() && !state->has_value()) {
      if (kill_on_release_) {
        ::kill(pid_, SIGKILL);
        (void)wait();
      } else {
        reap_in_background(pid_);
      }
    }
  }
  pid_ = -1;
  exit_code_.reset();
}

Result<std::optional<int>> ChildProcess::try_wait() {
  if (exit_code_) return exit_code_;
  if (pid_ <= 0) return make_error("No child process");
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return make_error(os_error_text(errno));
  if (r == 0) return std::optional<int>();
  exit_code_ = exit_code_of(status);
  return exit_code_;
}

namespace {

// Until we reap it, the pid of our child cannot be reused, so signalling an
// unreaped child always reaches the right process.
Result<void> signal_child(int pid, bool reaped, int sig) {
  if (reaped) return ok();
  if (pid <= 0) return make_error("No child process");
  if (::kill(pid, sig) != 0) return make_error(os_error_text(errno));
  return ok();
}

}  // namespace

Result<void> ChildProcess::terminate() {
  return signal_child(pid_, exit_code_.has_value(), SIGTERM);
}

Result<void> ChildProcess::kill() {
  return signal_child(pid_, exit_code_.has_value(), SIGKILL);
}

Result<int> ChildProcess::wait() {
  if (exit_code_) return *exit_code_;
  if (pid_ <= 0) return make_error("No child process");
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return make_error(os_error_text(errno));
  exit_code_ = exit_code_of(status);
  return *exit_code_;
}

Result<std::optional<int>> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  auto state = try_wait();
  if (!state || state->has_value()) return state;
  const auto deadline = std::chrono::steady_clock::now() + limit;

  // A pidfd turns readable when the child ends, so the wait needs no polling.
  const int raw = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (raw >= 0) {
    const Fd pidfd(raw);
    for (;;) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= 0ms) break;
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      pollfd p{pidfd.get(), POLLIN, 0};
      const int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(ms, INT_MAX)));
      if (n < 0 && errno == EINTR) continue;
      if (n != 0) break;
    }
  }
  // Without a pidfd (older kernels), or to be sure after it, poll the status.
  for (auto pause = 1ms;; pause = std::min<std::chrono::milliseconds>(pause * 2, 20ms)) {
    state = try_wait();
    if (!state || state->has_value()) return state;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= 0ms) return std::optional<int>();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, left));
  }
}

int ChildProcess::take_stdout() {
  return std::exchange(stdout_fd_, -1);
}
int ChildProcess::take_stderr() {
  return std::exchange(stderr_fd_, -1);
}

}  // namespace webframe
