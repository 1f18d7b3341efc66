/*
 * Answers a JSON-RPC request in two stages, so that the checks run on the calling thread while a
 * heavy method body can run on a pool. prepare yields either a finished reply or a PendingCall;
 * run executes that call and wraps its outcome. handle and handle_async both go through this pair,
 * and add the CORS headers after run because the reply begun in prepare is dropped when the call
 * goes on. The method table is filled in the constructor and then only looked up, while the table
 * of forced failures can change at run time and is kept under a mutex.
 */
#include "rpc/service.h"

#include <algorithm>

#include "rpc/params.h"

namespace devnode::rpc {
namespace {

// The request headers a cross-origin page may send after a preflight. If a header the page sends
// is missing here, the browser blocks the real request.
constexpr std::string_view kAllowHeaders =
    "Content-Type, Authorization, X-VX-Identity, X-VX-Timestamp, X-VX-Signature";

// Folds ASCII letters only and so does not depend on the locale: 'A' (65) becomes 'a' (97).
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[i]) != lower(prefix[i])) return false;
  }
  return true;
}

bool is_json_content_type(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (!starts_with_nocase(value, "application/json")) return false;
  // 16 is the length of "application/json". What follows must end the media type:
  // "application/json; charset=utf-8" passes, "application/jsonp" does not.
  const std::string_view rest = value.substr(16);
  return rest.empty() || rest.front() == ';' || rest.front() == ' ';
}

}  // namespace

bool origin_allowed(std::string_view origin) {
  if (origin == "korvalent-app://localhost") return true;
  std::string_view rest;
  if (origin.starts_with("http://")) {
    rest = origin.substr(7);
  } else if (origin.starts_with("https://")) {
    rest = origin.substr(8);
  } else {
    return false;
  }
  for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
    if (!rest.starts_with(host)) continue;
    const std::string_view port = rest.substr(host.size());
    if (port.empty()) return true;
    // A colon and one to five digits, hence a size of 2 to 6; a bare colon is refused.
    if (port.size() < 2 || port.size() > 6 || port.front() != ':') return false;
    return std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

bool host_allowed(std::string_view host, uint16_t port) {
  for (std::string_view name : {"127.0.0.1", "localhost", "[::1]"}) {
    if (host.size() < name.size() || !starts_with_nocase(host, name)) continue;
    const std::string_view rest = host.substr(name.size());
    // A Host without a port means the HTTP default, so it fits only a node on port 80 or a `port`
    // of 0, which accepts any.
    if (rest.empty()) return port == 0 || port == 80;
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
    const std::string_view digits = rest.substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    // At most five digits reach this point, so stoul cannot throw. The value is compared at full
    // width: "73616" does not pass for 8080, though it would if cut to 16 bits.
    return port == 0 || std::stoul(std::string(digits)) == port;
  }
  return false;
}

// node_ is declared before auth_ and so is built first; auth_ takes the clock and the address of
// the store from the member, not from the parameter. That declaration order must stay.
RpcService::RpcService(NodeContext node, std::string cookie, WorkPool* pool)
    : node_(node), auth_(std::move(cookie), node_.clock, &node_.store), pool_(pool) {
  register_node_methods(methods_);
  register_identity_methods(methods_);
  register_space_methods(methods_);
  register_content_methods(methods_);
  register_reaction_methods(methods_);
  register_profile_methods(methods_);
  register_search_methods(methods_);
  register_sponsorship_methods(methods_);
  register_dm_methods(methods_);
  register_dm_reply_methods(methods_);
  register_private_content_methods(methods_);
  register_private_space_methods(methods_);
  register_follow_methods(methods_);
  register_dm_conversation_methods(methods_);
  register_invite_code_methods(methods_);
  register_community_methods(methods_);
  // Without this setting the regtest methods stay out of the table, and a call to one is answered
  // as method not found.
  if (node_.settings.regtest_methods) register_regtest_methods(methods_);
  if (node_.settings.regtest_methods) register_regtest_private_content_methods(methods_);
  // A client's failure paths are tested against a node that fails one
  // method on request while answering every other.
  if (node_.settings.regtest_methods) {
    // Added here rather than by a register function because its body works on this object's
    // failing_. The captured pointer stays valid since the mutex member makes the service neither
    // copyable nor movable.
    add_method(methods_, "regtest_fail_method",
               {.access = Access::kNodeIdentity,
                .run = [this](const CallContext&, const Json& p) { return set_failing(p); }});
  }
}

// With a message, sets or replaces the forced failure of `method`; without one, removes it, which
// does nothing if none was set.
Outcome RpcService::set_failing(const Json& params) {
  std::string method;
  if (auto err = read_text(params, "method", &method)) return Outcome::fail(*err);
  std::optional<std::string> message;
  if (auto err = read_optional_text(params, "message", &message)) return Outcome::fail(*err);
  // Taken only once the parameters are read, so a bad request leaves failing_ alone. run may be
  // reading the map on a pool thread at the same moment.
  std::lock_guard lock(failing_mutex_);
  if (message) {
    failing_[method] = *message;
  } else {
    failing_.erase(method);
  }
  OrderedJson r;
  r["failing"] = message.has_value();
  return Outcome::ok(std::move(r));
}

std::optional<std::string> RpcService::failing(const std::string& method) const {
  std::lock_guard lock(failing_mutex_);
  const auto it = failing_.find(method);
  if (it == failing_.end()) return std::nullopt;
  // Returned as a copy, because set_failing may change or erase the entry as soon as the lock is
  // released.
  return it->second;
}

void RpcService::add_cors(std::optional<std::string_view> origin, HttpReply* reply) const {
  if (origin && origin_allowed(*origin)) {
    reply->headers.emplace_back("Access-Control-Allow-Origin", std::string(*origin));
    // The answer depends on the origin it echoes, so a cache must keep the answers for different
    // origins apart.
    reply->headers.emplace_back("Vary", "Origin");
  }
}

// The CORS headers are added to errors too; without them the browser would hide the message from
// an allowed page.
HttpReply RpcService::transport_error(const HttpRequestInfo& request, int status, int code,
                                      std::string_view message) const {
  HttpReply reply;
  reply.status = status;
  reply.body = error_reply(nullptr, code, message);
  add_cors(request.origin, &reply);
  return reply;
}

// Host is mandatory, while a missing Origin passes, since clients other than browsers usually send
// none. Both refusals are built directly instead of through transport_error, so they carry no CORS
// headers, even when the Origin is allowed and only the Host is wrong.
std::optional<HttpReply> RpcService::refuse_foreign(const HttpRequestInfo& request) const {
  if (!request.host || !host_allowed(*request.host, node_.settings.rpc_port)) {
    HttpReply reply;
    reply.status = 403;
    reply.body = error_reply(
        nullptr, kInvalidRequest,
        "Forbidden: the Host header must be 127.0.0.1:" + std::to_string(node_.settings.rpc_port) +
            " (or localhost) for this node");
    reply.close = true;
    return reply;
  }
  if (request.origin && !origin_allowed(*request.origin)) {
    HttpReply reply;
    reply.status = 403;
    reply.body =
        error_reply(nullptr, kInvalidRequest, "Forbidden: this page origin may not call the node");
    reply.close = true;
    return reply;
  }
  return std::nullopt;
}

HttpReply RpcService::too_large(const HttpRequestInfo& request) const {
  // The HTTP status is 200 because the failure is told by the JSON-RPC error; the message gives
  // the limit as 2097152 bytes.
  HttpReply reply = transport_error(
      request, 200, kInvalidRequest,
      "Invalid request: body larger than " + std::to_string(kMaxBodyBytes) + " bytes");
  reply.close = true;
  return reply;
}

HttpReply RpcService::handle(const HttpRequestInfo& request, std::string_view body) {
  auto prepared = prepare(request, body);
  if (auto* reply = std::get_if<HttpReply>(&prepared)) return std::move(*reply);
  HttpReply reply = run(std::get<PendingCall>(prepared));
  add_cors(request.origin, &reply);
  return reply;
}

void RpcService::handle_async(const HttpRequestInfo& request, std::string_view body,
                              ReplyHandler done) {
  auto prepared = prepare(request, body);
  if (auto* reply = std::get_if<HttpReply>(&prepared)) return done(std::move(*reply));
  auto& call = std::get<PendingCall>(prepared);
  if (!pool_ || !call.spec->heavy) {
    HttpReply reply = run(call);
    add_cors(request.origin, &reply);
    return done(std::move(reply));
  }
  // request.origin is a view into memory that may be gone when the job runs, so the job owns a
  // copy. The body is not needed after prepare, which moved the parsed id and params into the
  // call.
  std::optional<std::string> origin;
  if (request.origin) origin = std::string(*request.origin);
  // The job uses this service and a spec pointer into methods_, so the service must outlive the
  // jobs it submits.
  pool_->submit(
      [this, call = std::move(call), origin = std::move(origin), done = std::move(done)]() mutable {
        HttpReply reply = run(call);
        add_cors(origin ? std::optional<std::string_view>(*origin) : std::nullopt, &reply);
        done(std::move(reply));
      });
}

// The order of the checks decides which error a request gets: Host and Origin, then path, verb and
// content type, then the JSON, the credentials, the method name and last the access rule.
std::variant<HttpReply, RpcService::PendingCall> RpcService::prepare(const HttpRequestInfo& request,
                                                                     std::string_view body) {
  if (auto refusal = refuse_foreign(request)) return std::move(*refusal);
  if (request.target != "/") {
    return transport_error(request, 404, kInvalidRequest,
                           "Not found: JSON-RPC is served by POST / and events by GET /ws");
  }
  // A browser's preflight carries no credentials, so it has to be answered before authentication.
  if (request.verb == "OPTIONS") {
    HttpReply reply;
    reply.status = 204;
    add_cors(request.origin, &reply);
    reply.headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
    reply.headers.emplace_back("Access-Control-Allow-Headers", std::string(kAllowHeaders));
    // The browser may reuse this answer for 600 seconds, ten minutes, before it asks again.
    reply.headers.emplace_back("Access-Control-Max-Age", "600");
    return reply;
  }
  if (request.verb != "POST") {
    HttpReply reply = transport_error(request, 405, kInvalidRequest,
                                      "Method not allowed: send JSON-RPC with POST");
    reply.headers.emplace_back("Allow", "POST, OPTIONS");
    return reply;
  }
  HttpReply reply;
  add_cors(request.origin, &reply);
  // A page on another origin cannot send this content type without a preflight, so requiring it
  // puts such calls through the OPTIONS answer above.
  if (!request.content_type || !is_json_content_type(*request.content_type)) {
    reply.body = error_reply(nullptr, kInvalidRequest,
                             "Invalid request: Content-Type must be application/json");
    return reply;
  }
  auto parsed = parse_request(body);
  if (auto* fail = std::get_if<ParseFailure>(&parsed)) {
    reply.body = error_reply(fail->id, fail->error.code, fail->error.message);
    return reply;
  }
  Request& req = std::get<Request>(parsed);
  // The lookup comes before authentication because refuse_replay is an input to it. An unknown
  // name counts as false here and is reported only after the credentials have been checked.
  const auto method = methods_.find(req.method);
  const bool refuse_replay = method != methods_.end() && method->second.refuse_replay;

  // Credentials that are sent are always checked, whatever the method:
  // a client with a wrong cookie or clock should hear about it.
  auto who = auth_.authenticate(request.auth, req.method, req.raw_params, refuse_replay);
  if (auto* err = std::get_if<RpcError>(&who)) {
    reply.status = 401;
    reply.body = error_reply(req.id, err->code, err->message);
    return reply;
  }
  const Caller& caller = std::get<Caller>(who);

  if (method == methods_.end()) {
    // The name is the client's own text, so it is sanitized, with a limit of 60, before it is
    // echoed.
    reply.body = error_reply(req.id, kMethodNotFound,
                             "Method not found: " + sanitize_for_message(req.method, 60));
    return reply;
  }
  const MethodSpec& spec = method->second;
  CallContext ctx{node_, caller};
  // Both refusals are the same 401; whether the caller has a signer only picks the wording, a
  // wrong key or no node credential.
  if (spec.access == Access::kNodeIdentity && !ctx.caller_is_node()) {
    reply.status = 401;
    reply.body = error_reply(
        req.id, kAuthRequired,
        caller.signer ? "Authentication required: " + req.method +
                            " acts as the node identity; the request is signed by another key"
                      : "Authentication required: " + req.method +
                            " needs the node cookie or a request signed by the node key");
    return reply;
  }
  if (spec.access == Access::kAuthenticated && !ctx.caller_identity()) {
    reply.status = 401;
    reply.body = error_reply(req.id, kAuthRequired,
                             "Authentication required: " + req.method +
                                 " needs the cookie or a signed request (X-VX-Signature)");
    return reply;
  }
  // The parameter named by user_param must hold the caller's own key. No identity or another
  // user's key gives 401; a missing or malformed key is a parameter error and leaves the HTTP
  // status at its default.
  if (spec.access == Access::kUserPrivate) {
    const auto identity = ctx.caller_identity();
    if (!identity) {
      reply.status = 401;
      reply.body = error_reply(req.id, kAuthRequired,
                               "Authentication required: " + req.method +
                                   " needs the cookie or a request signed by the user");
      return reply;
    }
    const auto it = req.params.find(spec.user_param);
    if (it == req.params.end() || !it->is_string()) {
      reply.body =
          error_reply(req.id, kInvalidParams,
                      "Invalid params: " + std::string(spec.user_param) + " is required (a text)");
      return reply;
    }
    auto user = parse_user_key(it->get_ref<const std::string&>());
    if (!user) {
      reply.body =
          error_reply(req.id, kInvalidParams,
                      "Invalid params: " + std::string(spec.user_param) + ": " + user.error());
      return reply;
    }
    if (*user != *identity) {
      reply.status = 401;
      reply.body = error_reply(req.id, kAuthRequired,
                               "Authentication required: " + std::string(spec.user_param) +
                                   " must be the authenticated identity");
      return reply;
    }
  }
  // spec points into methods_, while id and params are moved out of the parsed request, so the
  // call stays usable after prepare returns.
  return PendingCall{req.method, &spec, caller, std::move(req.id), std::move(req.params)};
}

HttpReply RpcService::run(PendingCall& call) {
  HttpReply reply;
  CallContext ctx{node_, call.caller};
  Outcome out;
  // An exception becomes an internal error reply, so that it does not escape a pool job and `done`
  // is still called.
  try {
    // Looked up on each run, after prepare has let the call through, so a forced failure does not
    // hide an authentication or access refusal.
    if (auto message = failing(call.method)) {
      out = Outcome::fail(kInternalError, *message);
    } else {
      out = call.spec->run(ctx, call.params);
    }
  } catch (const std::exception& e) {
    out = Outcome::fail(kInternalError, std::string("Internal error: ") + e.what());
  }
  if (out.error) {
    // Authentication refusals keep their HTTP status wherever they arise.
    if (out.error->code == kAuthRequired || out.error->code == kAuthFailed) reply.status = 401;
    reply.body = error_reply(call.id, out.error->code, out.error->message);
  } else {
    // A method that succeeds without a value is answered with an explicit null result.
    reply.body = result_reply(call.id, out.result ? *out.result : OrderedJson(nullptr));
  }
  return reply;
}

}  // namespace devnode::rpc
