// Running window work on the UI thread from a task: the platform's UI thread
// in the program, the calling thread in unit tests.
#pragma once

#include <functional>

#include "webframe/runtime.h"

namespace lanternhub {

class UiThread {
 public:
  virtual ~UiThread() = default;
  // Runs `fn` on the UI thread and resumes the task once it has returned.
  virtual webframe::Task<void> run(std::function<void()> fn) = 0;
};

}  // namespace lanternhub
