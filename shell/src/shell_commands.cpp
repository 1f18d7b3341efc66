/*
 * Carries out the shell's commands through small files in the data folder: it reads the node's
 * address and cookie, writes navigation requests, and takes routes and raise requests left for
 * this app. Per-app file names are built from the app id, so functions that use them do nothing
 * when the id is empty. A lock file, held as long as the returned lock object lives, shows that a
 * shell of the app is running. Links for the outside are checked before a caller-supplied opener
 * gets them.
 */
#include "shell_commands.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "webframe/files.h"
#include "webframe/text.h"

namespace framelet {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::OrderedJson;
using webframe::Result;

// Reads both files anew on each call, so a changed address or cookie takes effect at the next one.
// The error names the file as missing whatever kept it from being read.
Result<NodeRpc> read_node_rpc(const fs::path& data_dir) {
  auto addr = webframe::read_utf8_file(data_dir / ".rpc_addr");
  if (!addr) return make_error(kRpcAddrMissing);
  auto cookie = webframe::read_utf8_file(data_dir / ".cookie");
  if (!cookie) return make_error(kCookieMissing);
  return NodeRpc{"http://" + std::string(webframe::trim_unicode_ws(*addr)),
                 std::string(webframe::trim_unicode_ws(*cookie))};
}

Result<OrderedJson> get_rpc_config(const AppState& state) {
  auto rpc = read_node_rpc(state.data_dir());
  if (!rpc) return std::move(rpc).take_error();
  OrderedJson config;
  config["endpoint"] = rpc->endpoint;
  // HTTP Basic credentials are the base64 form of "user:password"; here the user is the fixed
  // "__cookie__".
  config["auth"] = "Basic " + webframe::base64_encode("__cookie__:" + rpc->cookie);
  config["nodeAddress"] = "";
  config["nodeDisplayName"] = "";
  return config;
}

std::string nav_request_text(const std::string& app, const std::string& path) {
  OrderedJson request;
  request["app"] = app;
  request["path"] = path;
  // Text from the page may hold broken UTF-8; it is written with U+FFFD
  // rather than refused.
  return request.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// The file holds one request: a later call replaces an earlier one, read or not.
Result<void> request_navigate(const AppState& state, const std::string& app,
                              const std::string& path) {
  return webframe::write_file_whole(state.data_dir() / ".nav_request", nav_request_text(app, path),
                                    webframe::Durability::kCheap);
}

std::optional<std::string> poll_route(const AppState& state) {
  const fs::path data_dir = state.data_dir();
  const std::string app_id = state.app_id();
  if (app_id.empty()) return std::nullopt;
  const fs::path route = data_dir / (".route_" + app_id);
  // Claimed first, so a route the host writes while this one is read waits
  // for the next poll instead of being deleted unseen.
  auto text = webframe::take_utf8_file(route, webframe::claim_name(route));
  if (!text) return std::nullopt;
  const std::string_view trimmed = webframe::trim_unicode_ws(*text);
  // A blank route file has been taken by now, so it is used up although nothing is returned.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

fs::path app_lock_file(const fs::path& data_dir, const std::string& app_id) {
  return data_dir / (".app_" + app_id + ".lock");
}

fs::path raise_request_file(const fs::path& data_dir, const std::string& app_id) {
  return data_dir / (".raise_" + app_id);
}

webframe::FileLock hold_app_lock(const fs::path& data_dir, const std::string& app_id) {
  using namespace std::chrono_literals;
  if (app_id.empty()) return {};
  // A host looks by taking the lock for an instant; a lock busy for longer
  // is another shell's (an app that allows several).
  for (int attempt = 0; attempt < 20; ++attempt) {
    // An error ends the attempts at once; a busy lock is tried 20 times, 10 ms apart, so the
    // caller may wait about 200 ms.
    auto lock = webframe::FileLock::try_acquire(app_lock_file(data_dir, app_id));
    if (!lock) return {};
    if (lock->held()) return std::move(*lock);
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

bool take_raise_request(const AppState& state) {
  const std::string app_id = state.app_id();
  if (app_id.empty()) return false;
  std::error_code ec;
  // remove() tells whether it deleted a file, so looking and taking are one step and a request is
  // not taken twice. An error counts as no request; the content is not read.
  return fs::remove(raise_request_file(state.data_dir(), app_id), ec);
}

// The steps run in this order whatever each returns, so a refused one does not stop the next.
void focus_self(webframe::Window& window) {
  (void)window.unminimize();
  (void)window.show();
  (void)window.set_focus();
}

bool is_openable_web_url(std::string_view url) {
  // Folds only ASCII letters of the URL, independent of the locale; the prefix itself must be
  // given in lower case.
  auto lower_prefix = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  size_t rest = 0;
  if (lower_prefix("https://")) {
    rest = 8;
  } else if (lower_prefix("http://")) {
    rest = 7;
  } else {
    return false;
  }
  if (url.size() > 8192) return false;
  // Read as unsigned, bytes from 0x80 up stay above 0x20; as negative chars they would be refused,
  // and with them unescaped UTF-8.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  // A host must follow: not empty, not a path, query or fragment at once.
  if (rest >= url.size()) return false;
  const char first = url[rest];
  return first != '/' && first != '?' && first != '#' && first != '@' && first != ':';
}

Result<void> open_external_url(const std::string& url,
                               const std::function<Result<void>(const std::string&)>& open) {
  if (!is_openable_web_url(url)) {
    return make_error("Refused to open \"" + url + "\": only http and https links open outside");
  }
  // The opener's own error goes back to the caller unchanged.
  return open(url);
}

}  // namespace framelet
