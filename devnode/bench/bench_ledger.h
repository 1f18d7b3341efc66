// Benchmark sections for submitted actions and reads over a large store.
#pragma once

#include <sched.h>

namespace devnode::bench {

// While it lives, this thread runs on CPUs 0 and 1, so that a child
// spawned meanwhile takes that mask.
class PinToTwoCpus {
 public:
  PinToTwoCpus() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(0, &two);
    CPU_SET(1, &two);
    sched_setaffinity(0, sizeof two, &two);
  }
  ~PinToTwoCpus() { sched_setaffinity(0, sizeof saved_, &saved_); }
  PinToTwoCpus(const PinToTwoCpus&) = delete;
  PinToTwoCpus& operator=(const PinToTwoCpus&) = delete;

 private:
  cpu_set_t saved_;
};

void bench_submit_post();
void bench_reads();

}  // namespace devnode::bench
