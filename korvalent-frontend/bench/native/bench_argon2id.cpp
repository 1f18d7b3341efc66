// Argon2id evaluations per second with libargon2 at the clients' testnet
// settings (8 MiB, 1 pass, 2 lanes, 8-byte salt, 32-byte output) over the
// 90-byte action proof-of-work input, the nonce changing between attempts.
// Measured with the two lanes on two threads (what libargon2 does by
// default), on one thread (what a single-threaded WebAssembly build
// does), and as one single-threaded stream per core at once (what a pool of
// one worker per core can at best reach: the machine's limit). `--json` prints one JSON object for the side-by-side run;
// otherwise a table.
#include <argon2.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMemoryKib = 8192;
constexpr uint32_t kIterations = 1;
constexpr uint32_t kLanes = 2;
constexpr std::size_t kInputBytes = 90;
constexpr std::size_t kHashBytes = 32;

// The benchmark's fixed challenge: a Post (2) over content hash 0x11..,
// author 0x22.., timestamp 0x0102030405, difficulty 10, nonce space 1..8.
struct Input {
  std::array<uint8_t, kInputBytes> bytes{};
  std::array<uint8_t, 8> salt{1, 2, 3, 4, 5, 6, 7, 8};

  Input() {
    bytes[0] = 2;
    std::memset(&bytes[1], 0x11, 32);
    std::memset(&bytes[33], 0x22, 32);
    set_be64(65, 0x0102030405ULL);
    bytes[73] = 10;
    std::memcpy(&bytes[74], salt.data(), salt.size());
  }

  void set_be64(std::size_t at, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
      bytes[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v & 0xff);
      v >>= 8;
    }
  }
  void set_nonce(uint64_t nonce) { set_be64(82, nonce); }
};

bool hash(Input& in, uint32_t threads, std::array<uint8_t, kHashBytes>& out) {
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = kHashBytes;
  ctx.pwd = in.bytes.data();
  ctx.pwdlen = kInputBytes;
  ctx.salt = in.salt.data();
  ctx.saltlen = static_cast<uint32_t>(in.salt.size());
  ctx.t_cost = kIterations;
  ctx.m_cost = kMemoryKib;
  ctx.lanes = kLanes;
  ctx.threads = threads;
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  return argon2id_ctx(&ctx) == ARGON2_OK;
}

// Hashes for three windows of at least `window_s` seconds each and returns
// the best window's rate, the one least disturbed by other load.
double rate(uint32_t threads, double window_s) {
  Input in;
  std::array<uint8_t, kHashBytes> out{};
  uint64_t nonce = 0;
  hash(in, threads, out);  // warm-up: the first allocation of 8 MiB
  double best = 0;
  for (int window = 0; window < 3; ++window) {
    const auto start = Clock::now();
    double count = 0;
    double elapsed = 0;
    do {
      in.set_nonce(++nonce);
      if (!hash(in, threads, out)) return -1;
      count += 1;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < window_s);
    if (count / elapsed > best) best = count / elapsed;
  }
  return best;
}

// One single-threaded stream of hashes per core, all at once, each on its
// own nonces; the sum of their rates over the same window.
double streams_rate(unsigned streams, double window_s) {
  std::vector<double> counts(streams, 0);
  std::vector<std::thread> threads;
  std::atomic<bool> failed{false};
  const auto start = Clock::now();
  for (unsigned s = 0; s < streams; ++s) {
    threads.emplace_back([&, s] {
      Input in;
      std::array<uint8_t, kHashBytes> out{};
      uint64_t nonce = s;
      while (std::chrono::duration<double>(Clock::now() - start).count() < window_s) {
        in.set_nonce(nonce += streams);
        if (!hash(in, 1, out)) {
          failed = true;
          return;
        }
        counts[s] += 1;
      }
    });
  }
  for (auto& t : threads) t.join();
  if (failed) return -1;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  double total = 0;
  for (double c : counts) total += c;
  return total / elapsed;
}

// The cores this process may run on (taskset narrows them).
unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string hex(const std::array<uint8_t, kHashBytes>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 0xf];
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const bool json = argc > 1 && std::strcmp(argv[1], "--json") == 0;
  Input in;
  in.set_nonce(0);
  std::array<uint8_t, kHashBytes> first{};
  if (!hash(in, kLanes, first)) {
    std::fprintf(stderr, "argon2id failed\n");
    return 1;
  }
  const double two_threads = rate(kLanes, 1.0);
  const double one_thread = rate(1, 1.0);
  const unsigned streams = usable_cores();
  const double all_cores = streams_rate(streams, 3.0);
  if (two_threads < 0 || one_thread < 0 || all_cores < 0) {
    std::fprintf(stderr, "argon2id failed\n");
    return 1;
  }
  if (json) {
    std::printf(
        "{\"threads2_per_s\":%.3f,\"threads1_per_s\":%.3f,\"streams\":%u,\"streams_per_s\":%.3f,"
        "\"nonce0_hash\":\"%s\"}\n",
        two_threads, one_thread, streams, all_cores, hex(first).c_str());
  } else {
    std::printf("libargon2 Argon2id, 8 MiB, 1 pass, 2 lanes (hashes/s)\n");
    std::printf("  lanes on 2 threads  %10.1f\n", two_threads);
    std::printf("  lanes on 1 thread   %10.1f\n", one_thread);
    std::printf("  %2u streams of 1    %10.1f\n", streams, all_cores);
    std::printf("  hash of nonce 0     %s\n", hex(first).c_str());
  }
  return 0;
}
