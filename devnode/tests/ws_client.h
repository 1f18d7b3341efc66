// A blocking WebSocket client for the node's /ws event socket.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace devnode::testing {

class WsClient {
  using Json = nlohmann::json;
  using tcp = boost::asio::ip::tcp;

 public:
  explicit WsClient(uint16_t port) : ws_(io_) {
    boost::beast::get_lowest_layer(ws_).connect(
        tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port));
    ws_.handshake(response_, "127.0.0.1:" + std::to_string(port), "/ws", ec_);
  }
  bool open() const { return !ec_; }
  std::string error() const { return ec_.message(); }
  void send(const std::string& text) { ws_.write(boost::asio::buffer(text)); }
  // The next frame, or nothing after `limit`.
  std::optional<Json> next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::string text;
    if (read(limit, &text) != Read::kFrame) return std::nullopt;
    return Json::parse(text);
  }
  // True once the node has closed the socket within `limit`, skipping any
  // frames that come first.
  bool closed_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
      const Read r = read(std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()),
                          &text);
      if (r == Read::kClosed) return true;
      if (r == Read::kTimeout) return false;
    }
    return false;
  }
  void close() {
    boost::beast::error_code ec;
    ws_.close(boost::beast::websocket::close_code::normal, ec);
  }
  // The first event of `type`, skipping other frames, or nothing.
  std::optional<Json> next_event(const std::string& type,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto f = next(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()));
      if (!f) return std::nullopt;
      if ((*f)["method"] == "event" && (*f)["params"]["type"] == type) return (*f)["params"];
    }
    return std::nullopt;
  }
  void subscribe(const std::vector<std::string>& types) {
    Json req = {{"jsonrpc", "2.0"},
                {"method", "subscribe"},
                {"params", {{"events", types}}},
                {"id", ++sent_}};
    send(req.dump());
  }

 private:
  enum class Read { kFrame, kTimeout, kClosed };
  Read read(std::chrono::milliseconds limit, std::string* out) {
    boost::beast::flat_buffer buf;
    bool done = false;
    boost::beast::error_code ec;
    ws_.async_read(buf, [&](boost::beast::error_code e, size_t) {
      ec = e;
      done = true;
    });
    io_.restart();
    io_.run_for(limit);
    if (!done) {
      boost::beast::get_lowest_layer(ws_).cancel();
      io_.restart();
      io_.run_for(std::chrono::seconds(1));
      return Read::kTimeout;
    }
    if (ec) return Read::kClosed;
    *out = boost::beast::buffers_to_string(buf.data());
    return Read::kFrame;
  }

  int sent_ = 100;
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::websocket::response_type response_;
  boost::beast::error_code ec_;
};

}  // namespace devnode::testing
