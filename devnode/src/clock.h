// The node's clock: the system clock, or on regtest one that starts at a
// given time and then runs on, so tests get stable times.
#pragma once

#include <chrono>
#include <cstdint>

namespace devnode {

class Clock {
 public:
  Clock() = default;
  // The clock reads `start_seconds` now and advances in real time.
  static Clock starting_at(int64_t start_seconds) {
    Clock c;
    c.offset_ms_ = start_seconds * 1000 - system_ms();
    return c;
  }
  int64_t now_ms() const { return system_ms() + offset_ms_; }
  int64_t now_seconds() const { return now_ms() / 1000; }

 private:
  static int64_t system_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  int64_t offset_ms_ = 0;
};

}  // namespace devnode
