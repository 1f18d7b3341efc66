/*
 * Answers page requests for two kinds of custom URI scheme: one backed by the compressed asset
 * table, one by a file server function the program supplies. A request callback locks its weak
 * reference to the core, turns the URI into a key or path and builds an Answer, which finish()
 * hands to WebKit. Small assets are decoded in the callback; large ones go to a runtime worker and
 * come back to the UI thread to be finished. Registration needs the core's web context to exist.
 */
#include "asset_protocol.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "app_core.h"
#include "asset_resolve.h"
#include "gobject_ptr.h"
#include "ui_thread.h"
#include "webframe/assets.h"

namespace webframe::gtk {

namespace {

// Streams this big are decoded on a worker so the UI thread keeps painting.
constexpr uint64_t kOffThreadBytes = 512 * 1024;

// Owned by the web context through the destroy callback. The reference is weak because the core
// itself holds the context, and a strong one would close a cycle that keeps both alive.
struct ProtocolState {
  std::weak_ptr<AppCore> core;
};

// Everything finish() needs, with no WebKit objects in it, so that it can be built on a worker.
struct Answer {
  unsigned status = 200;
  std::string body;
  std::string content_type;
  std::string policy;  // empty: no Content-Security-Policy header
};

// Completes the request, so it is called once per request. The body is not copied into the stream:
// the bytes refer to a heap-allocated string that is freed along with them.
void finish(WebKitURISchemeRequest* request, Answer answer) {
  const gssize length = static_cast<gssize>(answer.body.size());
  // The string moves to the heap before its data pointer is taken. A short text may be stored
  // inside the string object, so a pointer taken earlier could dangle.
  auto holder = std::make_unique<std::string>(std::move(answer.body));
  const char* data = holder->data();
  // From here on the bytes own the string. The free callback wraps the pointer in a temporary
  // unique_ptr, which deletes it at once.
  GBytesPtr bytes(g_bytes_new_with_free_func(
      data, static_cast<gsize>(length),
      [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
      holder.release()));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), answer.status,
                                        soup_status_get_phrase(answer.status));
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  // The header set, not only the content-type setter: a module compiled
  // with WebAssembly.instantiateStreaming is refused without it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  if (!answer.policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", answer.policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

Answer text_answer(unsigned status, std::string text) {
  return Answer{status, std::move(text), "text/plain; charset=utf-8", {}};
}

// Used both in the request callback and on a worker, so it touches no WebKit objects. A stream
// that does not decode becomes a 500 that names the asset key and the decoder's error.
Answer decoded_answer(const AssetEntry& entry, const std::string& content_type,
                      const std::string& policy) {
  auto body = brotli_decode(entry.compressed, entry.size);
  if (!body)
    return text_answer(500, "Damaged asset " + std::string(entry.key) + ": " + body.error() + "\n");
  return Answer{200, std::move(body.value()), content_type, policy};
}

// Goes by the ending of the key, and so decides which answers carry a Content-Security-Policy.
bool is_html(std::string_view key) {
  return key.ends_with(".html") || key.ends_with(".htm");
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  // Locked for the whole callback, so `context` and `entry` below stay usable while it runs.
  auto core = static_cast<ProtocolState*>(data)->core.lock();
  if (!core) {
    finish(request, text_answer(503, "The application has ended\n"));
    return;
  }
  const AppContext& context = core->context();
  const auto path = asset_path_from_uri(webkit_uri_scheme_request_get_uri(request));
  std::optional<std::string> key;
  if (path) {
    // The resolver only sees a test for existence. A path that is not in the table can still yield
    // a key, such as "/app/index.html" for "/app/a" when the fallback is on.
    key = resolve_asset_key(*path, context.spa_fallback,
                            [&](std::string_view k) { return context.assets.find(k) != nullptr; });
  }
  const AssetEntry* entry = key ? context.assets.find(*key) : nullptr;
  // A foreign or undecodable URI and a path without an asset end alike in a 404.
  if (!entry) {
    finish(request, text_answer(404, "Not found\n"));
    return;
  }

  // Taken from the key found, not from the path asked for, so that a fallback page is served as
  // HTML.
  std::string content_type(mime_type_for(entry->key));
  std::string policy;
  // Only pages get the policy, extended by the script hashes of the asset table. With an empty csp
  // the header is left out.
  if (is_html(entry->key) && !context.csp.empty()) {
    policy = policy_with_script_hashes(context.csp, context.assets.script_hashes());
  }

  // An entry of exactly 524288 bytes already goes to the worker.
  if (entry->size < kOffThreadBytes) {
    finish(request, decoded_answer(*entry, content_type, policy));
    return;
  }
  // The table is static data and outlives every request.
  auto held = GObjectPtr<WebKitURISchemeRequest>::share(request);
  // The request is moved along, so its last reference drops on the UI
  // thread.
  core->runtime().post(
      [held, entry, content_type = std::move(content_type), policy = std::move(policy)]() mutable {
        // Shared rather than moved into the task: std::function, for one, needs copyable captures,
        // and this way a copy of the task does not copy the decoded body.
        auto answer = std::make_shared<Answer>(decoded_answer(*entry, content_type, policy));
        post_to_ui([held = std::move(held), answer]() mutable {
          finish(held.get(), std::move(*answer));
          held = {};
        });
      });
}

struct FileProtocolState {
  std::weak_ptr<AppCore> core;
  std::string scheme;
  FileServer server;
};

// Runs the server inside the callback, so a slow one holds up the thread that delivers requests.
void on_file_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<FileProtocolState*>(data);
  auto core = state->core.lock();
  if (!core) {
    finish(request, text_answer(503, "The application has ended\n"));
    return;
  }
  // The scheme is kept in the state because the parser checks the URI against it.
  const auto path = file_path_from_uri(state->scheme, webkit_uri_scheme_request_get_uri(request));
  auto file =
      path ? state->server(core->handle(), *path) : Result<FileAnswer>(make_error("no path"));
  // An unusable URI and an error from the server look the same to the page; the error text is not
  // passed on.
  if (!file) {
    finish(request, text_answer(404, "Not found\n"));
    return;
  }
  finish(request, Answer{200, std::move(file->body), std::move(file->content_type), {}});
}

}  // namespace

void register_file_protocol(AppCore& core, const std::string& scheme, FileServer server) {
  WebKitWebContext* context = core.web_context.get();
  // The string and the server function must live as long as the registration, so the context takes
  // ownership through release() and deletes them in the destroy callback.
  auto state = std::make_unique<FileProtocolState>(
      FileProtocolState{core.weak_from_this(), scheme, std::move(server)});
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), on_file_request, state.release(),
      [](gpointer p) { std::unique_ptr<FileProtocolState>(static_cast<FileProtocolState*>(p)); });
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), scheme.c_str());
}

void register_asset_protocol(AppCore& core) {
  WebKitWebContext* context = core.web_context.get();
  auto state = std::make_unique<ProtocolState>(ProtocolState{core.weak_from_this()});
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), on_request, state.release(),
      [](gpointer p) { std::unique_ptr<ProtocolState>(static_cast<ProtocolState*>(p)); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  // CORS-enabled in addition to secure, which is the difference from the file schemes above.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace webframe::gtk
