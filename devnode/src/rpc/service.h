// The JSON-RPC endpoint as a plain function of a request: routing, CORS,
// authentication, the access rule of each method, and the error envelope.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "node_context.h"
#include "rpc/auth.h"
#include "rpc/http_types.h"
#include "rpc/methods.h"
#include "work_pool.h"

namespace devnode::rpc {

inline constexpr size_t kMaxBodyBytes = 2 * 1024 * 1024;

// The page origins that may call the node: the app origin and loopback.
bool origin_allowed(std::string_view origin);
// A Host header naming the loopback address ("127.0.0.1", "localhost" or
// "[::1]") with `port`; any port when `port` is 0.
bool host_allowed(std::string_view host, uint16_t port);

class RpcService {
 public:
  // Heavy methods run on `pool`; without one everything runs inline.
  RpcService(NodeContext node, std::string cookie, WorkPool* pool = nullptr);

  // Answers on the calling thread.
  HttpReply handle(const HttpRequestInfo& request, std::string_view body);
  // Answers through `done`: at once on the calling thread, or later from a
  // pool thread for heavy methods. `request` and `body` need only live
  // until this call returns.
  using ReplyHandler = std::function<void(HttpReply)>;
  void handle_async(const HttpRequestInfo& request, std::string_view body, ReplyHandler done);
  // The answer for a body over kMaxBodyBytes; the connection then closes.
  HttpReply too_large(const HttpRequestInfo& request) const;
  // 403 for a request that does not come from a loopback page: a Host
  // other than the node's loopback address (DNS rebinding) or an Origin
  // outside the allowed list. Nothing when the request may go on.
  std::optional<HttpReply> refuse_foreign(const HttpRequestInfo& request) const;
  // A JSON-RPC error with id null and the given HTTP status.
  HttpReply transport_error(const HttpRequestInfo& request, int status, int code,
                            std::string_view message) const;

 private:
  // A checked call whose method body has not run yet.
  struct PendingCall {
    std::string method;
    const MethodSpec* spec;
    Caller caller;
    Json id;
    Json params;
  };
  std::variant<HttpReply, PendingCall> prepare(const HttpRequestInfo& request,
                                               std::string_view body);
  HttpReply run(PendingCall& call);
  // regtest_fail_method: a method made to fail, with its error text.
  Outcome set_failing(const Json& params);
  std::optional<std::string> failing(const std::string& method) const;
  void add_cors(std::optional<std::string_view> origin, HttpReply* reply) const;

  NodeContext node_;
  Authenticator auth_;
  MethodTable methods_;
  WorkPool* pool_;
  mutable std::mutex failing_mutex_;
  std::map<std::string, std::string, std::less<>> failing_;
};

}  // namespace devnode::rpc
