// Benchmark of the stand-in node (not a test): start-up to .cookie on
// regtest, the early exit codes, the cost of verifying one action, get_info
// throughput and p99 latency under wrk with 50 keep-alive connections,
// submit_post end to end, and reads over 100,000 posts. Prints the figures;
// arguments pick sections (startup exit verify get_info submit reads private).
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_ledger.h"
#include "encoding.h"
#include "network.h"
#include "qn_process.h"
#include "verify/action_pow.h"
#include "verify/signature.h"

using namespace std::chrono_literals;
using devnode::testing::QnProcess;
using devnode::testing::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

// The identity is created with this password and the node must be started with the same one;
// bench_exit_codes passes another on purpose.
const std::string kPassword = "benchmark password";

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Stats {
  double min, median, p99, max;
};

// Sorts its own copy and picks by nearest rank: 20 times give index 0.5 * 19 + 0.5 = 10 for the
// median and index 19, the largest, for p99. v must not be empty, as front() and size() - 1 need
// an element.
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) {
    return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))];
  };
  return {v.front(), at(0.5), at(0.99), v.back()};
}

void print(const std::string& what, const Stats& s) {
  std::printf("%-44s min %7.2f  median %7.2f  p99 %7.2f  max %7.2f ms\n", what.c_str(), s.min,
              s.median, s.p99, s.max);
  // Tab-separated columns for a script to read. The two dashes fill the places of a reference's
  // name and value, which bench_ledger.cpp's bench_line can supply.
  std::printf("BENCH\tstand-in: %s, median\t%.3f\tms\t-\t-\n", what.c_str(), s.median);
}

// wrk's figure after `label` (as in "Requests/sec:" or the latency
// distribution's "99%"), in the unit it is printed in; converted to ms for
// latencies. Negative when wrk did not print it.
double wrk_figure(const std::string& out, const std::string& label, size_t from = 0) {
  const auto at = out.find(label, from);
  // from is npos when the caller's own search for a heading found nothing, which counts as a
  // figure that was not printed.
  if (from == std::string::npos || at == std::string::npos) return -1;
  const char* p = out.c_str() + at + label.size();
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  if (end == p) return -1;
  // Up to two characters after the number, fewer at the end of the output. 850.00us gives 0.85 and
  // 1.10s gives 1100; a request rate is followed by a line break, matches no unit and is returned
  // as it stands.
  const std::string unit(end, std::min<size_t>(2, out.size() - static_cast<size_t>(end - out.c_str())));
  if (unit == "us") return v / 1000;
  if (unit == "ms") return v;
  if (unit[0] == 's') return v * 1000;
  return v;
}

// p is the lower port of a pair: the node answers HTTP calls on p + 1, which is where
// bench_get_info sends wrk.
std::string listen_arg(uint16_t p) {
  return "0.0.0.0:" + std::to_string(p);
}

std::filesystem::path make_identity(const TempDir& tmp, const char* flag) {
  const auto base = tmp.path() / "korvalent";
  std::vector<std::string> args = {"identity", "create", "--data-dir", base.string()};
  // The network flag goes in front of the subcommand, the same place it has in the node start
  // calls; a null flag adds nothing.
  if (flag) args.insert(args.begin(), flag);
  if (devnode::testing::run_qn(args, kPassword, tmp.path() / "create") != 0) {
    std::cerr << "identity create failed\n";
    std::exit(1);
  }
  return base;
}

void bench_startup() {
  TempDir tmp;
  const auto base = make_identity(tmp, "--regtest");
  const auto cookie = devnode::data_dir_for_network(base, devnode::Network::kRegtest) / ".cookie";
  std::vector<double> times;
  for (int i = 0; i < 20; ++i) {
    // The clock starts before the process is spawned, so the figure includes picking the ports and
    // launching qn.
    const auto t0 = Clock::now();
    QnProcess p({"--regtest", "node", "start", "--data-dir", base.string(), "--listen",
                 listen_arg(devnode::testing::free_port_pair())},
                kPassword, tmp.path() / "node");
    if (!devnode::testing::wait_for_file(cookie, 30s)) {
      std::cerr << "no cookie: " << p.err() << "\n";
      std::exit(1);
    }
    // Taken before the stop, so shutting down is not counted. The node is then waited for, because
    // the next round starts another on the same data directory and looks for the same .cookie
    // path.
    times.push_back(ms_since(t0));
    p.signal(SIGTERM);
    p.wait_exit(10s);
  }
  print("regtest: node start -> .cookie", stats(times));
}

// For each network, one identity serves ten rounds, and each round times two failing starts: a
// wrong password against the real data directory, then the right password against a directory that
// was never created.
void bench_exit_codes() {
  for (const char* flag : {"--regtest", "--testnet"}) {
    TempDir tmp;
    const auto base = make_identity(tmp, flag);
    std::vector<double> wrong, missing;
    for (int i = 0; i < 10; ++i) {
      auto t0 = Clock::now();
      QnProcess p({flag, "node", "start", "--data-dir", base.string(), "--listen",
                   listen_arg(devnode::testing::free_port_pair())},
                  "wrong", tmp.path() / "node");
      auto code = p.wait_exit(5s);
      // wait_exit gives no value when the process has not ended within 5 s; that also differs from
      // 5 and is reported as -1. The time is recorded either way, so a message on stderr means the
      // figures are not those of the expected exit.
      if (code != 5) std::cerr << "unexpected exit " << code.value_or(-1) << "\n";
      wrong.push_back(ms_since(t0));
      t0 = Clock::now();
      QnProcess q({flag, "node", "start", "--data-dir", (tmp.path() / "none").string(), "--listen",
                   listen_arg(devnode::testing::free_port_pair())},
                  kPassword, tmp.path() / "node2");
      code = q.wait_exit(5s);
      if (code != 3) std::cerr << "unexpected exit " << code.value_or(-1) << "\n";
      missing.push_back(ms_since(t0));
    }
    // flag + 2 skips the two dashes, so --regtest is printed as regtest. The 500 ms is part of the
    // label; nothing here compares the times with it.
    print(std::string(flag + 2) + ": exit 5 (wrong password), 500 ms rule", stats(wrong));
    print(std::string(flag + 2) + ": exit 3 (no identity), 500 ms rule", stats(missing));
  }
}

// The proof and the signature are made once, outside the timing; the loop repeats just the two
// checks. pow keeps its default content_hash, which does not matter here because neither check is
// given both the record and the proof.
void bench_action_verification() {
  const devnode::KeyPair author = devnode::KeyPair::generate();
  devnode::ActionPow pow;
  pow.action = devnode::ActionType::kPost;
  pow.author = author.public_key();
  pow.timestamp = 1700000000;
  pow.difficulty = 0;
  pow.nonce = 42;
  const auto hash = devnode::compute_action_hash(pow).value();
  const auto record = devnode::content_record("Title\n\nBody", pow.timestamp, false);
  const auto sig = author.sign(record);
  std::vector<double> times;
  for (int i = 0; i < 60; ++i) {
    const auto t0 = Clock::now();
    // The signature comes first and && skips the proof check if it fails, so a failed round would
    // look too fast; hence the message below.
    const bool ok = devnode::verify_signature(author.public_key(), record, sig) &&
                    devnode::verify_action_pow(pow, hash, 0).ok();
    times.push_back(ms_since(t0));
    if (!ok) std::cerr << "verification failed\n";
  }
  print("verify one action (Ed25519 + Argon2id)", stats(times));
}

void bench_get_info() {
  TempDir tmp;
  const auto base = make_identity(tmp, "--regtest");
  const uint16_t p = devnode::testing::free_port_pair();
  // The node runs on CPUs 0 and 1 (the child takes the mask it is spawned
  // with); wrk runs on the others where there are any.
  std::unique_ptr<QnProcess> spawned;
  {
    // Held just for the spawn, so that this process gets its own CPUs back before wrk is launched
    // from it. The unique_ptr lets the node outlive this block.
    const devnode::bench::PinToTwoCpus pin;
    spawned = std::make_unique<QnProcess>(
        std::vector<std::string>{"--regtest", "node", "start", "--data-dir", base.string(),
                                 "--listen", listen_arg(p)},
        kPassword, tmp.path() / "node");
  }
  QnProcess& node = *spawned;
  const auto dir = devnode::data_dir_for_network(base, devnode::Network::kRegtest);
  if (!devnode::testing::wait_for_file(dir / ".cookie", 30s)) std::exit(1);
  std::string cookie = devnode::testing::read_file(dir / ".cookie");
  // A line break left at the end would split the quoted Lua string written below. For a file of
  // nothing but white space, npos + 1 is 0 and the string becomes empty.
  cookie.erase(cookie.find_last_not_of(" \n\r\t") + 1);
  const auto script = tmp.path() / "post.lua";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before wrk reads it.
  std::ofstream(script) << "wrk.method = \"POST\"\n"
                        << "wrk.body = '{\"jsonrpc\":\"2.0\",\"method\":\"get_info\",\"params\":{},"
                           "\"id\":1}'\n"
                        << "wrk.headers[\"Content-Type\"] = \"application/json\"\n"
                        << "wrk.headers[\"Authorization\"] = \""
                        << devnode::testing::cookie_header(cookie) << "\"\n";
  const unsigned cpus = std::thread::hardware_concurrency();
  // With 8 CPUs this gives taskset -c 2-7. With two or fewer, or when the count is unknown and
  // reported as 0, wrk runs unpinned and shares the node's CPUs.
  const std::string pin = cpus > 2 ? "taskset -c 2-" + std::to_string(cpus - 1) + " " : "";
  // Error output is merged in, so if the shell cannot find wrk its message is printed below, and
  // the missing figures produce no BENCH lines.
  const std::string cmd = pin + "wrk -t2 -c50 -d10s --latency -s " + script.string() +
                          " http://127.0.0.1:" + std::to_string(p + 1) + "/ 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) {
    std::cerr << "cannot run wrk\n";
    return;
  }
  std::string out;
  std::array<char, 4096> buf{};
  while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  ::pclose(pipe);
  std::cout << "get_info, node pinned to CPUs 0 and 1, wrk -t2 -c50 -d10s (keep-alive, cookie "
               "auth):\n"
            << out;
  const double rps = wrk_figure(out, "Requests/sec:");
  if (rps >= 0)
    std::printf("BENCH\tstand-in: get_info under wrk, 50 connections\t%.0f\treq/s\t-\t-\n", rps);
  for (const char* q : {"50%", "99%"}) {
    // The search starts at the latency heading, so percentages printed earlier in wrk's output are
    // not taken for these. Without that heading the position is npos and the result is -1.
    const double ms = wrk_figure(out, std::string(" ") + q, out.find("Latency Distribution"));
    if (ms >= 0)
      std::printf("BENCH\tstand-in: get_info under wrk, 50 connections, p%.2s\t%.3f\tms\t-\t-\n", q,
                  ms);
  }
  node.signal(SIGTERM);
  node.wait_exit(10s);
}

}  // namespace

int main(int argc, char** argv) {
  // With no arguments every section runs; otherwise the named ones.
  const std::vector<std::string> wanted(argv + 1, argv + argc);
  // The order of the sections is fixed by the calls below, not by the arguments; naming one twice
  // runs it once, and an unknown name runs nothing.
  auto want = [&](const char* name) {
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end();
  };
  if (want("startup")) bench_startup();
  if (want("exit")) bench_exit_codes();
  if (want("verify")) bench_action_verification();
  if (want("get_info")) bench_get_info();
  if (want("submit")) devnode::bench::bench_submit_post();
  if (want("reads")) devnode::bench::bench_reads();
  if (want("private")) devnode::bench::bench_private_reads();
  return 0;
}
