// A regtest qn child with its own identity and folders, and JSON-RPC calls
// to it, for the contract tests.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "network.h"
#include "qn_process.h"

namespace devnode::testing {

inline const std::string kTestPassword = "correct horse battery";

struct RpcFailure {
  int status = 0;
  int code = 0;
  std::string message;
};

// A call that must be refused: the JSON-RPC error code, and a text that its
// message holds.
struct Refusal {
  const char* what;
  nlohmann::json params;
  int code;
  const char* message;
};

class Node;
class TestKey;

// Expects `node` to refuse `method` with each case's params; the failures in
// the cases' order, for further checks.
std::vector<RpcFailure> expect_refusals(Node& node, const std::string& method,
                                        std::span<const Refusal> cases,
                                        const std::string& auth = "none");

class Node {
 public:
  // Creates an identity under a fresh base folder and starts qn with
  // `extra` switches (regtest unless told).
  explicit Node(std::vector<std::string> extra = {}, Network network = Network::kRegtest);
  void start(std::vector<std::string> extra = {});
  int stop();

  // A start on this node's folders (stopped first) that must fail: its exit
  // code within 10 s, and its error output.
  struct FailedStart {
    std::optional<int> code;
    std::string err;
  };
  FailedStart start_failing(std::vector<std::string> extra);

  std::filesystem::path dir() const;
  const std::filesystem::path& base() const { return base_; }
  const std::filesystem::path& tmp() const { return tmp_.path(); }
  uint16_t rpc_port() const { return static_cast<uint16_t>(listen_port_ + 1); }
  const std::string& cookie() const { return cookie_; }
  QnProcess& process() { return *proc_; }
  // The node identity's public key in hex.
  std::string public_key();

  HttpAnswer post(const std::string& body,
                  std::vector<std::pair<std::string, std::string>> headers = {});
  HttpAnswer call(const std::string& method, const std::string& params, std::string auth = "none",
                  int id = 1);
  static std::string body(const std::string& method, const std::string& params, int id = 1);
  // The result, or throws with the reply body.
  nlohmann::json result(const std::string& method, const std::string& params,
                        std::string auth = "none");
  nlohmann::json result(const std::string& method, const nlohmann::json& params,
                        std::string auth = "none") {
    return result(method, params.dump(), std::move(auth));
  }
  nlohmann::json result(const std::string& method, const char* params, std::string auth = "none") {
    return result(method, std::string(params), std::move(auth));
  }
  // A call signed by `key` (the request signature headers).
  HttpAnswer call_as(const TestKey& key, const std::string& method, const nlohmann::json& params);
  nlohmann::json result_as(const TestKey& key, const std::string& method,
                           const nlohmann::json& params);
  RpcFailure failure_as(const TestKey& key, const std::string& method,
                        const nlohmann::json& params);
  // The error of a call that must fail, or throws when it succeeds.
  RpcFailure failure(const std::string& method, const std::string& params,
                     std::string auth = "none");
  RpcFailure failure(const std::string& method, const nlohmann::json& params,
                     std::string auth = "none") {
    return failure(method, params.dump(), std::move(auth));
  }
  RpcFailure failure(const std::string& method, const char* params, std::string auth = "none") {
    return failure(method, std::string(params), std::move(auth));
  }

 private:
  TempDir tmp_;
  Network network_;
  std::filesystem::path base_;
  uint16_t listen_port_ = 0;
  std::unique_ptr<QnProcess> proc_;
  std::string cookie_;
  std::string public_key_;
};

}  // namespace devnode::testing
