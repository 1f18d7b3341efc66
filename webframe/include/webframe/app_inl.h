// Template parts of app.h.
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace webframe {

namespace detail {

// Runs `work` on the UI thread, then resumes the awaiting task on its own
// executor (never on the UI thread).
template <class Work>
Task<void> await_on_ui(const AppHandle& app, Work work) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&app, &work](auto handler) {
        using Handler = decltype(handler);
        const auto ex = asio::get_associated_executor(handler);
        // The work count travels with the handler, so nothing the UI thread
        // still holds after the post refers to a runtime that may be ending.
        asio::any_io_executor target = asio::prefer(ex, asio::execution::outstanding_work.untracked);
        asio::any_io_executor tracked = asio::prefer(ex, asio::execution::outstanding_work.tracked);
        auto h = std::make_shared<Handler>(std::move(handler));
        app.run_on_ui([&work, h = std::move(h), target, tracked = std::move(tracked)]() mutable {
          work();
          asio::post(target, [h = std::move(h), tracked = std::move(tracked)]() mutable {
            std::move (*h)();
          });
        });
      },
      asio::use_awaitable);
}

// Two coroutines rather than one with `if constexpr`, each kept plain.
template <class F>
Task<void> call_on_ui_void(AppHandle app, F fn) {
  co_await await_on_ui(app, [&fn] { fn(); });
}

template <class R, class F>
Task<R> call_on_ui_value(AppHandle app, F fn) {
  // Lives in this frame, which stays put while the UI thread fills it.
  std::optional<R> result;
  co_await await_on_ui(app, [&fn, &result] { result.emplace(fn()); });
  co_return std::move(*result);
}

}  // namespace detail

template <class F>
auto AppHandle::call_on_ui(F fn) const -> Task<decltype(fn())> {
  using R = decltype(fn());
  if constexpr (std::is_void_v<R>) {
    return detail::call_on_ui_void(*this, std::move(fn));
  } else {
    return detail::call_on_ui_value<R>(*this, std::move(fn));
  }
}

}  // namespace webframe
