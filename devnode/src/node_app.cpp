#include "node_app.h"

#include <sched.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "cli.h"
#include "clock.h"
#include "encoding.h"
#include "events.h"
#include "files.h"
#include "fixture.h"
#include "identity_file.h"
#include "node_context.h"
#include "rpc/node_space_keys.h"
#include "rpc/service.h"
#include "server.h"
#include "shared_network.h"
#include "store.h"
#include "store_watch.h"
#include "work_pool.h"

namespace devnode {
namespace {

constexpr const char* kIdentityFile = "identity.enc";

std::optional<std::string> password_from_env() {
  const char* p = std::getenv("KORVALENT_PASSWORD");
  if (!p) return std::nullopt;
  return std::string(p);
}

// The CPUs this process may run on (its affinity mask), which is what the
// verification pool can use; the machine's count when unknown.
size_t usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

int identity_create(const Options& opt) {
  const auto dir = data_dir_for_network(opt.data_dir, opt.network);
  auto password = password_from_env();
  if (!password) {
    std::cerr << "qn: KORVALENT_PASSWORD is not set\n";
    return kExitFailure;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::cerr << "qn: cannot create " << dir.string() << ": " << ec.message() << "\n";
    return kExitFailure;
  }
  const auto path = dir / kIdentityFile;
  if (std::filesystem::exists(std::filesystem::symlink_status(path))) {
    // Overwriting would lose the identity for good.
    std::cerr << "qn: an identity already exists at " << path.string() << "; not replacing it\n";
    return kExitFailure;
  }
  const KeyPair key = KeyPair::generate();
  const KdfCost cost = opt.network == Network::kRegtest ? KdfCost::kFast : KdfCost::kStandard;
  const std::string content = seal_identity(key, *password, cost);
  sodium_memzero(password->data(), password->size());
  if (content.empty()) {
    std::cerr << "qn: key derivation failed\n";
    return kExitFailure;
  }
  if (auto r = create_file_exclusive(path, content, 0600); !r) {
    std::cerr << "qn: " << r.error() << "\n";
    return kExitFailure;
  }
  std::cout << "qn: identity created: " << encode_address(key.public_key()) << "\n";
  return kExitOk;
}

int node_start(const Options& command_line) {
  Options opt = command_line;
  const auto dir = data_dir_for_network(opt.data_dir, opt.network);
  if (auto shared = apply_shared_network(dir, opt); !shared) {
    std::cerr << "qn: " << shared.error() << "\n";
    return kExitUsage;
  }
  const auto identity_path = dir / kIdentityFile;

  // 1. The identity file must be readable and well-formed: exit 3 otherwise.
  auto content = read_file(identity_path);
  if (!content) {
    std::cerr << "qn: cannot read " << identity_path.string() << ": " << content.error() << "\n";
    return kExitIdentityUnreadable;
  }
  if (auto err = check_identity_structure(*content)) {
    std::cerr << "qn: " << identity_path.string() << ": " << err->message << "\n";
    return kExitIdentityUnreadable;
  }
  // A folder made readable by others earlier is closed again.
  std::error_code perm_ec;
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, perm_ec);
  // 2. One node per folder: a second one leaves everything as it is.
  FolderLock lock;
  std::string lock_error;
  switch (FolderLock::acquire(dir / ".lock", &lock, &lock_error)) {
    case FolderLock::Outcome::kAcquired:
      break;
    case FolderLock::Outcome::kHeldElsewhere:
      std::cerr << "qn: another node is running on " << dir.string() << "\n";
      return kExitInUse;
    case FolderLock::Outcome::kFailed:
      std::cerr << "qn: " << lock_error << "\n";
      return kExitFailure;
  }
  // 3. Unlock: exit 5 on a wrong password.
  auto password = password_from_env();
  if (!password) {
    std::cerr << "qn: KORVALENT_PASSWORD is not set\n";
    return kExitWrongPassword;
  }
  UnlockResult unlocked = unlock_identity(*content, *password);
  sodium_memzero(password->data(), password->size());
  if (unlocked.error) {
    std::cerr << "qn: cannot unlock the identity: " << unlocked.error->message << "\n";
    return unlocked.error->kind == UnlockError::Kind::kWrongPassword ? kExitWrongPassword
                                                                     : kExitIdentityUnreadable;
  }
  const KeyPair& key = *unlocked.key;

  const Clock clock = opt.clock ? Clock::starting_at(*opt.clock) : Clock();
  auto store = Store::open(opt.store ? *opt.store : dir / "qn.sqlite");
  if (!store) {
    std::cerr << "qn: " << store.error() << "\n";
    return kExitFailure;
  }
  NodeSettings settings;
  settings.network = opt.network;
  settings.p2p_port = opt.listen_port;
  settings.rpc_port = static_cast<uint16_t>(opt.listen_port + 1);
  settings.started_at_ms = clock.now_ms();
  settings.regtest_methods = opt.network == Network::kRegtest;
  settings.min_pow_difficulty = opt.min_pow_difficulty;
  settings.auto_sponsor = opt.auto_sponsor;
  settings.genesis = opt.genesis;
  if (opt.network_genesis) {
    settings.genesis.insert(settings.genesis.end(), opt.network_genesis->begin(),
                            opt.network_genesis->end());
  } else if (opt.network == Network::kRegtest) {
    settings.genesis.push_back(key.public_key());
  }
  if (opt.seed_fixture) {
    auto refs = load_fixture(*opt.seed_fixture, **store, key, settings, clock);
    if (!refs) {
      std::cerr << "qn: " << refs.error() << "\n";
      return kExitUsage;
    }
    // End-to-end tests read the ids of the items they named; the lines reach
    // the pipe before the cookie says the node is ready.
    for (const auto& [ref, id] : *refs) std::cout << "qn: fixture " << ref << " " << id << "\n";
    std::cout << "qn: seeded from fixture" << std::endl;
  }

  std::string cookie;
  if (opt.cookie) {
    cookie = *opt.cookie;
  } else {
    uint8_t rnd[32];
    randombytes_buf(rnd, sizeof rnd);
    cookie = to_hex(rnd);
  }

  EventHub events(clock, opt.ws_limit, opt.ws_quiet_seconds);
  NodeContext ctx{settings, key, **store, events, clock};
  rpc::seal_clear_descriptions(ctx);
  // Proofs of work are recomputed here, never on the two I/O threads.
  std::optional<WorkPool> verifiers;
  verifiers.emplace(std::max<size_t>(2, usable_cpus()));
  rpc::RpcService service(ctx, cookie, &*verifiers);
  // After the hub and the service, so that it ends before them: sessions
  // still held by its pending handlers go with it, and they give their
  // socket slots back to the hub and call into the service as they go.
  boost::asio::io_context io;
  boost::asio::signal_set signals(io, SIGTERM, SIGINT);
  Server server(io, service, events,
                WelcomeInfo{std::string(kNodeVersion), std::string(network_name(opt.network))});
  // The peer-to-peer port is parsed but never opened: there are no peers.
  if (auto r = server.listen(settings.rpc_port); !r) {
    std::cerr << "qn: " << r.error() << "\n";
    return kExitInUse;
  }
  const auto rpc_addr_path = dir / ".rpc_addr";
  const auto cookie_path = dir / ".cookie";
  const std::string rpc_addr = "127.0.0.1:" + std::to_string(settings.rpc_port);
  // The cookie comes last: its presence tells readers the node is ready.
  if (auto r = write_file_atomic(rpc_addr_path, rpc_addr + "\n", 0600); !r) {
    std::cerr << "qn: " << r.error() << "\n";
    return kExitFailure;
  }
  if (auto r = write_file_atomic(cookie_path, cookie + "\n", 0600); !r) {
    std::filesystem::remove(rpc_addr_path);
    std::cerr << "qn: " << r.error() << "\n";
    return kExitFailure;
  }
  // Items another node wrote into a shared store reach this node's socket.
  auto watch = std::make_shared<StoreWatch>(io, **store, events);
  watch->start();
  signals.async_wait([&](const boost::system::error_code&, int signo) {
    std::error_code ec;
    std::filesystem::remove(cookie_path, ec);
    std::filesystem::remove(rpc_addr_path, ec);
    std::cout << "qn: stopping on signal " << signo << std::endl;
    server.stop();
    watch->stop();
    io.stop();
  });
  std::cout << "qn " << kNodeVersion << " (" << network_name(opt.network) << ") listening on "
            << rpc_addr << " as " << encode_address(key.public_key()) << std::endl;

  std::thread second([&io] { io.run(); });
  io.run();
  second.join();
  // Finish the checks under way while the service they call back still exists.
  verifiers.reset();
  return kExitOk;
}

}  // namespace

int run_qn(const std::vector<std::string>& args) {
  // The host may stop reading our output; a write must then fail, not kill us.
  ::signal(SIGPIPE, SIG_IGN);
  // Everything the node writes (store, journal, cookie, locks) is the
  // user's alone.
  ::umask(077);
  if (sodium_init() < 0) {
    std::cerr << "qn: libsodium failed to initialise\n";
    return kExitFailure;
  }
  auto opt = parse_command_line(args);
  if (!opt) {
    std::cerr << "qn: " << opt.error() << "\n" << usage_text();
    return kExitUsage;
  }
  return opt->command == Options::Command::kIdentityCreate ? identity_create(*opt)
                                                           : node_start(*opt);
}

}  // namespace devnode
