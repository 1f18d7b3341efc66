// The two qn commands: "identity create" and "node start". Returns the
// process exit code.
#pragma once

#include <string>
#include <vector>

namespace devnode {

int run_qn(const std::vector<std::string>& args);

}  // namespace devnode
