/*
 * Maps command names to the code that runs them and turns each call into a JSON result or an error
 * text. The registry is built once, on first use; a caller finds an entry by name and hands it to
 * run_ui_command or run_runtime_command, according to the entry's thread. UI bodies run straight
 * through, while runtime bodies are coroutines, and those wrapped by with_state get the host's
 * state looked up before they start. Identity and log file work in the runtime bodies goes through
 * run_blocking, so that it does not hold up the threads that drive the tasks.
 */
#include "commands.h"

#include <array>

#include "client_log.h"
#include "identity.h"
#include "node_manager/node_commands.h"
#include "node_manager/node_status.h"
#include "supervisor/app_catalogue.h"
#include "supervisor/app_launcher.h"
#include "webframe/paths.h"
#include "window_size.h"

namespace lanternhub {

using webframe::Json;
using webframe::make_error;
using webframe::OrderedJson;
using webframe::Result;
using webframe::Task;

namespace {

using enum CommandThread;

// Calling an empty std::function throws, so a hook that was not set is turned into an error text
// here.
Result<std::filesystem::path> resource_dir_of(const CommandEnv& env) {
  if (!env.resource_dir) return make_error("the resource folder is not known");
  return env.resource_dir();
}

Result<AppState*> state_of(const CommandEnv& env, std::string_view command) {
  if (env.state == nullptr) {
    return make_error("state not managed for command `" + std::string(command) + "`");
  }
  return env.state;
}

// A missing window and one without a web view give the same error. The raw pointer is good only as
// long as env keeps its shared_ptr.
Result<webframe::Window*> webview_window_of(const CommandEnv& env, std::string_view command) {
  if (!env.window || !env.window->has_webview()) {
    return make_error("command " + std::string(command) +
                      " must be called from a window that holds a web view");
  }
  return env.window.get();
}

// A success that carries no value reaches the page as JSON null.
CommandResult null_or_error(Result<void> r) {
  if (!r) return std::move(r).take_error();
  return OrderedJson(nullptr);
}

// --- UI-thread commands --------------------------------------------------

CommandResult fit_window_to_command(std::string_view name, CommandEnv& env, const Json& args) {
  // Window and state are checked before the arguments, so a call that lacks several things reports
  // the window first. fit_window_to runs only once both numbers are decoded; a bad height
  // therefore leaves the window as it was.
  auto window = webview_window_of(env, name);
  if (!window) return std::move(window).take_error();
  auto state = state_of(env, name);
  if (!state) return std::move(state).take_error();
  auto width = webframe::number_arg(args, name, "width");
  if (!width) return std::move(width).take_error();
  auto height = webframe::number_arg(args, name, "height");
  if (!height) return std::move(height).take_error();
  return null_or_error(fit_window_to(**state, **window, *env.runtime, *width, *height));
}

CommandResult has_saved_window_size_command(std::string_view name, CommandEnv& env, const Json&) {
  auto state = state_of(env, name);
  if (!state) return std::move(state).take_error();
  return OrderedJson(has_saved_window_size((*state)->settings_path));
}

CommandResult open_external_command(std::string_view name, CommandEnv& env, const Json& args) {
  auto url = webframe::text_arg(args, name, "url");
  if (!url) return std::move(url).take_error();
  return null_or_error(open_external(env, *url));
}

// A failed folder lookup is not returned from here but handed on to apps_dir as a Result; the page
// then gets an empty list instead of an error.
CommandResult list_apps_command(std::string_view, CommandEnv& env, const Json&) {
  return list_apps(apps_dir(resource_dir_of(env)));
}

// --- runtime commands ----------------------------------------------------
// Results are named before they are returned: g++ 12 mishandles temporaries
// inside co_await expressions.

// The body of a command that acts on the host's state. The arguments live
// in the frame of run_with_state, which awaits the body.
using StateCommandBody = Task<CommandResult> (*)(std::string_view name, AppState& state,
                                                 CommandEnv& env, const Json& args);

// env and args are taken by value so that they live in this coroutine's frame while body, which
// only refers to them, is suspended. name is a mere view and must point to text that outlives the
// task, as the literals in the registry do.
Task<CommandResult> run_with_state(StateCommandBody body, std::string_view name, CommandEnv env,
                                   Json args) {
  auto state = state_of(env, name);
  if (!state) co_return std::move(state).take_error();
  auto result = co_await body(name, **state, env, args);
  co_return result;
}

// Adapts a body to the RuntimeCommandHandler signature. The lambda is no coroutine itself: it
// copies body into run_with_state's parameters and returns that task, so the running task does not
// depend on the lambda's capture.
RuntimeCommandHandler with_state(StateCommandBody body) {
  return [body](std::string_view name, CommandEnv env, Json args) {
    return run_with_state(body, name, std::move(env), std::move(args));
  };
}

// Decodes `keys` in order; the first failure ends the call.
template <size_t N>
Result<std::array<std::string, N>> text_args(const Json& args, std::string_view command,
                                             const std::array<std::string_view, N>& keys) {
  // The order of keys decides which error the page sees. With {"name", "password"}, a call without
  // a name and with a null password is rejected for the name, and the password is not looked at.
  std::array<std::string, N> out;
  for (size_t i = 0; i < N; ++i) {
    auto v = webframe::text_arg(args, command, keys[i]);
    if (!v) return std::move(v).take_error();
    out[i] = std::move(*v);
  }
  return out;
}

// launch_app takes the application handle and then its argument; the state
// comes through the handle.
Task<CommandResult> launch_app_command(std::string_view name, CommandEnv env, Json args) {
  // The argument comes before the state here, the reverse of with_state, so a call lacking both is
  // rejected for appId.
  auto app_id = webframe::text_arg(args, name, "appId");
  if (!app_id) co_return std::move(app_id).take_error();
  auto launch_state = state_of(env, name);
  if (!launch_state) co_return std::move(launch_state).take_error();
  // A failed lookup is passed on inside the Result, and spawn_app makes it the error of the
  // launch.
  const auto resources = resource_dir_of(env);
  auto launched = co_await spawn_app(**launch_state, resources, std::move(*app_id));
  co_return null_or_error(std::move(launched));
}

Task<CommandResult> start_node_command(std::string_view name, AppState& state, CommandEnv& env,
                                       const Json& args) {
  auto password = webframe::text_arg(args, name, "password");
  if (!password) co_return std::move(password).take_error();
  // Checked before start_node gets the password, so an overlong one starts nothing.
  if (password_too_long(*password)) co_return make_error(std::string(kPasswordTooLong));
  // start_node takes the runtime by reference; a null pointer has to be caught before it is
  // dereferenced.
  if (env.runtime == nullptr) co_return make_error("command start_node needs the runtime");
  auto started = co_await start_node(state, std::move(*password), *env.runtime);
  co_return null_or_error(std::move(started));
}

Task<CommandResult> stop_node_command(std::string_view, AppState& state, CommandEnv&, const Json&) {
  co_await stop_node(state);
  co_return OrderedJson(nullptr);
}

// A command whose result is the text `Get` gives.
template <Task<std::string> (*Get)(AppState&)>
Task<CommandResult> text_command(std::string_view, AppState& state, CommandEnv&, const Json&) {
  // Get is a template argument so that each use is a plain function that fits StateCommandBody. A
  // lambda capturing Get would not convert to that function pointer.
  auto text = co_await Get(state);
  co_return OrderedJson(std::move(text));
}

Task<CommandResult> set_network_command(std::string_view name, AppState& state, CommandEnv&,
                                        const Json& args) {
  auto network = webframe::text_arg(args, name, "network");
  if (!network) co_return std::move(network).take_error();
  auto switched = co_await set_network(state, std::move(*network));
  co_return null_or_error(std::move(switched));
}

Task<CommandResult> get_rpc_auth_command(std::string_view, AppState& state, CommandEnv&,
                                         const Json&) {
  // Unlike the functions given to text_command, this one can fail, so its Result is unpacked here.
  auto auth = co_await get_rpc_auth(state);
  if (!auth) co_return std::move(auth).take_error();
  co_return OrderedJson(std::move(*auth));
}

Task<CommandResult> get_node_status_command(std::string_view, AppState& state, CommandEnv&,
                                            const Json&) {
  auto status = co_await get_node_status(state);
  co_return status.to_json();
}

Task<CommandResult> get_data_dir_command(std::string_view, AppState& state, CommandEnv&,
                                         const Json&) {
  const auto data_dir = co_await current_data_dir(state);
  co_return OrderedJson(webframe::path_text(data_dir));
}

// Shared by check_identity and create_identity, so both describe an identity in the same JSON
// form.
Task<CommandResult> read_identity_status(AppState& state) {
  const auto data_dir = co_await current_data_dir(state);
  // The job may refer to data_dir because this frame stays suspended, with its locals alive, until
  // the job is done.
  auto status = co_await webframe::run_blocking([&] { return read_identity_file(data_dir); });
  if (!status) co_return std::move(status).take_error();
  co_return status->to_json();
}

Task<CommandResult> check_identity_command(std::string_view, AppState& state, CommandEnv&,
                                           const Json&) {
  auto status = co_await read_identity_status(state);
  co_return status;
}

Task<CommandResult> reset_identity_command(std::string_view, AppState& state, CommandEnv&,
                                           const Json&) {
  // Resetting sets the identity file aside under a backup name instead of deleting it.
  const auto data_dir = co_await current_data_dir(state);
  auto archived = co_await webframe::run_blocking(
      [&] { return archive_identity(data_dir, unix_seconds_now()); });
  co_return null_or_error(std::move(archived));
}

Task<CommandResult> take_pending_deeplink_command(std::string_view, AppState& state, CommandEnv&,
                                                  const Json&) {
  // take empties the slot, so a link is delivered to one call and the next one gets null.
  auto link = state.pending_deep_link->take();
  co_return link ? OrderedJson(std::move(*link)) : OrderedJson(nullptr);
}

Task<CommandResult> create_identity_command(std::string_view name, AppState& state, CommandEnv&,
                                            const Json& args) {
  constexpr std::array<std::string_view, 2> keys = {"name", "password"};
  auto values = text_args(args, name, keys);
  if (!values) co_return std::move(values).take_error();
  // The display name is taken and not used; the password goes to `qn` only.
  const std::string password = std::move((*values)[1]);
  // Refused before the first co_await, so no process is run for an overlong password.
  if (password_too_long(password)) co_return make_error(std::string(kPasswordTooLong));
  const std::string network = co_await current_network(state);
  const auto create_args = identity_create_args(network, state.base_dir);
  auto created = co_await webframe::run_blocking([&] {
    return run_identity_create(state.exe_path, create_args, password, kIdentityCreateLimit);
  });
  if (!created) co_return std::move(created).take_error();
  // The page gets the status read back from the identity file after the run, not something taken
  // from the program's output.
  auto status = co_await read_identity_status(state);
  co_return status;
}

Task<CommandResult> take_screenshot_command(std::string_view name, AppState& state, CommandEnv& env,
                                            const Json& args) {
  // Both are needed further down, where env.ui is dereferenced; the window is passed on as a
  // shared_ptr, which keeps it alive while the task is suspended.
  if (!env.window || env.ui == nullptr) {
    co_return make_error("command take_screenshot needs the calling window");
  }
  auto label = webframe::text_arg(args, name, "label");
  if (!label) co_return std::move(label).take_error();
  auto text = co_await take_screenshot(state, env.window, *env.ui, env.screen, std::move(*label));
  if (!text) co_return std::move(text).take_error();
  co_return OrderedJson(std::move(*text));
}

Task<CommandResult> write_client_log_command(std::string_view name, AppState& state,
                                             CommandEnv& env, const Json& args) {
  // Waiting comes before decoding, so even a call with bad arguments keeps its place in the line.
  // The turn sits in env, which lives in run_with_state's frame: it stays held during the append
  // and is dropped with that frame, whichever way the body ends. Without a turn the call is not
  // ordered.
  if (env.log_turn) co_await env.log_turn->wait();
  constexpr std::array<std::string_view, 3> keys = {"client", "level", "message"};
  auto values = text_args(args, name, keys);
  if (!values) co_return std::move(values).take_error();
  // The names are references into values and follow the order of keys; swapping two keys would
  // silently swap the level and the message, for example.
  auto& [client, level, message] = *values;
  const auto data_dir = co_await current_data_dir(state);
  auto written = co_await webframe::run_blocking(
      [&] { return append_client_log(data_dir, client, level, message); });
  co_return null_or_error(std::move(written));
}

// Sets thread and handler together, leaving the other handler empty, so that the two agree as
// run_ui_command and run_runtime_command require.
CommandInfo ui(std::string_view name, UiCommandHandler handler) {
  return {name, kUi, {.ui = std::move(handler), .runtime = {}}};
}
CommandInfo runtime(std::string_view name, RuntimeCommandHandler handler) {
  return {name, kRuntime, {.ui = {}, .runtime = std::move(handler)}};
}

// Each command once, with its thread and its body; grouped by name length,
// shortest first.
const webframe::Result<CommandRegistry>& registry() {
  // C++ initialises a function-local static once even when several threads arrive together, so
  // lookups need no lock of their own for that. A new entry belongs where its name length puts it:
  // stop_node has 9 characters and comes first, has_saved_window_size has 21 and comes last. The
  // Result keeps the error when the table is refused.
  static const auto commands = CommandRegistry::make({
      runtime("stop_node", with_state(stop_node_command)),
      ui("list_apps", list_apps_command),
      runtime("start_node", with_state(start_node_command)),
      runtime("launch_app", launch_app_command),
      runtime("get_network", with_state(text_command<get_network>)),
      runtime("set_network", with_state(set_network_command)),
      runtime("get_rpc_auth", with_state(get_rpc_auth_command)),
      runtime("get_data_dir", with_state(get_data_dir_command)),
      ui("open_external", open_external_command),
      ui("fit_window_to", fit_window_to_command),
      runtime("check_identity", with_state(check_identity_command)),
      runtime("reset_identity", with_state(reset_identity_command)),
      runtime("get_node_status", with_state(get_node_status_command)),
      runtime("create_identity", with_state(create_identity_command)),
      runtime("take_screenshot", with_state(take_screenshot_command)),
      runtime("get_rpc_endpoint", with_state(text_command<get_rpc_endpoint>)),
      runtime("write_client_log", with_state(write_client_log_command)),
      runtime("get_log_file_path", with_state(text_command<get_log_file_path>)),
      runtime("take_pending_deeplink", with_state(take_pending_deeplink_command)),
      ui("has_saved_window_size", has_saved_window_size_command),
  });
  return commands;
}

}  // namespace

Result<void> check_command_table() {
  if (!registry()) return make_error("the host's commands: " + registry().error());
  return webframe::ok();
}

std::span<const CommandInfo> command_table() {
  // A table that was refused looks empty here, and find_command then gives null for every name;
  // the reason is available from check_command_table.
  if (!registry()) return {};
  return registry()->commands();
}

const CommandInfo* find_command(std::string_view name) {
  return registry() ? registry()->find(name) : nullptr;
}

Result<void> open_external(const CommandEnv& env, const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return make_error("refusing to open non-http(s) URL");
  }
  if (!env.open_url) return make_error("the URL-opening plug-in is not available");
  return env.open_url(url);
}

CommandResult run_ui_command(const CommandInfo& command, CommandEnv& env, const Json& args) {
  // Both conditions matter: the thread keeps a runtime command from running inline, and the
  // handler check avoids calling an empty std::function, which would throw.
  if (command.thread != kUi || !command.handler.ui)
    return make_error("Command " + std::string(command.name) + " does not run on the UI thread");
  return command.handler.ui(command.name, env, args);
}

// command is held by reference while the task is suspended, so it must outlive the task; entries
// of the static registry do. env and args are moved on into the handler's own frame.
Task<CommandResult> run_runtime_command(const CommandInfo& command, CommandEnv env, Json args) {
  if (command.thread != kRuntime || !command.handler.runtime)
    co_return make_error("Command " + std::string(command.name) + " does not run on the runtime");
  auto result = co_await command.handler.runtime(command.name, std::move(env), std::move(args));
  co_return result;
}

}  // namespace lanternhub
