// Two people on one machine: each host starts its own stand-in in its own
// network folder, with arguments of its own choosing. A regtest folder may
// hold "shared-network.json", which makes the stand-in started there one
// node of a network shared with the other stand-ins on the machine:
//   {"store": "<file>", "genesis": ["<64 hex digits>", ...]}
// "store" is the store file all of them open (relative to the folder);
// "genesis" names the network's genesis identities, which then replace the
// node's own key (a regtest node is otherwise its own network's genesis), so
// a second person's node can be sponsored like a newcomer's. Either key may
// be left out. The command line's --store and --genesis still apply.
#pragma once

#include <filesystem>

#include "cli.h"
#include "webframe/result.h"

namespace devnode {

inline constexpr const char* kSharedNetworkFile = "shared-network.json";

// Reads the file from the network folder `dir` into `opt`, when there is
// one. Fails on a network other than regtest, on a file that cannot be read
// or parsed, on unknown keys and on malformed values.
webframe::Result<void> apply_shared_network(const std::filesystem::path& dir, Options& opt);

}  // namespace devnode
