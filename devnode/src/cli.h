// qn's command line: the network flag first, then "identity create" or
// "node start" with their options, and the regtest test switches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "network.h"
#include "verify/address.h"
#include "webframe/result.h"

namespace devnode {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,
  kExitUsage = 2,
  kExitIdentityUnreadable = 3,
  kExitInUse = 4,  // the folder's lock is held, or the RPC port cannot be bound
  kExitWrongPassword = 5,
};

struct Options {
  enum class Command { kIdentityCreate, kNodeStart } command = Command::kNodeStart;
  Network network = Network::kMainnet;
  std::filesystem::path data_dir;  // the base folder, as the host passes it
  uint16_t listen_port = 0;
  std::optional<std::filesystem::path> store;  // shared store file
  size_t ws_limit = 128;                       // event sockets held in all
  int64_t ws_quiet_seconds = 60;               // before an unsubscribed socket closes
  std::vector<PublicKey> genesis;
  // regtest only
  std::optional<std::string> cookie;
  std::optional<int64_t> clock;
  uint8_t min_pow_difficulty = 0;
  bool auto_sponsor = false;
  std::optional<std::filesystem::path> seed_fixture;
  // The genesis of a network shared with other stand-ins, in place of the
  // node's own key (shared_network.h).
  std::optional<std::vector<PublicKey>> network_genesis;
};

webframe::Result<Options> parse_command_line(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace devnode
