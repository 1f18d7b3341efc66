// Regenerates vectors.json from the fixed inputs:
//   frontend_vectors_write [path]   (default: the checked-in file)
#include <cstdio>
#include <fstream>

#include "vectors.h"

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : KORVALENT_VECTORS_JSON;
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  out << korvalent::vectors::compute_all().dump(2) << '\n';
  if (!out.good()) return 1;
  std::printf("wrote %s\n", path);
  return 0;
}
