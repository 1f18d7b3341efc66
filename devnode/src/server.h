// The loopback HTTP/1.1 server: keep-alive JSON-RPC sessions on POST / and
// the event socket on GET /ws, on Boost.Beast.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "events.h"
#include "rpc/service.h"
#include "webframe/result.h"

namespace devnode {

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

 private:
  void accept();

  boost::asio::io_context& io_;
  rpc::RpcService& service_;
  EventHub& events_;
  WelcomeInfo welcome_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace devnode
