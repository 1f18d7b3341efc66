// The transport-neutral request and reply the RPC service works on, so that
// it runs the same behind the HTTP server and inside the fuzz harness.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rpc/auth.h"

namespace devnode::rpc {

struct HttpRequestInfo {
  std::string_view verb;    // "POST", "OPTIONS", ...
  std::string_view target;  // "/"
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> content_type;
  AuthHeaders auth;
};

struct HttpReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool close = false;
};

}  // namespace devnode::rpc
