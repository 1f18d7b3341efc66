// The JSON-RPC endpoint as a plain function of a request: routing, CORS,
// authentication, the access rule of each method, and the error envelope.
#pragma once

#include <string>
#include <string_view>

#include "node_context.h"
#include "rpc/auth.h"
#include "rpc/http_types.h"
#include "rpc/methods.h"

namespace devnode::rpc {

inline constexpr size_t kMaxBodyBytes = 2 * 1024 * 1024;

// The page origins that may call the node: the app origin and loopback.
bool origin_allowed(std::string_view origin);

class RpcService {
 public:
  RpcService(NodeContext node, std::string cookie);

  HttpReply handle(const HttpRequestInfo& request, std::string_view body);
  // The answer for a body over kMaxBodyBytes; the connection then closes.
  HttpReply too_large(const HttpRequestInfo& request) const;
  // A JSON-RPC error with id null and the given HTTP status.
  HttpReply transport_error(const HttpRequestInfo& request, int status, int code,
                            std::string_view message) const;

 private:
  HttpReply handle_post(const HttpRequestInfo& request, std::string_view body);
  void add_cors(const HttpRequestInfo& request, HttpReply* reply) const;

  NodeContext node_;
  Authenticator auth_;
  MethodTable methods_;
};

}  // namespace devnode::rpc
