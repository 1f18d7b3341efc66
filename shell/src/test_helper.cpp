// The second writer process of the shared-store tests:
//   write <store file> <prefix> <count>
// writes "<prefix>-<i>" = "<prefix> v<i>" and the key "both" each time.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared_store.h"

int main(int argc, char** argv) {
  if (argc != 5 || std::string(argv[1]) != "write") {
    std::fprintf(stderr, "usage: framelet_test_helper write <store> <prefix> <count>\n");
    return 2;
  }
  auto store = framelet::SharedStore::open(argv[2]);
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().c_str());
    return 1;
  }
  const std::string prefix = argv[3];
  const int count = std::atoi(argv[4]);
  for (int i = 0; i < count; ++i) {
    const std::string value = prefix + " v" + std::to_string(i);
    for (const std::string& key : {prefix + "-" + std::to_string(i), std::string("both")}) {
      if (auto r = (*store)->write(key, value); !r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        return 1;
      }
    }
  }
  return 0;
}
