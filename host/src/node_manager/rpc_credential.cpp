/*
 * Builds the loopback URL and the HTTP Basic value for calls to the node; the cookie file is read
 * anew on each call.
 */
#include "node_manager/rpc_credential.h"

#include "webframe/files.h"
#include "webframe/text.h"

namespace lanternhub {

std::string rpc_endpoint_url(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

std::string cookie_credential(std::string_view cookie) {
  std::string user_pass = "__cookie__:";
  user_pass.append(cookie);
  return "Basic " + webframe::base64_encode(user_pass);
}

webframe::Result<std::string> read_cookie_credential(const std::filesystem::path& cookie_path) {
  auto text = webframe::read_utf8_file(cookie_path);
  if (!text) return std::move(text).take_error();
  // An untrimmed line end would be encoded as part of the password.
  return cookie_credential(webframe::trim_unicode_ws(*text));
}

}  // namespace lanternhub
