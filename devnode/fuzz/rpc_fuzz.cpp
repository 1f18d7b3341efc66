// Fuzzes the JSON-RPC entry point: the input is optional header lines
// ("Name: value"), a blank line, then the request body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "clock.h"
#include "events.h"
#include "rpc/service.h"
#include "store.h"
#include "verify/signature.h"

namespace {

// Members are built in declaration order. The service is given the key, store, event hub and clock
// above it, so it must stay last; it is also destroyed first, while they still exist.
struct Harness {
  devnode::Clock clock;
  devnode::KeyPair key = devnode::KeyPair::from_seed(devnode::Seed{});
  std::unique_ptr<devnode::Store> store = std::move(devnode::Store::open_in_memory().value());
  devnode::EventHub events{clock, 5};
  devnode::rpc::RpcService service{devnode::NodeContext{settings(), key, *store, events, clock},
                                   "00"};

  // Static, because it runs while the harness is still being built.
  static devnode::NodeSettings settings() {
    devnode::NodeSettings s;
    s.network = devnode::Network::kRegtest;
    s.rpc_port = 29736;
    s.p2p_port = 29735;
    s.regtest_methods = true;
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept for the whole run, so what one input leaves in the store or
  // service is still there for the next.
  static Harness h;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  devnode::rpc::HttpRequestInfo req;
  req.verb = "POST";
  req.target = "/";
  req.content_type = "application/json";
  req.host = "127.0.0.1:29736";
  std::string_view body = input;
  // With no blank line the whole input is the body; "host: a\n\n{}" gives host "a" and body "{}".
  if (const auto split = input.find("\n\n"); split != std::string_view::npos) {
    std::string_view head = input.substr(0, split);
    body = input.substr(split + 2);
    while (!head.empty()) {
      const auto eol = head.find('\n');
      std::string_view line = head.substr(0, eol);
      // Without the npos case, eol + 1 would wrap to 0 and the last header line would be read
      // again forever.
      head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 1);
      const auto colon = line.find(": ");
      // A line without ": " is skipped. Names match only in the lower case listed below, and a
      // repeated name keeps its last value.
      if (colon == std::string_view::npos) continue;
      const std::string_view name = line.substr(0, colon);
      const std::string_view value = line.substr(colon + 2);
      if (name == "verb") req.verb = value;
      if (name == "target") req.target = value;
      if (name == "host") req.host = value;
      if (name == "origin") req.origin = value;
      if (name == "content-type") req.content_type = value;
      if (name == "authorization") req.auth.authorization = value;
      if (name == "x-vx-identity") req.auth.vx_identity = value;
      if (name == "x-vx-timestamp") req.auth.vx_timestamp = value;
      if (name == "x-vx-signature") req.auth.vx_signature = value;
    }
  }
  if (body.size() > devnode::rpc::kMaxBodyBytes) return 0;
  const auto reply = h.service.handle(req, body);
  // Every reply must be JSON the clients can parse (or empty for preflights).
  if (!reply.body.empty() && !nlohmann::json::accept(reply.body)) __builtin_trap();
  return 0;
}
