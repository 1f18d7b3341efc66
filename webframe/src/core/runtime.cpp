#include "webframe/runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace webframe {

namespace {

// A broken invariant: no caller can recover, and a lock its holder left
// behind must never be seen by anyone, so the process ends here.
[[noreturn]] void internal_error(std::exception_ptr e) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    what = x.what();
  } catch (...) {
  }
  std::fprintf(stderr, "internal error: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

Task<void> run_keeping_alive(std::function<Task<void>()> make) {
  co_await make();
}

// Closes the hand-back state when its context shuts down, which happens
// before the context's scheduler goes.
class HandBackService : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;
  explicit HandBackService(asio::execution_context& context)
      : service(context), state_(std::make_shared<detail::HandBackState>()) {}
  std::shared_ptr<detail::HandBackState> state() const { return state_; }

 private:
  void shutdown() override {
    std::lock_guard lock(state_->m);
    state_->closed = true;
  }

  std::shared_ptr<detail::HandBackState> state_;
};

asio::execution_context::id HandBackService::id;

}  // namespace

std::shared_ptr<detail::HandBackState> detail::hand_back_state(asio::execution_context& context) {
  return asio::use_service<HandBackService>(context).state();
}

Runtime::Runtime(unsigned threads) : guard_(asio::make_work_guard(io_)) {
  threads = std::max(1U, threads);
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      try {
        io_.run();
      } catch (...) {
        internal_error(std::current_exception());
      }
    });
  }
}

Runtime::~Runtime() {
  stop();
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

void Runtime::spawn(Task<void> task) {
  asio::co_spawn(io_, std::move(task), [](std::exception_ptr e) {
    if (e) internal_error(e);
  });
}

void Runtime::spawn(std::function<Task<void>()> make) {
  spawn(run_keeping_alive(std::move(make)));
}

void Runtime::post(std::function<void()> fn) {
  asio::post(io_, std::move(fn));
}

void Runtime::stop() {
  guard_.reset();
  io_.stop();
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

Task<AsyncMutex::Guard> AsyncMutex::lock() {
  bool acquired = false;
  {
    std::lock_guard lock(m_);
    if (!locked_) acquired = locked_ = true;
  }
  if (!acquired) {
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this](auto handler) {
          auto ex = asio::get_associated_executor(handler);
          // std::function needs a copyable target; the handler is move-only.
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          auto resume = [ex, shared] { asio::post(ex, [shared] { (*shared)(); }); };
          std::unique_lock lock(m_);
          if (!locked_) {
            // Freed between our first look and now.
            locked_ = true;
            lock.unlock();
            resume();
            return;
          }
          waiters_.push_back(std::move(resume));
        },
        asio::use_awaitable);
  }
  co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard lock(m_);
  if (locked_) return std::nullopt;
  locked_ = true;
  return Guard(this);
}

void AsyncMutex::unlock() {
  std::function<void()> next;
  {
    std::lock_guard lock(m_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // The lock passes straight to the first waiter and is never free in
    // between, so a newcomer cannot overtake the queue.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();
}

}  // namespace webframe
