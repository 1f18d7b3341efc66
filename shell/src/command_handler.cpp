/*
 * Turns calls from the page into shell actions. handle_command looks the name up in a fixed
 * registry, then runs the handler at once or posts it to the runtime, depending on the thread
 * listed for it. Handlers check their arguments first, do the work through AppState or
 * BrowserStorage, and answer through call.reply.
 */
#include "command_handler.h"

#include "shell_commands.h"
#include "webframe/commands.h"
#include "webframe/plugins.h"

namespace framelet {

using webframe::Json;
using webframe::OrderedJson;
using webframe::Result;

namespace {

using enum webframe::CommandThread;

// What a shell command may use besides its call.
struct ShellEnv {
  // References only: a ShellEnv must not outlive the objects it was made from, which matters for
  // handlers that run later.
  const AppState& state;
  const BrowserStorage& storage;
};

using ShellCommand = void (*)(webframe::Invocation& call, const ShellEnv& env);

// Sends a value or the error text. The ordered form keeps an object's fields in the order they
// were inserted.
template <class T>
void answer(webframe::Reply& reply, const Result<T>& result) {
  if (result) {
    reply.resolve_ordered(OrderedJson(*result));
  } else {
    reply.reject_text(result.error());
  }
}

// Success without a value is answered with null.
void answer_done(webframe::Reply& reply, const Result<void>& result) {
  if (result) {
    reply.resolve(nullptr);
  } else {
    reply.reject_text(result.error());
  }
}

OrderedJson changes_json(const SharedChanges& c) {
  OrderedJson changes = OrderedJson::object();
  for (const auto& [key, value] : c.changes) {
    // A key without a value is sent as null rather than left out, so the page can tell it from a
    // key that did not change.
    changes[key] = value ? OrderedJson(*value) : OrderedJson(nullptr);
  }
  OrderedJson out;
  out["revision"] = c.revision;
  out["changes"] = std::move(changes);
  return out;
}

void get_rpc_config_command(webframe::Invocation& call, const ShellEnv& env) {
  answer(call.reply, get_rpc_config(env.state));
}

void request_navigate_command(webframe::Invocation& call, const ShellEnv& env) {
  auto app = webframe::text_arg(call.args, call.name, "app");
  if (!app) return call.reply.reject_text(app.error());
  auto path = webframe::text_arg(call.args, call.name, "path");
  if (!path) return call.reply.reject_text(path.error());
  answer_done(call.reply, request_navigate(env.state, *app, *path));
}

void poll_route_command(webframe::Invocation& call, const ShellEnv& env) {
  // A host that found this shell already running asks it to come forward.
  if (take_raise_request(env.state) && call.window) focus_self(*call.window);
  // No waiting route is a normal answer, null, not an error.
  auto route = poll_route(env.state);
  call.reply.resolve(route ? Json(*route) : Json(nullptr));
}

void focus_self_command(webframe::Invocation& call, const ShellEnv&) {
  if (call.window) focus_self(*call.window);
  call.reply.resolve(nullptr);
}

void shared_storage_read_command(webframe::Invocation& call, const ShellEnv& env) {
  auto since = webframe::count_arg(call.args, call.name, "since");
  // `since` is the revision passed to the store's read; changes_json sends a revision back along
  // with the changes.
  if (!since) return call.reply.reject_text(since.error());
  auto changes = env.storage.read(*since);
  if (!changes) return call.reply.reject_text(changes.error());
  call.reply.resolve_ordered(changes_json(*changes));
}

void shared_storage_write_command(webframe::Invocation& call, const ShellEnv& env) {
  auto key = webframe::text_arg(call.args, call.name, "key");
  if (!key) return call.reply.reject_text(key.error());
  // Two layers: the outer result says whether the argument was valid, the inner optional whether
  // there is a value. An absent value is handed to the store as such, not as an empty text.
  auto value = webframe::optional_text_arg(call.args, call.name, "value");
  if (!value) return call.reply.reject_text(value.error());
  if (key->empty())
    return call.reply.reject_text(
        webframe::invalid_args_text(call.name, "key", "the key is empty"));
  auto revision = env.storage.write(*key, *value);
  if (!revision) return call.reply.reject_text(revision.error());
  call.reply.resolve(Json{{"revision", *revision}});
}

// Links the client frame hands over: the scheme is checked again here, and
// only http and https ever reach the desktop's handler.
void open_external_url_command(webframe::Invocation& call, const ShellEnv&) {
  auto url = webframe::text_arg(call.args, call.name, "url");
  if (!url) return call.reply.reject_text(url.error());
  // The opener is passed in as a callback, and the plug-in is looked up only when it is called. If
  // the plug-in is missing, the page gets an error text.
  auto opened = open_external_url(*url, [app = call.app](const std::string& u) -> Result<void> {
    auto* shell = app.plugin<webframe::ShellPlugin>();
    if (shell == nullptr) return webframe::make_error("Opening URLs is not enabled");
    return shell->open(u);
  });
  if (opened) return call.reply.resolve(nullptr);
  call.reply.reject_text(opened.error());
}

// The Secret Service may take its time, so this one runs on the runtime.
void storage_protection_key_command(webframe::Invocation& call, const ShellEnv& env) {
  answer(call.reply, env.storage.protection_key());
}

const webframe::Result<webframe::CommandRegistry<ShellCommand>>& registry() {
  // Built once, on first use, and kept for the life of the program; initialisation of a local
  // static is thread-safe. The result may hold an error instead of a registry, so callers test it
  // before use.
  static const auto commands = webframe::CommandRegistry<ShellCommand>::make({
      {"get_rpc_config", kUi, get_rpc_config_command},
      {"request_navigate", kUi, request_navigate_command},
      {"poll_route", kUi, poll_route_command},
      {"focus_self", kUi, focus_self_command},
      {"open_external_url", kUi, open_external_url_command},
      {"shared_storage_read", kUi, shared_storage_read_command},
      {"shared_storage_write", kUi, shared_storage_write_command},
      {"storage_protection_key", kRuntime, storage_protection_key_command},
  });
  return commands;
}

}  // namespace

// Builds the registry if needed and reports why that failed. handle_command cannot tell the caller
// this: with a failed registry it finds no command and returns false.
Result<void> check_commands() {
  if (!registry()) return webframe::make_error("the shell's commands: " + registry().error());
  return webframe::ok();
}

bool handle_command(webframe::Invocation& call, const AppState& state,
                    const BrowserStorage& storage) {
  const auto* command = registry() ? registry()->find(call.name) : nullptr;
  // False means the name is not a shell command; the call has been neither moved nor answered, so
  // the caller can still use it.
  if (command == nullptr) return false;
  if (command->thread == kUi) {
    command->handler(call, ShellEnv{state, storage});
    return true;
  }
  // The call must outlive this function, so it moves to the heap and the caller's object is left
  // moved-from. The lookup by call.name has to come before this.
  auto moved = std::make_shared<webframe::Invocation>(std::move(call));
  // state and storage are captured by copy, which is cheap because both hold a shared pointer. The
  // ShellEnv is made inside the task, so its references point at these copies and not at the
  // caller's objects.
  moved->app.runtime().post([moved, state, storage, handler = command->handler] {
    handler(*moved, ShellEnv{state, storage});
  });
  return true;
}

}  // namespace framelet
