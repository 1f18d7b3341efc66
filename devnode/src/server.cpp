/*
 * Accepts TCP connections on the loopback address and gives each one it keeps an HTTP session,
 * which reads a request, passes it to the RPC service, writes the reply and reads again while the
 * connection is kept alive. A valid upgrade on /ws moves the socket into a WebSocket session that
 * answers small requests and forwards subscribed events. Each connection has its own strand, so
 * session state needs no lock; the idle time is atomic because the connection book reads it from
 * outside. Pending handlers hold a shared_ptr to their session, which ends when none is left.
 */
#include "server.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <vector>

namespace devnode {

// A connection the server may close to make room for a new one.
class Evictable {
 public:
  virtual ~Evictable() = default;
  // Milliseconds of the steady clock since when it waits for a request; 0
  // while it is busy with one.
  virtual int64_t idle_since() const = 0;
  // Called from outside the session's strand and with the book's mutex held, so it must neither
  // wait nor call back into the book.
  virtual void evict() = 0;
};

// The HTTP connections held at once. When the limit is reached, the one
// that has waited longest for a request is closed to make room: idle or
// slow connections cannot lock callers out.
class ConnectionBook {
 public:
  explicit ConnectionBook(size_t limit) : limit_(limit) {}

  // False when every held connection is busy: the new one is refused.
  bool make_room() {
    std::lock_guard lock(mutex_);
    // Sessions that have ended leave expired entries behind; they are dropped first so that only
    // live ones count towards the limit.
    entries_.remove_if([](const std::weak_ptr<Evictable>& w) { return w.expired(); });
    if (entries_.size() < limit_) return true;
    std::shared_ptr<Evictable> oldest;
    int64_t oldest_since = 0;
    for (const auto& w : entries_) {
      // A session can end on another thread after the sweep above, so the lock may still come back
      // empty.
      auto s = w.lock();
      if (!s) continue;
      const int64_t since = s->idle_since();
      // The smallest non-zero time wins. Of sessions reporting 0, 5000 and 3000, the first is busy
      // and is passed over, and the one at 3000 is closed.
      if (since != 0 && (!oldest || since < oldest_since)) oldest = s, oldest_since = since;
    }
    if (!oldest) return false;
    oldest->evict();
    // The entry goes at once although the session closes a little later on its own strand, so for
    // a moment one socket more than the limit may be open.
    entries_.remove_if([&](const std::weak_ptr<Evictable>& w) { return w.lock() == oldest; });
    return true;
  }

  // The limit is not tested here: the caller must have had true from make_room just before.
  void add(const std::shared_ptr<Evictable>& session) {
    std::lock_guard lock(mutex_);
    entries_.push_back(session);
  }

 private:
  std::mutex mutex_;
  size_t limit_;
  // Weak, so that the book does not keep a finished session alive. A connection upgraded to /ws
  // leaves the count too, as its HTTP session ends; event sockets are limited by the hub's slots.
  std::list<std::weak_ptr<Evictable>> entries_;
};

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using rpc::Json;
using rpc::OrderedJson;

// A connection that sends no complete request within this time is closed.
constexpr auto kIdleTimeout = std::chrono::seconds(60);

// The steady clock does not jump when the system time is set. Its values can only be compared with
// each other, not with wall-clock times.
int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
constexpr size_t kMaxWsMessage = 64 * 1024;
// Counts frames, not bytes, and includes the one being written.
constexpr size_t kMaxWsQueue = 1024;
constexpr size_t kMaxDrainBytes = 16 * 1024 * 1024;

// The view points into the request and is valid only while that request lives unchanged. A header
// sent with an empty value gives an empty view, not nullopt.
std::optional<std::string_view> header(const http::request<http::string_body>& req,
                                       std::string_view name) {
  const auto it = req.find(beast::string_view(name.data(), name.size()));
  if (it == req.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

rpc::HttpRequestInfo request_info(const http::request<http::string_body>& req) {
  rpc::HttpRequestInfo info;
  const auto verb = req.method_string();
  const auto target = req.target();
  info.verb = std::string_view(verb.data(), verb.size());
  info.target = std::string_view(target.data(), target.size());
  info.host = header(req, "Host");
  info.origin = header(req, "Origin");
  info.content_type = header(req, "Content-Type");
  info.auth.authorization = header(req, "Authorization");
  info.auth.vx_identity = header(req, "X-VX-Identity");
  info.auth.vx_timestamp = header(req, "X-VX-Timestamp");
  info.auth.vx_signature = header(req, "X-VX-Signature");
  return info;
}

http::response<http::string_body> to_response(rpc::HttpReply reply, unsigned version,
                                              bool keep_alive) {
  http::response<http::string_body> res{static_cast<http::status>(reply.status), version};
  res.set(http::field::server, "qn");
  if (!reply.body.empty()) res.set(http::field::content_type, "application/json");
  // Applied after the defaults, so a header from the reply replaces one of the same name set
  // above.
  for (auto& [name, value] : reply.headers) res.set(name, value);
  res.body() = std::move(reply.body);
  // The connection stays open only if the client wants it and the reply does not ask for a close.
  res.keep_alive(keep_alive && !reply.close);
  // Derives Content-Length from the body, so it has to come after the body is in place.
  res.prepare_payload();
  return res;
}

// One event socket. At most one read and one write are in flight; frames wait in outbox_ and go
// out one after another.
class WsSession : public EventSink, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, std::unique_ptr<EventHub::Slot> slot, const WelcomeInfo& welcome,
            int64_t quiet_seconds)
      : ws_(std::move(socket)),
        quiet_(ws_.get_executor()),
        slot_(std::move(slot)),
        welcome_(welcome),
        quiet_seconds_(quiet_seconds) {}

  void run(http::request<http::string_body> req) {
    // The suggested server timeouts ping a quiet peer and close one that
    // stops answering; a live client (every browser) answers by itself.
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // A longer message makes the read fail, which ends the session.
    ws_.read_message_max(kMaxWsMessage);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      // The welcome is the first frame out: subscribed_ stays empty until a message has been read,
      // so no event can be queued ahead of it.
      self->send(self->welcome_frame());
      self->close_if_quiet();
      self->read();
    });
  }

  void offer(const std::string& type, std::shared_ptr<const std::string> frame) override {
    // Events may be offered from any thread. Posting to the socket's strand keeps subscribed_ and
    // outbox_ on it, and the frame is shared, not copied.
    net::post(ws_.get_executor(), [self = shared_from_this(), type, frame] {
      if (self->subscribed_.count(type) != 0) self->queue(frame);
    });
  }

 private:
  std::shared_ptr<const std::string> welcome_frame() const {
    OrderedJson params;
    params["node"] = "qn";
    params["version"] = welcome_.version;
    params["network"] = welcome_.network;
    params["events"] = OrderedJson::array();
    for (auto t : kEventTypes) params["events"].push_back(std::string(t));
    OrderedJson frame;
    frame["jsonrpc"] = "2.0";
    frame["method"] = "welcome";
    frame["params"] = std::move(params);
    return std::make_shared<const std::string>(rpc::dump(frame));
  }

  void send(std::shared_ptr<const std::string> frame) { queue(std::move(frame)); }

  // A socket that has subscribed to nothing a while after connecting only
  // holds a slot; a subscribed one stays however quiet its topics are.
  void close_if_quiet() {
    // The timer runs once, counted from the upgrade. A client that subscribes in time and later
    // unsubscribes is not closed by it.
    quiet_.expires_after(std::chrono::seconds(quiet_seconds_));
    quiet_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !self->subscribed_.empty()) return;
      self->drop();
    });
  }

  // The slot goes first, so that whoever sees the close finds it free.
  void drop() {
    // Set first, so that queue ignores frames still arriving. Closing the lowest layer skips the
    // WebSocket closing handshake; a pending read then fails, and its handler lets the session
    // end.
    closed_ = true;
    slot_.reset();
    beast::get_lowest_layer(ws_).close();
  }

  void queue(std::shared_ptr<const std::string> frame) {
    if (closed_) return;
    if (outbox_.size() >= kMaxWsQueue) {
      // A reader this far behind will not catch up; drop it rather than
      // hold an unbounded backlog.
      return drop();
    }
    outbox_.push_back(std::move(frame));
    // A size of 1 means no write was running, so one starts here. With more, the handler of the
    // running write moves on to this frame; Beast allows only one write at a time on a stream.
    if (outbox_.size() == 1) write_next();
  }

  void write_next() {
    ws_.text(true);
    // The buffer points into the frame at the front, so that frame stays in the queue until the
    // write has finished.
    ws_.async_write(net::buffer(*outbox_.front()),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      if (ec) {
                        self->closed_ = true;
                        return;
                      }
                      self->outbox_.pop_front();
                      if (!self->outbox_.empty()) self->write_next();
                    });
  }

  void read() {
    ws_.async_read(inbox_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) {
        self->closed_ = true;
        // The timer would keep the session, and its slot, until it fires.
        self->quiet_.cancel();
        return;
      }
      const bool text = self->ws_.got_text();
      std::string message = beast::buffers_to_string(self->inbox_.data());
      // Without this the next message would be appended to this one in the buffer.
      self->inbox_.consume(self->inbox_.size());
      self->send(std::make_shared<const std::string>(self->answer(text, message)));
      self->read();
    });
  }

  // Whatever the input, there is a reply, and the socket stays open after a bad message. Where no
  // request could be parsed because the frame was binary, the id is null.
  std::string answer(bool text, const std::string& message) {
    if (!text)
      return rpc::error_reply(nullptr, rpc::kInvalidRequest, "Invalid request: send text frames");
    auto parsed = rpc::parse_request(message);
    if (auto* fail = std::get_if<rpc::ParseFailure>(&parsed)) {
      return rpc::error_reply(fail->id, fail->error.code, fail->error.message);
    }
    const auto& req = std::get<rpc::Request>(parsed);
    // A JSON-RPC method for clients, apart from the WebSocket ping frames that the timeouts send.
    if (req.method == "ping") return rpc::result_reply(req.id, "pong");
    if (req.method == "unsubscribe") {
      // Clears all subscriptions; parameters are not looked at, so single topics cannot be
      // dropped.
      subscribed_.clear();
      return rpc::result_reply(req.id, subscription_result());
    }
    if (req.method == "subscribe") {
      const auto it = req.params.find("events");
      if (it == req.params.end() || !it->is_array()) {
        return rpc::error_reply(req.id, rpc::kInvalidParams,
                                "Invalid params: events must be a list of event types");
      }
      // Collected apart first, so a list with one unknown type is refused as a whole and the
      // existing subscriptions stay as they were.
      std::set<std::string> add;
      for (const auto& e : *it) {
        if (!e.is_string() || !is_event_type(e.get_ref<const std::string&>())) {
          return rpc::error_reply(
              req.id, rpc::kInvalidParams,
              "Invalid params: unknown event type " +
                  rpc::sanitize_for_message(e.is_string() ? e.get<std::string>() : e.dump(), 40));
        }
        add.insert(e.get<std::string>());
      }
      // Adds to what is already subscribed; the set absorbs repeated types.
      subscribed_.insert(add.begin(), add.end());
      return rpc::result_reply(req.id, subscription_result());
    }
    return rpc::error_reply(req.id, rpc::kMethodNotFound,
                            "Method not found: " + rpc::sanitize_for_message(req.method, 60));
  }

  OrderedJson subscription_result() const {
    OrderedJson r;
    r["subscribed"] = OrderedJson::array();
    // Lists everything subscribed after the change, in the sorted order of the set, not just what
    // this request added.
    for (const auto& t : subscribed_) r["subscribed"].push_back(t);
    return r;
  }

  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer quiet_;
  std::unique_ptr<EventHub::Slot> slot_;
  // A reference to the server's own copy, so the server must outlive its sessions.
  const WelcomeInfo& welcome_;
  int64_t quiet_seconds_;
  beast::flat_buffer inbox_;
  std::deque<std::shared_ptr<const std::string>> outbox_;
  std::set<std::string> subscribed_;
  bool closed_ = false;
};

// One HTTP connection, in the cycle read, on_read, write, read. A new request is read only after
// the previous answer has been written, so replies keep their order.
class HttpSession : public Evictable, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, rpc::RpcService& service, EventHub& events,
              const WelcomeInfo& welcome)
      : stream_(std::move(socket)), service_(service), events_(events), welcome_(welcome) {}

  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

  int64_t idle_since() const override { return idle_since_.load(); }
  void evict() override {
    // Counts as busy from here on, so the book does not choose it twice. The close itself is
    // posted, since the socket may be touched only on its strand.
    idle_since_ = 0;
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
  }

 private:
  void read() {
    // A parser serves one message, so each round gets a new one. buffer_ is kept, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(rpc::kMaxBodyBytes);
    parser_->header_limit(32 * 1024);
    // One deadline for the whole request, headers and body: trickling bytes does not extend it.
    stream_.expires_after(kIdleTimeout);
    // The wait includes receiving the request, so a slow sender can be evicted like a silent one.
    idle_since_ = steady_ms();
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    idle_since_ = 0;
    // The peer has gone, the deadline has passed or the session was evicted, so there is nobody to
    // answer.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted) {
      return close();
    }
    if (ec == http::error::body_limit) {
      rpc::HttpRequestInfo info = request_info(parser_->get());
      // The client may still be sending; read and drop the rest after the
      // answer so that it sees the answer rather than a reset connection.
      drain_ = true;
      return write(to_response(service_.too_large(info), parser_->get().version(), false));
    }
    if (ec) {
      // Not HTTP we can answer in kind (bad framing, oversized headers).
      rpc::HttpRequestInfo none;
      auto reply = service_.transport_error(none, 400, rpc::kInvalidRequest,
                                            "Invalid request: malformed HTTP");
      reply.close = true;
      // The request's version cannot be relied on after a parse error, so the answer goes out as
      // HTTP/1.1.
      return write(to_response(std::move(reply), 11, false));
    }
    http::request<http::string_body> req = parser_->release();
    const rpc::HttpRequestInfo info = request_info(req);
    // Compares the whole target: "/ws?x=1" does not match and goes to the RPC service like any
    // other path.
    if (info.target == "/ws") return upgrade(std::move(req), info);
    // Taken out now because the reply may come after this function has returned and `req` is gone.
    const unsigned version = req.version();
    const bool keep_alive = req.keep_alive();
    // The answer may come from a pool thread; it is written on this
    // session's strand, and the next request is read only after it.
    service_.handle_async(
        info, req.body(), [self = shared_from_this(), version, keep_alive](rpc::HttpReply reply) {
          net::dispatch(self->stream_.get_executor(),
                        [self, reply = std::move(reply), version, keep_alive]() mutable {
                          self->write(to_response(std::move(reply), version, keep_alive));
                        });
        });
  }

  void upgrade(http::request<http::string_body> req, const rpc::HttpRequestInfo& info) {
    // Browsers do not apply the same-origin rule to WebSocket handshakes, so the service gets to
    // refuse the request before anything is upgraded.
    if (auto refusal = service_.refuse_foreign(info)) {
      return write(to_response(std::move(*refusal), req.version(), false));
    }
    if (!websocket::is_upgrade(req)) {
      auto reply = service_.transport_error(info, 426, rpc::kInvalidRequest,
                                            "Upgrade required: /ws is a WebSocket endpoint");
      reply.headers.emplace_back("Upgrade", "websocket");
      return write(to_response(std::move(reply), req.version(), req.keep_alive()));
    }
    // Taken only once the request is known to be a proper upgrade, so refused requests do not use
    // up a slot.
    auto slot = events_.acquire();
    if (!slot) {
      auto reply = service_.transport_error(
          info, 429, rpc::kInvalidRequest,
          "Too many event sockets open (limit " + std::to_string(events_.limit()) + ")");
      return write(to_response(std::move(reply), req.version(), false));
    }
    // Lifts the deadline set for reading the request; the WebSocket stream brings its own
    // timeouts.
    stream_.expires_never();
    // This session gives its socket away and starts no further operation, so it ends once the
    // current handler returns.
    auto ws = std::make_shared<WsSession>(stream_.release_socket(), std::move(slot), welcome_,
                                          events_.quiet_seconds());
    events_.attach(ws);
    ws->run(std::move(req));
  }

  void write(http::response<http::string_body> res) {
    // async_write works on this object until its handler runs, so the response lives in the
    // session and not on the stack. The handler reads keep_alive before it resets it.
    response_.emplace(std::move(res));
    http::async_write(stream_, *response_,
                      [self = shared_from_this()](beast::error_code ec, size_t) {
                        const bool keep = self->response_->keep_alive();
                        self->response_.reset();
                        if (!ec && !keep && self->drain_) return self->drain();
                        if (ec || !keep) return self->close();
                        self->read();
                      });
  }

  void drain() {
    beast::error_code ec;
    // Ends our sending side, so the client sees the end of the answer while the rest of its body
    // is still read.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Set once and not renewed by drain_more, so the five seconds cover the whole drain.
    stream_.expires_after(std::chrono::seconds(5));
    drain_buffer_.resize(64 * 1024);
    drain_more();
  }

  void drain_more() {
    stream_.async_read_some(net::buffer(drain_buffer_),
                            [self = shared_from_this()](beast::error_code e, size_t n) {
                              self->drained_ += n;
                              // Stops at whichever comes first: the end of the client's data, the
                              // deadline, or more than 16 MiB discarded.
                              if (e || self->drained_ > kMaxDrainBytes) return self->close();
                              self->drain_more();
                            });
  }

  void close() {
    // Errors are ignored because this can run twice: an eviction closes the socket, and the read
    // it aborts then calls close again.
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  rpc::RpcService& service_;
  EventHub& events_;
  const WelcomeInfo& welcome_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
  bool drain_ = false;
  size_t drained_ = 0;
  std::atomic<int64_t> idle_since_{0};
  std::vector<char> drain_buffer_;
};

}  // namespace

Server::Server(net::io_context& io, rpc::RpcService& service, EventHub& events, WelcomeInfo welcome)
    : io_(io),
      service_(service),
      events_(events),
      welcome_(std::move(welcome)),
      acceptor_(net::make_strand(io)),
      book_(std::make_shared<ConnectionBook>(connection_limit())),
      retry_(io),
      reserve_fd_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {}

Server::~Server() {
  if (reserve_fd_ >= 0) ::close(reserve_fd_);
}

size_t Server::connection_limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 4096;
  const size_t soft = static_cast<size_t>(lim.rlim_cur);
  // An eighth of the soft limit plus 32 descriptors is kept for other uses. A limit of 1024
  // reserves 160 and leaves 864; 65536 would leave 57312 and is cut to 4096. With 32 the reserve
  // of 36 exceeds the limit, and the test avoids an unsigned wraparound and gives 8.
  const size_t reserve = soft / 8 + 32;
  return std::clamp<size_t>(soft > reserve ? soft - reserve : 8, 8, 4096);
}

webframe::Result<void> Server::listen(uint16_t port) {
  beast::error_code ec;
  // Bound to the loopback address, so only programs on the same machine can connect.
  const tcp::endpoint ep(net::ip::make_address_v4("127.0.0.1"), port);
  // Each step runs only if the one before it succeeded, so the message carries the first error.
  acceptor_.open(ep.protocol(), ec);
  if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(ep, ec);
  if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    return webframe::make_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                ec.message());
  accept();
  return webframe::ok();
}

void Server::stop() {
  beast::error_code ec;
  // The pending accept then ends with operation_aborted and is not renewed, and cancelling the
  // timer stops a waiting retry. Sessions already open are left running.
  acceptor_.close(ec);
  retry_.cancel();
}

void Server::accept() {
  // Each accepted socket gets its own strand. The handler holds a bare `this`, so the server must
  // outlive its pending accepts.
  acceptor_.async_accept(net::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (ec) return on_accept_error();
    if (!book_->make_room()) {
      // With all held connections busy, the new one is closed without an HTTP answer, and
      // accepting goes on.
      socket.close(ec);
      return accept();
    }
    // Turns off Nagle's algorithm so that small replies and event frames are not held back to be
    // merged.
    socket.set_option(tcp::no_delay(true), ec);
    auto session = std::make_shared<HttpSession>(std::move(socket), service_, events_, welcome_);
    book_->add(session);
    session->run();
    accept();
  });
}

void Server::on_accept_error() {
  // Out of descriptors the waiting connection stays queued and every
  // accept fails at once: give up the reserve descriptor to take it off
  // the queue and close it, then pause briefly instead of spinning.
  if (reserve_fd_ >= 0) {
    ::close(reserve_fd_);
    const int fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) ::close(fd);
    // If reopening fails, reserve_fd_ becomes -1 and later errors skip this block and only pause.
    reserve_fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  // While the error lasts, this allows at most about 50 attempts a second. After stop() the wait
  // ends with an error and no new accept is started.
  retry_.expires_after(std::chrono::milliseconds(20));
  retry_.async_wait([this](beast::error_code ec) {
    if (!ec) accept();
  });
}

}  // namespace devnode
