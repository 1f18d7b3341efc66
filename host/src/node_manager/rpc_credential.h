// The node's RPC address and credential as the host hands them out, and the
// cookie file they come from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "webframe/result.h"

namespace lanternhub {

inline constexpr std::string_view kCookieFileName = ".cookie";

// "http://127.0.0.1:" + port.
std::string rpc_endpoint_url(uint16_t port);

// "Basic " + base64("__cookie__:" + cookie), the cookie already trimmed.
std::string cookie_credential(std::string_view cookie);

// The credential from `cookie_path` read whole as UTF-8 and trimmed. The
// error is the system's text.
webframe::Result<std::string> read_cookie_credential(const std::filesystem::path& cookie_path);

}  // namespace lanternhub
