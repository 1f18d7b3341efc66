/*
 * Makes a random secret, writes it into the bridge script, and checks it on each posted message
 * before the command name or arguments are looked at. The same value must go to bridge_script and
 * parse_bridge_message, or every call is refused. Bad messages come back as an error Result, not
 * as an exception.
 */
#include "bridge_call.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "webframe/text.h"

namespace webframe::gtk {

extern const char* const kBridgeScriptSource;  // generated from bridge/bridge.js

namespace {

constexpr std::string_view kSecretPlaceholder = "__WEBFRAME_SECRET__";

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not depend on how many leading characters match.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::string generate_bridge_secret() {
  std::array<uint8_t, 32> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    // The kernel may return fewer bytes than asked or be interrupted by a signal, so each turn
    // asks only for the rest.
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Without randomness there is no secret worth the name.
      throw std::runtime_error(std::string("getrandom failed: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(n);
  }
  return hex_encode(bytes);
}

std::string bridge_script(std::string_view secret) {
  std::string source = kBridgeScriptSource;
  const auto at = source.find(kSecretPlaceholder);
  if (at != std::string::npos) source.replace(at, kSecretPlaceholder.size(), secret);
  return source;
}

Result<BridgeCall> parse_bridge_message(std::string_view message_json, std::string_view secret) {
  static const std::string kRefused = "Command refused: the caller is not the window's page";
  Json message = Json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  // Malformed text parses to a discarded value, which is not an object and so ends here too.
  if (!message.is_object()) return make_error(kRefused);
  auto s = message.find("secret");
  if (s == message.end() || !s->is_string() ||
      !same_secret(s->get_ref<const std::string&>(), secret)) {
    return make_error(kRefused);
  }
  auto n = message.find("name");
  if (n == message.end() || !n->is_string())
    return make_error("Command refused: the call has no command name");
  BridgeCall call{n->get<std::string>(), Json::object()};
  auto a = message.find("args");
  // Absent and null arguments both leave the empty object set above.
  if (a != message.end() && !a->is_null()) {
    if (!a->is_object())
      return make_error("Command " + call.name + " refused: its arguments must be a JSON object");
    call.args = std::move(*a);
  }
  return call;
}

}  // namespace webframe::gtk
