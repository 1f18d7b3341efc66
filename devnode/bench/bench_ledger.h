// Benchmark sections for submitted actions and reads over a large store.
#pragma once

namespace devnode::bench {

void bench_submit_post();
void bench_reads();
void bench_private_reads();

}  // namespace devnode::bench
