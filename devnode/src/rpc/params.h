// Typed access to params members with the node's -32602 messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rpc/json_rpc.h"

namespace devnode::rpc {

// A required text member.
inline std::optional<RpcError> require_text(const Json& params, std::string_view key,
                                            std::string* out) {
  const auto it = params.find(key);
  if (it == params.end()) {
    return RpcError{kInvalidParams, "Invalid params: " + std::string(key) + " is required"};
  }
  if (!it->is_string()) {
    return RpcError{kInvalidParams, "Invalid params: " + std::string(key) + " must be a text"};
  }
  *out = it->get<std::string>();
  return std::nullopt;
}

}  // namespace devnode::rpc
