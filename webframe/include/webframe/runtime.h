// The async task runtime: Boost.Asio with C++20 coroutines on a small worker
// pool, timers, detached tasks and an asynchronous mutex.
#pragma once

// Before Asio: Boost 1.74's awaitable.hpp uses std::exchange but does not
// include <utility>.
#include <utility>
// Asio:
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace webframe {

namespace asio = boost::asio;
template <class T = void>
using Task = asio::awaitable<T>;

// Owns an io_context and the threads that run it; the threads live until the
// runtime is destroyed. A runtime may end while blocking calls of its tasks
// are still out; their results are then dropped. (Children that get a
// parent-death signal are created on a thread of their own that runs until
// the process ends, whichever thread asks.)
class Runtime {
 public:
  explicit Runtime(unsigned threads = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::io_context& context() { return io_; }

  // Starts a task that runs detached; an exception escaping it is a broken
  // invariant and ends the process after printing it.
  void spawn(Task<void> task);
  // As above for a coroutine function (a lambda, say); the function object is
  // kept alive until its task ends, so its captures stay valid.
  void spawn(std::function<Task<void>()> make);

  // Runs a plain function on a worker thread.
  void post(std::function<void()> fn);

  // Ends the worker threads' loops; pending tasks no longer run.
  void stop();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

namespace detail {

// Shared by an execution context and the threads that hand results back to
// it: a hand-back posts under `m`, and none posts once `closed` (set while
// the context shuts down), so a runtime may end while blocking calls are out.
struct HandBackState {
  std::mutex m;
  bool closed = false;
};
std::shared_ptr<HandBackState> hand_back_state(asio::execution_context& context);

}  // namespace detail

// Suspends the calling task for `d` without blocking its thread.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

// Runs a blocking function on a separate thread and resumes with its result,
// so that a task never blocks a runtime thread on file or process waits.
// The awaiting task resumes on its own executor; an exception thrown by `fn`
// is rethrown there.
//
// g++ 12 destroys a lambda temporary twice when it is written inside a
// co_await expression (a double free once it captures a string or a
// shared_ptr by value). Capture by reference there, or name the lambda first:
//   auto job = [path] { return read(path); };
//   auto text = co_await run_blocking(std::move(job));
// The same holds for every function called inside co_await.
template <class F>
auto run_blocking(F fn) -> Task<decltype(fn())>;

// A mutex whose waiters suspend instead of blocking their thread. Lock with
// `auto guard = co_await m.lock();`; the guard unlocks when it is destroyed.
// Waiters get the lock in the order they asked for it; any thread may lock
// and unlock.
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        unlock();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    void unlock() {
      if (m_) std::exchange(m_, nullptr)->unlock();
    }
    bool owns_lock() const { return m_ != nullptr; }

   private:
    AsyncMutex* m_ = nullptr;
  };

  Task<Guard> lock();
  // Takes the lock only when it is free at once.
  std::optional<Guard> try_lock();

 private:
  void unlock();

  std::mutex m_;
  bool locked_ = false;
  std::deque<std::function<void()>> waiters_;
};

}  // namespace webframe

#include "webframe/runtime_inl.h"
