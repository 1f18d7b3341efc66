#include "ws_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace devnode::testing {

namespace beast = boost::beast;
using tcp = boost::asio::ip::tcp;

struct WsClient::Socket {
  // Declared before ws, which refers to it and must be destroyed first.
  boost::asio::io_context io;
  beast::websocket::stream<beast::tcp_stream> ws{io};
  beast::websocket::response_type response;
  beast::error_code ec;
};

WsClient::WsClient(uint16_t port) : socket_(std::make_unique<Socket>()) {
  auto& s = *socket_;
  beast::get_lowest_layer(s.ws).connect(
      tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port), s.ec);
  // Skipped after a failed connect, so that ec keeps the first error.
  if (!s.ec) s.ws.handshake(s.response, "127.0.0.1:" + std::to_string(port), "/ws", s.ec);
}

// Defined here because unique_ptr needs the complete Socket to delete it.
WsClient::~WsClient() = default;

bool WsClient::open() const { return !socket_->ec; }

std::string WsClient::error() const { return socket_->ec.message(); }

void WsClient::send(const std::string& text) { socket_->ws.write(boost::asio::buffer(text)); }

WsClient::Read WsClient::read(std::chrono::milliseconds limit, std::string* out) {
  auto& s = *socket_;
  beast::flat_buffer buf;
  bool done = false;
  beast::error_code ec;
  s.ws.async_read(buf, [&](beast::error_code e, size_t) {
    ec = e;
    done = true;
  });
  // An io_context that has run out of work stays stopped; without this, later reads would return
  // at once.
  s.io.restart();
  s.io.run_for(limit);
  if (!done) {
    // The handler refers to locals of this function, so the cancelled read is run to its end
    // before returning.
    beast::get_lowest_layer(s.ws).cancel();
    s.io.restart();
    s.io.run_for(std::chrono::seconds(1));
    return Read::kTimeout;
  }
  // Any error counts as closed, not only an orderly close.
  if (ec) return Read::kClosed;
  *out = beast::buffers_to_string(buf.data());
  return Read::kFrame;
}

std::optional<nlohmann::json> WsClient::next(std::chrono::milliseconds limit) {
  std::string text;
  if (read(limit, &text) != Read::kFrame) return std::nullopt;
  return Json::parse(text);
}

bool WsClient::closed_within(std::chrono::milliseconds limit) {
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

void WsClient::close() {
  beast::error_code ec;
  socket_->ws.close(beast::websocket::close_code::normal, ec);
}

std::optional<nlohmann::json> WsClient::next_event(const std::string& type,
                                                   std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto f = next(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
    if (!f) return std::nullopt;
    // Replies such as the one to subscribe have no "method" and are passed over.
    if ((*f)["method"] == "event" && (*f)["params"]["type"] == type) return (*f)["params"];
  }
  return std::nullopt;
}

void WsClient::subscribe(const std::vector<std::string>& types) {
  Json req = {{"jsonrpc", "2.0"},
              {"method", "subscribe"},
              {"params", {{"events", types}}},
              {"id", ++sent_}};
  send(req.dump());
}

}  // namespace devnode::testing
