// Native figures of the core beside libsodium's: Ed25519 signatures and
// verifications per second, SHA-256 throughput and identity proof-of-work
// hashes per second. `--json` prints one JSON object for the side-by-side
// run of bench/run-bench.mjs; otherwise a table.
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "korvalent/ed25519.h"
#include "korvalent/identity_pow.h"
#include "korvalent/leading_zeros.h"
#include "korvalent/sha256.h"
#include "korvalent/text_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `batch` (which does `per_batch` operations) in three windows of at
// least `window_s` seconds each; returns the best window's operations per
// second, which is the least disturbed by other load on the machine.
double rate(const std::function<void()>& batch, double per_batch, double window_s = 0.4) {
  batch();  // warm-up
  double best = 0;
  for (int window = 0; window < 3; ++window) {
    const auto start = Clock::now();
    double ops = 0;
    double elapsed = 0;
    // At least one batch runs per window, and the clock is read after each batch. A batch should
    // therefore take much longer than a clock read, which is why callers group 100 signatures into
    // one.
    do {
      batch();
      ops += per_batch;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < window_s);
    // Divides by the time really taken and not by `window_s`, since the last batch usually runs
    // past the end of the window.
    if (ops / elapsed > best) best = ops / elapsed;
  }
  return best;
}

volatile uint8_t g_sink;  // keeps results alive past the optimiser

struct Figures {
  double sign_per_s, verify_per_s, sha256_mb_per_s, pow_hashes_per_s;
};

// Both benchmarks sign this same 100-byte message. It is built once, on the first call, which
// keeps allocation out of later calls.
const std::vector<uint8_t>& message() {
  static const std::vector<uint8_t> m(100, 0x42);
  return m;
}

const std::vector<uint8_t>& big_buffer() {
  static const std::vector<uint8_t> b(1 << 20, 0x5a);
  return b;
}

// Each measured lambda reuses buffers declared outside it, so the timing covers the operation and
// not the setup. The signing run must come before the verifying run, because it leaves in `sig`
// the signature that is then verified.
Figures bench_core() {
  uint8_t seed[32];
  // The largest value is 31 * 7 = 217, so no byte wraps. bench_sodium builds the same seed, which
  // gives both sides the same key pair.
  for (unsigned i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(i * 7);
  korvalent::Ed25519Key key;
  korvalent::ed25519_key_from_seed(seed, &key);
  const auto& m = message();
  uint8_t sig[64];
  Figures f{};
  f.sign_per_s = rate(
      [&] {
        for (int i = 0; i < 100; ++i) korvalent::ed25519_sign(key, m.data(), m.size(), sig);
        g_sink = sig[0];
      },
      100);
  f.verify_per_s = rate(
      [&] {
        // `&=` does not short-circuit, so all 100 verifications run even after a failed one, and
        // every result feeds the value stored in the sink.
        bool ok = true;
        for (int i = 0; i < 100; ++i)
          ok &= korvalent::ed25519_verify(key.public_key, m.data(), m.size(), sig);
        g_sink = ok;
      },
      100);
  const auto& big = big_buffer();
  uint8_t digest[32];
  // One operation is one pass over the buffer, so the rate is in buffers per second. Multiplying
  // by 1,048,576 bytes and dividing by 1e6 gives decimal megabytes: 1000 passes per second are
  // 1048.6 MB/s.
  f.sha256_mb_per_s = rate(
                          [&] {
                            korvalent::sha256(big.data(), big.size(), digest);
                            g_sink = digest[0];
                          },
                          1) *
                      static_cast<double>(big.size()) / 1e6;
  constexpr uint64_t kAttempts = 1'000'000;
  f.pow_hashes_per_s = rate(
      [&] {
        korvalent::IdentityPowSolution sol;
        korvalent::TextBuffer error;
        // Difficulty 64 is never met: the call makes exactly kAttempts hashes.
        g_sink = korvalent::mine_identity_pow(key.public_key, 64, 1700000000, kAttempts, 0, &sol,
                                              &error);
      },
      kAttempts);
  return f;
}

// Repeats bench_core step by step with the same inputs, batch sizes and units, so the two columns
// can be compared. A change to one function's workload needs the same change in the other.
Figures bench_sodium() {
  uint8_t seed[32];
  for (unsigned i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(i * 7);
  uint8_t pk[32], sk[64];
  crypto_sign_seed_keypair(pk, sk, seed);
  const auto& m = message();
  uint8_t sig[64];
  Figures f{};
  f.sign_per_s = rate(
      [&] {
        for (int i = 0; i < 100; ++i) crypto_sign_detached(sig, nullptr, m.data(), m.size(), sk);
        g_sink = sig[0];
      },
      100);
  f.verify_per_s = rate(
      [&] {
        // crypto_sign_verify_detached returns 0 for a valid signature and -1 otherwise, so OR-ing
        // the results stays 0 only if all of them pass.
        int bad = 0;
        for (int i = 0; i < 100; ++i)
          bad |= crypto_sign_verify_detached(sig, m.data(), m.size(), pk);
        g_sink = static_cast<uint8_t>(bad);
      },
      100);
  const auto& big = big_buffer();
  uint8_t digest[32];
  f.sha256_mb_per_s = rate(
                          [&] {
                            crypto_hash_sha256(digest, big.data(), big.size());
                            g_sink = digest[0];
                          },
                          1) *
                      static_cast<double>(big.size()) / 1e6;
  // The same search as the core's miner: hash the 48-byte message with the
  // nonce updated in place and count leading zero bits.
  constexpr uint64_t kAttempts = 1'000'000;
  f.pow_hashes_per_s = rate(
      [&] {
        uint8_t msg[48];
        // The message is built once per batch with nonce 0; after that the loop rewrites only its
        // last eight bytes.
        korvalent::identity_pow_message(pk, 1700000000, 0, msg);
        unsigned best = 0;
        for (uint64_t nonce = 0; nonce < kAttempts; ++nonce) {
          // Stores the nonce in little-endian order in bytes 40 to 47: nonce 258 (0x0102) puts 2
          // in byte 40 and 1 in byte 41.
          for (unsigned i = 0; i < 8; ++i) msg[40 + i] = static_cast<uint8_t>(nonce >> (8 * i));
          crypto_hash_sha256(digest, msg, sizeof msg);
          // The zero count uses the core's own helper, so this figure is libsodium's hashing plus
          // that shared step.
          const unsigned z = korvalent::leading_zero_bits(digest, 32);
          if (z > best) best = z;
        }
        g_sink = static_cast<uint8_t>(best);
      },
      kAttempts);
  return f;
}

// `last` drops the comma after the closing brace, because JSON allows none after the final member.
void print_json(const char* name, const Figures& f, bool last) {
  std::printf(
      "  \"%s\": {\"sign_per_s\": %.1f, \"verify_per_s\": %.1f, \"sha256_mb_per_s\": %.1f, "
      "\"pow_hashes_per_s\": %.1f}%s\n",
      name, f.sign_per_s, f.verify_per_s, f.sha256_mb_per_s, f.pow_hashes_per_s, last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before any other libsodium call. Only a negative result is a failure; 1 means the
  // library was already initialised.
  if (sodium_init() < 0) return 1;
  // The flag is recognised only as the first argument.
  const bool json = argc > 1 && std::strcmp(argv[1], "--json") == 0;
  // The two sides run one after the other, so they do not compete for the processor. Nothing is
  // printed until both are done, and JSON mode writes only the object to standard output.
  const Figures core = bench_core();
  const Figures sodium = bench_sodium();
  if (json) {
    std::printf("{\n");
    print_json("native", core, false);
    print_json("libsodium", sodium, true);
    std::printf("}\n");
    return 0;
  }
  std::printf("%-22s %14s %14s\n", "", "korvalent_core", "libsodium");
  std::printf("%-22s %14.0f %14.0f\n", "Ed25519 sign/s", core.sign_per_s, sodium.sign_per_s);
  std::printf("%-22s %14.0f %14.0f\n", "Ed25519 verify/s", core.verify_per_s, sodium.verify_per_s);
  std::printf("%-22s %14.1f %14.1f\n", "SHA-256 MB/s", core.sha256_mb_per_s,
              sodium.sha256_mb_per_s);
  std::printf("%-22s %14.0f %14.0f\n", "identity PoW hashes/s", core.pow_hashes_per_s,
              sodium.pow_hashes_per_s);
  // For the table of scripts/bench.
  const struct {
    const char* what;
    double core, sodium;
    const char* unit;
  } rows[] = {{"Ed25519 sign", core.sign_per_s, sodium.sign_per_s, "1/s"},
              {"Ed25519 verify", core.verify_per_s, sodium.verify_per_s, "1/s"},
              {"SHA-256", core.sha256_mb_per_s, sodium.sha256_mb_per_s, "MB/s"},
              {"identity PoW", core.pow_hashes_per_s, sodium.pow_hashes_per_s, "1/s"}};
  for (const auto& r : rows) {
    // Fields are separated by tabs because the labels contain spaces. The unit stands after the
    // core's figure and applies to libsodium's as well.
    std::printf("BENCH\tnative core: %s\t%.1f\t%s\tnative libsodium\t%.1f\n", r.what, r.core,
                r.unit, r.sodium);
  }
  return 0;
}
