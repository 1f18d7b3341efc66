// The machine-readable figure lines that scripts/bench gathers into its table:
//   BENCH<TAB>figure<TAB>value<TAB>unit<TAB>reference<TAB>reference value
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace e2e {

struct BenchReference {
  std::string name = "-";
  std::optional<double> value;
};

inline void bench_line(const std::string& figure, double value, const char* unit,
                       const BenchReference& ref = {}) {
  if (ref.value)
    std::printf("BENCH\t%s\t%.3f\t%s\t%s\t%.3f\n", figure.c_str(), value, unit, ref.name.c_str(),
                *ref.value);
  else
    std::printf("BENCH\t%s\t%.3f\t%s\t-\t-\n", figure.c_str(), value, unit);
  std::fflush(stdout);
}

}  // namespace e2e
