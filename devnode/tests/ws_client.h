// A blocking WebSocket client for the node's /ws event socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace devnode::testing {

class WsClient {
  using Json = nlohmann::json;

 public:
  // Connects and upgrades at once; open() says whether that succeeded.
  explicit WsClient(uint16_t port);
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  bool open() const;
  // Why the connection or the upgrade failed.
  std::string error() const;
  void send(const std::string& text);
  // The next frame, or nothing after `limit`.
  std::optional<Json> next(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // True once the node has closed the socket within `limit`, skipping any
  // frames that come first.
  bool closed_within(std::chrono::milliseconds limit);
  void close();
  // The first event of `type`, skipping other frames, or nothing.
  std::optional<Json> next_event(const std::string& type,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10));
  void subscribe(const std::vector<std::string>& types);

 private:
  enum class Read { kFrame, kTimeout, kClosed };
  Read read(std::chrono::milliseconds limit, std::string* out);

  // The socket lives in ws_client.cpp, so that the tests do not each
  // compile the WebSocket library's templates.
  struct Socket;
  std::unique_ptr<Socket> socket_;
  int sent_ = 100;
};

}  // namespace devnode::testing
