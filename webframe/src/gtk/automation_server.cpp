/*
 * Serves JSON requests, one per line, over a Unix socket and answers each with one JSON line.
 * start prepares the folder and the listener, accept wraps an incoming socket in a Connection, and
 * read_next passes one line at a time to handle before it asks for the next. The work runs in GLib
 * main-loop callbacks, so connections_ has no lock. Pending reads, scripts and load waits hold the
 * Connection by shared_ptr, so it can outlive the server.
 */
#include "automation_server.h"

#include <gio/gunixsocketaddress.h>
#include <jsc/jsc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "app_core.h"
#include "web_window.h"
#include "webframe/files.h"

namespace webframe::gtk {

// The server field is a plain back pointer which the server's destructor clears, so a callback
// must test it before use. Once open turns false, on end of input, a failed write or the server's
// end, it stays false and send does nothing.
struct AutomationServer::Connection {
  GObjectPtr<GSocketConnection> socket;
  GObjectPtr<GDataInputStream> input;
  GObjectPtr<GCancellable> cancel = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  AutomationServer* server = nullptr;
  bool open = true;

  void send(const Json& reply) {
    if (!open) return;
    // Indent -1 keeps the reply on one line, since the newline ends the message. The replace
    // handler substitutes invalid UTF-8, where the default would throw.
    std::string line = reply.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(socket.get()));
    if (!g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr))
      open = false;
  }
  void read_next(std::shared_ptr<Connection> self);
};

namespace {

// The default becomes a JSON null, so a reply without a result still has a "value".
Json ok_reply(Json value = nullptr) {
  return Json{{"ok", true}, {"value", std::move(value)}};
}
Json error_reply(std::string error) {
  return Json{{"ok", false}, {"error", std::move(error)}};
}

struct EvalRequest {
  std::shared_ptr<AutomationServer::Connection> connection;
};

// Takes the request back into a unique_ptr first, so it is freed on each return path. An undefined
// result has no JSON form and is answered as null.
void on_eval_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvalRequest> request(static_cast<EvalRequest*>(data));
  GError* raw_error = nullptr;
  auto value = GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, &raw_error));
  GErrorPtr error(raw_error);
  if (!value) {
    request->connection->send(error_reply(error ? error->message : "the script failed"));
    return;
  }
  if (jsc_value_is_undefined(value.get())) {
    request->connection->send(ok_reply());
    return;
  }
  GCharPtr json(jsc_value_to_json(value.get(), 0));
  // The false argument makes the parser return a discarded value instead of throwing; a missing
  // text is mapped to the same state, so one check covers both.
  Json parsed = json ? Json::parse(json.get(), nullptr, false) : Json(Json::value_t::discarded);
  if (parsed.is_discarded()) {
    request->connection->send(error_reply("the script's result cannot be written as JSON"));
    return;
  }
  request->connection->send(ok_reply(std::move(parsed)));
}

}  // namespace

void AutomationServer::Connection::read_next(std::shared_ptr<Connection> self) {
  // GLib carries only a raw pointer, so the shared_ptr travels in a heap box that the callback
  // reclaims. It keeps the Connection alive while the read is pending.
  auto* boxed = std::make_unique<std::shared_ptr<Connection>>(std::move(self)).release();
  g_data_input_stream_read_line_async(
      input.get(), G_PRIORITY_DEFAULT, cancel.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Connection>> holder(
            static_cast<std::shared_ptr<Connection>*>(data));
        auto conn = *holder;
        gsize length = 0;
        GError* raw_error = nullptr;
        GCharPtr line(g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result,
                                                           &length, &raw_error));
        GErrorPtr error(raw_error);
        // No line means end of input, an error or a cancelled read; no server means it was
        // destroyed meanwhile. Either way the chain of reads stops here, and conn keeps the object
        // alive through the erase.
        if (!line || !conn->server) {
          conn->open = false;
          if (conn->server) {
            std::erase(conn->server->connections_, conn);
          }
          return;
        }
        conn->server->handle(conn, std::string(line.get(), length));
        // Tested again because handling the line may have changed either, as a failed reply does
        // with open.
        if (conn->server && conn->open) conn->read_next(conn);
      },
      boxed);
}

Result<std::unique_ptr<AutomationServer>> AutomationServer::start(AppCore& core, std::string path) {
  // Whoever can reach the socket can run script in the pages: its folder
  // must be the user's alone, before the socket exists in it.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (auto made = create_private_dirs(folder); !made) {
    return make_error("cannot create the folder of " + path + ": " + made.error());
  }
  // A bare file name has an empty parent, which stands for the current folder.
  if (auto checked = check_private_folder(folder.empty() ? "." : folder); !checked) {
    return make_error("refusing the automation socket " + path + ": " + checked.error());
  }
  struct stat st {};
  // A socket left by an earlier run would make the bind below fail. lstat judges the entry itself,
  // not the target of a link.
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());

  std::unique_ptr<AutomationServer> server(new AutomationServer());
  // Held weakly, so the server does not keep the core alive; handle locks it anew for each
  // request.
  server->core_ = core.weak_from_this();
  server->path_ = path;
  server->service_ = GObjectPtr<GSocketService>::adopt(g_socket_service_new());
  auto address = GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(path.c_str()));
  GError* raw_error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(server->service_.get()), address.get(),
                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                     nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return make_error("cannot listen on " + path + ": " +
                      (error ? error->message : "unknown error"));
  }
  // Whoever can connect can run script in the pages: the owner only.
  chmod(path.c_str(), 0600);
  // The handler gets the raw server pointer, which stays the same when the unique_ptr is moved to
  // the caller. The destructor disconnects by this same pointer.
  g_signal_connect(server->service_.get(), "incoming",
                   G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*,
                                  gpointer self) -> gboolean {
                     static_cast<AutomationServer*>(self)->accept(connection);
                     return TRUE;
                   }),
                   server.get());
  g_socket_service_start(server->service_.get());
  return server;
}

AutomationServer::~AutomationServer() {
  if (service_) {
    // Disconnected first, so that no new connection reaches accept while the server is being torn
    // down.
    g_signal_handlers_disconnect_by_data(service_.get(), this);
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  }
  for (auto& c : connections_) {
    // Cleared before the cancel, so the read callback that follows finds no server and leaves
    // connections_ alone.
    c->server = nullptr;
    c->open = false;
    g_cancellable_cancel(c->cancel.get());
  }
  unlink(path_.c_str());
}

void AutomationServer::accept(GSocketConnection* socket) {
  auto conn = std::make_shared<Connection>();
  conn->socket = GObjectPtr<GSocketConnection>::share(socket);
  conn->input = GObjectPtr<GDataInputStream>::adopt(
      g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(socket))));
  conn->server = this;
  connections_.push_back(conn);
  conn->read_next(conn);
}

// Replies carry no request id. Reading goes on while a script or a load wait is pending, so a
// later request can be answered before an earlier one.
void AutomationServer::handle(const std::shared_ptr<Connection>& conn, const std::string& line) {
  auto core = core_.lock();
  Json request = Json::parse(line, nullptr, false);
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string()) {
    conn->send(error_reply("a request is one JSON object with an \"op\""));
    return;
  }
  if (!core) {
    conn->send(error_reply("the application has ended"));
    return;
  }
  const std::string op = request["op"];
  // Without a "window" the label is "main". On failure this has already sent the error, so callers
  // just return on null.
  auto window_for = [&]() -> std::shared_ptr<WebWindow> {
    const std::string label = request.value("window", std::string("main"));
    auto w = core->find_window(label);
    if (!w || !w->webview()) conn->send(error_reply("no window " + label));
    return w && w->webview() ? w : nullptr;
  };

  if (op == "eval") {
    auto window = window_for();
    if (!window) return;
    if (!request.contains("script") || !request["script"].is_string()) {
      conn->send(error_reply("eval needs a \"script\" text"));
      return;
    }
    const std::string script = request["script"];
    auto pending = std::make_unique<EvalRequest>(EvalRequest{conn});
    // The script is the body of an async function: "return 1+2" answers 3, while "1+2" alone
    // answers null. on_eval_done takes over the released request.
    webkit_web_view_call_async_javascript_function(
        window->webview(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
        nullptr, nullptr, on_eval_done, pending.release());
  } else if (op == "wait_loaded") {
    auto window = window_for();
    if (!window) return;
    window->when_loaded([conn] { conn->send(ok_reply()); });
  } else if (op == "emit") {
    if (!request.contains("event") || !request["event"].is_string()) {
      conn->send(error_reply("emit needs an \"event\" text"));
      return;
    }
    // A string payload is emitted as it is, so "hi" goes out without quotes; other values go out
    // as JSON text, and an absent payload as an empty string.
    const Json& payload = request.contains("payload") ? request["payload"] : Json("");
    core->emit(request["event"], payload.is_string() ? payload.get<std::string>() : payload.dump());
    conn->send(ok_reply());
  } else if (op == "close") {
    // As the user closing it: a close request, then the window goes.
    auto window = window_for();
    if (!window) return;
    window->request_close();
    conn->send(ok_reply());
  } else if (op == "windows") {
    Json labels = Json::array();
    for (const auto& w : core->windows()) labels.push_back(w->label());
    conn->send(ok_reply(std::move(labels)));
  } else if (op == "quit") {
    // The write is synchronous, so the reply is sent before the exit is requested.
    conn->send(ok_reply());
    core->request_exit(0);
  } else {
    conn->send(error_reply("unknown op " + op));
  }
}

}  // namespace webframe::gtk
