/*
 * Builds the status record from the node manager and, for a running node, asks the node over
 * loopback HTTP how many peers it has. get_node_status takes the manager's lock, reads the
 * credential on a blocking thread and passes it to query_peer_count, which makes one JSON-RPC
 * call. A failure on that path leaves the peer count at 0 while `running` stays true, so 0 can
 * mean no peers or no answer.
 */
#include "node_manager/node_status.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "node_manager/rpc_credential.h"

namespace lanternhub {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using webframe::Task;

namespace {

// Far beyond any peer list; a bound keeps a broken node from filling memory.
constexpr uint64_t kAnswerLimit = 64ull << 20;

constexpr std::string_view kGetPeersBody =
    R"({"id":1,"jsonrpc":"2.0","method":"get_peers","params":{}})";

uint64_t peers_in(std::string_view body) {
  // Without exceptions a malformed body parses to a discarded value, which is not an object and so
  // counts as 0.
  const auto answer = webframe::Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object()) return 0;
  const auto result = answer.find("result");
  if (result == answer.end() || !result->is_array()) return 0;
  return result->size();
}

}  // namespace

webframe::OrderedJson NodeStatus::to_json() const {
  webframe::OrderedJson out = webframe::OrderedJson::object();
  out["running"] = running;
  out["rpc_port"] = rpc_port;
  out["peer_count"] = peer_count;
  out["network"] = network;
  return out;
}

Task<uint64_t> query_peer_count(uint16_t port, std::string credential,
                                std::chrono::milliseconds limit) {
  auto executor = co_await asio::this_coro::executor;
  beast::tcp_stream stream(executor);
  // One deadline for every step of the exchange.
  stream.expires_after(limit);
  boost::system::error_code ec;
  // Errors land in `ec` instead of being thrown; the steps share it, so it is checked after each
  // one before the next overwrites it.
  auto token = asio::redirect_error(asio::use_awaitable, ec);

  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  co_await stream.async_connect(endpoint, token);
  if (ec) co_return 0;

  http::request<http::string_body> request{http::verb::post, "/", 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::authorization, credential);
  request.set(http::field::content_type, "application/json");
  request.body() = std::string(kGetPeersBody);
  // Sets Content-Length from the body, so it must come after the body is assigned.
  request.prepare_payload();
  co_await http::async_write(stream, request, token);
  if (ec) co_return 0;

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A longer answer makes the read fail, which gives 0.
  parser.body_limit(kAnswerLimit);
  co_await http::async_read(stream, buffer, parser, token);
  if (ec) co_return 0;

  beast::error_code ignored;
  // The answer is already complete, so an error while closing does not change the count.
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  co_return peers_in(parser.get().body());
}

Task<NodeStatus> get_node_status(AppState& state, std::chrono::milliseconds limit) {
  auto node = co_await state.node_manager->lock();
  NodeStatus status;
  // A node that has ended is not running, held handle or not: without this the
  // UI would stay on "Connected" for a dead node.
  status.running = node->is_running();
  // Filled in for a stopped node too, as is the network below.
  status.rpc_port = node->rpc_port;
  if (status.running) {
    const std::filesystem::path cookie_path = node->data_dir / kCookieFileName;
    auto read = [&cookie_path] { return read_cookie_credential(cookie_path); };
    auto credential = co_await webframe::run_blocking(std::move(read));
    if (credential) {
      std::string value = std::move(*credential);
      // `limit` bounds this exchange alone; waiting for the lock and reading the cookie come on
      // top.
      status.peer_count = co_await query_peer_count(status.rpc_port, std::move(value), limit);
    }
  }
  status.network = node->network;
  co_return status;
}

}  // namespace lanternhub
