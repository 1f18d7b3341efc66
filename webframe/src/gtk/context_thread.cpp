/*
 * Runs a build function on a short-lived pthread with an 8 MiB stack and returns its AppContext or
 * an error text. The job lives on the caller's stack, which is sound because the caller blocks in
 * pthread_join until the thread has ended.
 */
#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

#include "webframe/app.h"

namespace webframe {

namespace {

constexpr size_t kContextStackBytes = 8 * 1024 * 1024;

struct ContextJob {
  std::function<AppContext()> build;
  std::optional<AppContext> context;
  std::string error;
};

// Exceptions are turned into text here, because one that left a thread's start function would end
// the process.
void* run_job(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = job->build();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "building the application context failed";
  }
  return nullptr;
}

}  // namespace

Result<AppContext> build_context_on_large_stack(std::function<AppContext()> build) {
  ContextJob job{std::move(build), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread{};
  // These calls return their error number instead of setting errno, so rc keeps the first failure
  // for strerror.
  if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    return make_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.context)
    return make_error(job.error.empty() ? "building the application context failed" : job.error);
  return std::move(*job.context);
}

}  // namespace webframe
