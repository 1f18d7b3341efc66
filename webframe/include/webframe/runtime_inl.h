// Template definitions for runtime.h.
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace webframe {

namespace detail {

// Runs `fn` on a thread of its own, then completes `handler` on its own
// executor with the exception `fn` threw, if any. The executor counts the
// operation as outstanding work until the handler has run.
template <class Fn, class Handler>
void run_on_own_thread(Fn fn, Handler handler) {
  const auto ex = asio::get_associated_executor(handler);
  // The awaiting task may resume, and its runtime end, as soon as the handler
  // is posted: after the post the thread holds nothing that refers to the
  // context (the work count travels with the handler), and a context that
  // has shut down is not posted to at all.
  auto finish = [target = asio::any_io_executor(
                     asio::prefer(ex, asio::execution::outstanding_work.untracked)),
                 state = hand_back_state(asio::query(ex, asio::execution::context))](
                    asio::any_io_executor work, Handler h, std::exception_ptr error) {
    std::lock_guard lock(state->m);
    if (state->closed) {
      // Destroying either would reach into the dead context; let them leak.
      struct Orphan {
        Handler h;
        asio::any_io_executor work;
      };
      (void)std::make_unique<Orphan>(Orphan{std::move(h), std::move(work)}).release();
      return;
    }
    asio::post(target, [h = std::move(h), error, work = std::move(work)]() mutable {
      std::move(h)(error);
    });
  };
  asio::any_io_executor work = asio::prefer(ex, asio::execution::outstanding_work.tracked);
  try {
    std::thread([fn = std::move(fn), handler = std::move(handler), finish, work]() mutable {
      std::exception_ptr error;
      try {
        fn();
      } catch (...) {
        error = std::current_exception();
      }
      finish(std::move(work), std::move(handler), error);
    }).detach();
  } catch (...) {
    // No thread to run on: fail the await instead of leaving it pending.
    finish(std::move(work), std::move(handler), std::current_exception());
  }
}

// One coroutine per kind of result keeps each of them plain. (The g++ 12
// fault to mind here is a lambda temporary inside co_await: see runtime.h.)
template <class F>
Task<void> run_blocking_void(F fn) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr)>(
      [&fn](auto handler) { run_on_own_thread(std::move(fn), std::move(handler)); },
      asio::use_awaitable);
}

template <class R, class F>
Task<R> run_blocking_value(F fn) {
  // Lives in this frame, which stays put while the other thread fills it;
  // the post back to the executor orders the write before our read.
  std::optional<R> result;
  co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr)>(
      [&fn, &result](auto handler) {
        run_on_own_thread([fn = std::move(fn), &result]() mutable { result.emplace(fn()); },
                          std::move(handler));
      },
      asio::use_awaitable);
  co_return std::move(*result);
}

}  // namespace detail

template <class F>
auto run_blocking(F fn) -> Task<decltype(fn())> {
  using R = decltype(fn());
  if constexpr (std::is_void_v<R>) {
    return detail::run_blocking_void(std::move(fn));
  } else {
    return detail::run_blocking_value<R>(std::move(fn));
  }
}

}  // namespace webframe
