// Waiting in tests for something another thread or process brings about.
#pragma once

#include <chrono>
#include <thread>

namespace webframe::testing {

// Polls `predicate` until it holds or `limit` has passed; true once it held.
// It is asked once more at the end, so a slow machine does not fail a wait
// whose condition came true during the last pause.
template <class P>
bool eventually(P predicate, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return predicate();
}

}  // namespace webframe::testing
