// A value behind an asynchronous mutex: tasks wait for it without blocking a
// runtime thread, and reach the value only through the guard they hold.
#pragma once

#include <utility>

#include "webframe/runtime.h"

namespace lanternhub {

template <class T>
class AsyncShared {
 public:
  class Access {
   public:
    Access(webframe::AsyncMutex::Guard guard, T* value) : guard_(std::move(guard)), value_(value) {}
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }
    void unlock() { guard_.unlock(); }

   private:
    webframe::AsyncMutex::Guard guard_;
    T* value_;
  };

  explicit AsyncShared(T value) : value_(std::move(value)) {}
  AsyncShared(const AsyncShared&) = delete;
  AsyncShared& operator=(const AsyncShared&) = delete;

  webframe::Task<Access> lock() {
    auto guard = co_await mutex_.lock();
    co_return Access(std::move(guard), &value_);
  }

 private:
  webframe::AsyncMutex mutex_;
  T value_;
};

}  // namespace lanternhub
