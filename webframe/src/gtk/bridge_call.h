// The native half of the command bridge that needs no web view: the
// per-window secret, the injected script and the checks on a posted call.
#pragma once

#include <string>
#include <string_view>

#include "webframe/json.h"
#include "webframe/result.h"

namespace webframe::gtk {

// The name under which the injected script posts its calls.
inline constexpr const char* kBridgeHandlerName = "webframe";

// 32 random bytes from the kernel as 64 lower-case hex digits.
std::string generate_bridge_secret();

// bridge.js with the secret written into its closure.
std::string bridge_script(std::string_view secret);

struct BridgeCall {
  std::string name;
  Json args;  // always an object
};

// Checks one posted message (its JSON text) against the window's secret.
// The error is the text the page's promise is rejected with.
Result<BridgeCall> parse_bridge_message(std::string_view message_json, std::string_view secret);

}  // namespace webframe::gtk
