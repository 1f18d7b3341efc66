// The loopback HTTP/1.1 server: keep-alive JSON-RPC sessions on POST / and
// the event socket on GET /ws, on Boost.Beast.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "events.h"
#include "rpc/service.h"
#include "webframe/result.h"

namespace devnode {

class ConnectionBook;

struct WelcomeInfo {
  std::string version;
  std::string network;
};

class Server {
 public:
  Server(boost::asio::io_context& io, rpc::RpcService& service, EventHub& events,
         WelcomeInfo welcome);
  // Binds 127.0.0.1:port and starts accepting.
  webframe::Result<void> listen(uint16_t port);
  void stop();
  ~Server();

  // How many HTTP connections are held at once: below the descriptor
  // limit, so that the store, the pool and event sockets still find one.
  static size_t connection_limit();

 private:
  void accept();
  void on_accept_error();

  boost::asio::io_context& io_;
  rpc::RpcService& service_;
  EventHub& events_;
  WelcomeInfo welcome_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::shared_ptr<ConnectionBook> book_;
  boost::asio::steady_timer retry_;
  int reserve_fd_ = -1;  // given up to take a connection off the queue when out of descriptors
};

}  // namespace devnode
