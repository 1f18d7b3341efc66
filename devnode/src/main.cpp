/*
 * Hands the arguments after the program name to run_qn.
 */
#include <string>
#include <vector>

#include "node_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return devnode::run_qn(args);
}
