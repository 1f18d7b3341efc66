/*
 * Runs a qn child on its own data folder and turns JSON-RPC replies from it into results, failures
 * or exceptions. The constructor creates the identity once, then start() launches the node, waits
 * for the cookie file and keeps its text for calls with "cookie" auth. Calls by a key go through
 * call_as(), which signs the same text it sends. Both ways end in post(), and the helpers above
 * them parse the reply and throw when the outcome is not the kind asked for. Folder and identity
 * outlast stop(), so a later start() goes on with the same data.
 */
#include "qn_node.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "action_builder.h"

namespace devnode::testing {

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {
// Holds for each attempt in start(), so five attempts that all hang take about 150 s.
constexpr auto kStartLimit = 30s;  // generous: a loaded 2-core machine
}

namespace {
// Puts the network switch before the subcommand: {"identity", "create"} becomes {"--regtest",
// "identity", "create"}. For a network other than these two the list stays as it is.
std::vector<std::string> with_network(Network network, std::vector<std::string> args) {
  if (network == Network::kRegtest) args.insert(args.begin(), "--regtest");
  if (network == Network::kTestnet) args.insert(args.begin(), "--testnet");
  return args;
}
}  // namespace

// base_ is built from tmp_, so tmp_ must stay declared before it in the class.
Node::Node(std::vector<std::string> extra, Network network)
    : network_(network), base_(tmp_.path() / "korvalent") {
  std::filesystem::create_directories(base_);
  const int rc =
      run_qn(with_network(network_, {"identity", "create", "--data-dir", base_.string()}),
             kTestPassword, tmp_.path() / "create");
  // run_qn gives -1 on a timeout, so this catches a hang as well as an error exit.
  if (rc != 0) throw std::runtime_error("identity create failed: " + std::to_string(rc));
  start(std::move(extra));
}

// The child is a local, so proc_ still holds the stopped node and start() is needed before further
// calls. An empty code means the child still ran after 10 s; its destructor then kills it.
Node::FailedStart Node::start_failing(std::vector<std::string> extra) {
  if (proc_ && proc_->running()) stop();
  std::vector<std::string> args =
      with_network(network_, {"node", "start", "--data-dir", base_.string(), "--listen",
                              "0.0.0.0:" + std::to_string(free_port_pair())});
  args.insert(args.end(), extra.begin(), extra.end());
  QnProcess qn(args, kTestPassword, tmp_.path() / "failing");
  const auto code = qn.wait_exit(std::chrono::seconds(10));
  return {code, qn.err()};
}

void Node::start(std::vector<std::string> extra) {
  // A port pair picked free can be taken before qn binds it; try again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // qn gets only the first port of the pair; rpc_port() counts on the RPC port being the next
    // one up.
    listen_port_ = free_port_pair();
    std::vector<std::string> args =
        with_network(network_, {"node", "start", "--data-dir", base_.string(), "--listen",
                                "0.0.0.0:" + std::to_string(listen_port_)});
    args.insert(args.end(), extra.begin(), extra.end());
    proc_ = std::make_unique<QnProcess>(args, kTestPassword, tmp_.path() / "node");
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(dir() / ".cookie")) {
        cookie_ = read_file(dir() / ".cookie");
        // A trailing newline would otherwise be encoded into the Basic credentials. The empty
        // check comes first because back() on an empty string is undefined.
        while (!cookie_.empty() && std::isspace(static_cast<unsigned char>(cookie_.back()))) {
          cookie_.pop_back();
        }
        return;
      }
      if (auto code = proc_->wait_exit(0ms)) {
        // Exit code 4 leaves only the inner loop, so the next attempt picks new ports. Other codes
        // throw at once, with qn's error output, since new ports would not help.
        if (*code == 4) break;
        throw std::runtime_error("qn exited with " + std::to_string(*code) + ": " + proc_->err());
      }
      std::this_thread::sleep_for(2ms);
    }
  }
  throw std::runtime_error("qn did not become ready");
}

// -1 means the child has not exited within 20 s. A child that SIGTERM kills outright gives 128 +
// 15 = 143, so 0 stands for an orderly exit.
int Node::stop() {
  proc_->signal(SIGTERM);
  auto code = proc_->wait_exit(20s);
  return code ? *code : -1;
}

std::filesystem::path Node::dir() const {
  return data_dir_for_network(base_, network_);
}

std::string Node::public_key() {
  // Asked for once and kept, also across restarts, as these reuse the same identity folder.
  if (public_key_.empty()) public_key_ = result("get_identity_info", "{}")["public_key"];
  return public_key_;
}

HttpAnswer Node::post(const std::string& body,
                      std::vector<std::pair<std::string, std::string>> headers) {
  // Added last, and http_request replaces fields of the same name, so this wins over a
  // Content-Type from the caller.
  headers.emplace_back("Content-Type", "application/json");
  return http_request(rpc_port(), "POST", "/", body, headers);
}

HttpAnswer Node::call(const std::string& method, const std::string& params, std::string auth,
                      int id) {
  std::vector<std::pair<std::string, std::string>> headers;
  // Only the exact word "cookie" adds credentials; with other values the call goes out without
  // them.
  if (auth == "cookie") headers.emplace_back("Authorization", cookie_header(cookie_));
  return post(body(method, params, id), headers);
}

std::string Node::body(const std::string& method, const std::string& params, int id) {
  // Method and params are pasted in unescaped, so params must already be JSON text:
  // ("get_content", "{}", 1) gives {"jsonrpc":"2.0","method":"get_content","params":{},"id":1}.
  return R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + R"(,"id":)" +
         std::to_string(id) + "}";
}

Json Node::result(const std::string& method, const std::string& params, std::string auth) {
  auto a = call(method, params, std::move(auth));
  auto j = Json::parse(a.body);
  // Tests that the key is there, not its value, so a null result is returned like any other.
  if (a.status != 200 || !j.contains("result")) {
    throw std::runtime_error(method + ": " + a.body);
  }
  return j["result"];
}

RpcFailure Node::failure(const std::string& method, const std::string& params, std::string auth) {
  auto a = call(method, params, std::move(auth));
  auto j = Json::parse(a.body);
  // The HTTP status is not judged here but handed back, so a test can tell a 401 from an error
  // sent with another status.
  if (!j.contains("error")) throw std::runtime_error(method + " succeeded: " + a.body);
  return RpcFailure{a.status, j["error"]["code"].get<int>(),
                    j["error"]["message"].get<std::string>()};
}

HttpAnswer Node::call_as(const TestKey& key, const std::string& method, const Json& params) {
  // Dumped once, so that the signed text and the sent text are the same bytes.
  const std::string text = params.dump();
  return post(body(method, text), request_signature(key, method, text));
}

Json Node::result_as(const TestKey& key, const std::string& method, const Json& params) {
  auto a = call_as(key, method, params);
  auto j = Json::parse(a.body);
  if (a.status != 200 || !j.contains("result")) throw std::runtime_error(method + ": " + a.body);
  return j["result"];
}

RpcFailure Node::failure_as(const TestKey& key, const std::string& method, const Json& params) {
  auto a = call_as(key, method, params);
  auto j = Json::parse(a.body);
  if (!j.contains("error")) throw std::runtime_error(method + " succeeded: " + a.body);
  return RpcFailure{a.status, j["error"]["code"].get<int>(),
                    j["error"]["message"].get<std::string>()};
}

std::vector<RpcFailure> expect_refusals(Node& node, const std::string& method,
                                        std::span<const Refusal> cases, const std::string& auth) {
  std::vector<RpcFailure> failures;
  for (const auto& c : cases) {
    // A wrong code or message is recorded and the loop goes on, but a call that succeeds makes
    // failure() throw and ends the run of cases.
    auto f = node.failure(method, c.params, auth);
    EXPECT_EQ(f.code, c.code) << c.what << ": " << f.message;
    EXPECT_NE(f.message.find(c.message), std::string::npos) << c.what << ": " << f.message;
    failures.push_back(std::move(f));
  }
  return failures;
}

}  // namespace devnode::testing
