#include "commands.h"

#include <array>

#include "client_log.h"
#include "command_args.h"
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

// Grouped by name length, shortest first.
constexpr std::array<CommandInfo, 20> kCommands = {{
    {"stop_node", kRuntime},
    {"list_apps", kUi},
    {"start_node", kRuntime},
    {"launch_app", kRuntime},
    {"get_network", kRuntime},
    {"set_network", kRuntime},
    {"get_rpc_auth", kRuntime},
    {"get_data_dir", kRuntime},
    {"open_external", kUi},
    {"fit_window_to", kUi},
    {"check_identity", kRuntime},
    {"reset_identity", kRuntime},
    {"get_node_status", kRuntime},
    {"create_identity", kRuntime},
    {"take_screenshot", kRuntime},
    {"get_rpc_endpoint", kRuntime},
    {"write_client_log", kRuntime},
    {"get_log_file_path", kRuntime},
    {"take_pending_deeplink", kRuntime},
    {"has_saved_window_size", kUi},
}};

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

Result<webframe::Window*> webview_window_of(const CommandEnv& env, std::string_view command) {
  if (!env.window || !env.window->has_webview()) {
    return make_error("command " + std::string(command) +
                      " must be called from a window that holds a web view");
  }
  return env.window.get();
}

CommandResult null_or_error(Result<void> r) {
  if (!r) return std::move(r).take_error();
  return OrderedJson(nullptr);
}

// --- UI-thread commands --------------------------------------------------

CommandResult fit_window_to_command(CommandEnv& env, const Json& args) {
  constexpr std::string_view name = "fit_window_to";
  auto window = webview_window_of(env, name);
  if (!window) return std::move(window).take_error();
  auto state = state_of(env, name);
  if (!state) return std::move(state).take_error();
  auto width = number_arg(args, name, "width");
  if (!width) return std::move(width).take_error();
  auto height = number_arg(args, name, "height");
  if (!height) return std::move(height).take_error();
  return null_or_error(fit_window_to(**state, **window, *env.runtime, *width, *height));
}

CommandResult has_saved_window_size_command(CommandEnv& env) {
  auto state = state_of(env, "has_saved_window_size");
  if (!state) return std::move(state).take_error();
  return OrderedJson(has_saved_window_size((*state)->settings_path));
}

CommandResult open_external_command(CommandEnv& env, const Json& args) {
  auto url = text_arg(args, "open_external", "url");
  if (!url) return std::move(url).take_error();
  return null_or_error(open_external(env, *url));
}

// --- runtime commands ----------------------------------------------------

Task<CommandResult> check_identity_command(AppState& state) {
  const auto data_dir = co_await current_data_dir(state);
  auto status = co_await webframe::run_blocking([&] { return read_identity_file(data_dir); });
  if (!status) co_return std::move(status).take_error();
  co_return status->to_json();
}

Task<CommandResult> create_identity_command(AppState& state, std::string password) {
  const std::string network = co_await current_network(state);
  const auto args = identity_create_args(network, state.base_dir);
  auto created = co_await webframe::run_blocking(
      [&] { return run_identity_create(state.exe_path, args, password, kIdentityCreateLimit); });
  if (!created) co_return std::move(created).take_error();
  auto status = co_await check_identity_command(state);
  co_return status;
}

Task<CommandResult> reset_identity_command(AppState& state) {
  const auto data_dir = co_await current_data_dir(state);
  auto archived = co_await webframe::run_blocking(
      [&] { return archive_identity(data_dir, unix_seconds_now()); });
  co_return null_or_error(std::move(archived));
}

Task<CommandResult> write_client_log_command(AppState& state, std::string client, std::string level,
                                             std::string message) {
  const auto data_dir = co_await current_data_dir(state);
  auto written = co_await webframe::run_blocking(
      [&] { return append_client_log(data_dir, client, level, message); });
  co_return null_or_error(std::move(written));
}

Task<CommandResult> get_data_dir_command(AppState& state) {
  const auto data_dir = co_await current_data_dir(state);
  co_return OrderedJson(webframe::path_text(data_dir));
}

Task<CommandResult> take_screenshot_command(AppState& state, CommandEnv& env, std::string label) {
  auto text = co_await take_screenshot(state, env.window, *env.ui, env.screen, std::move(label));
  if (!text) co_return std::move(text).take_error();
  co_return OrderedJson(std::move(*text));
}

// Decodes `keys` in order; the first failure ends the call.
template <size_t N>
Result<std::array<std::string, N>> text_args(const Json& args, std::string_view command,
                                             const std::array<std::string_view, N>& keys) {
  std::array<std::string, N> out;
  for (size_t i = 0; i < N; ++i) {
    auto v = text_arg(args, command, keys[i]);
    if (!v) return std::move(v).take_error();
    out[i] = std::move(*v);
  }
  return out;
}

}  // namespace

std::span<const CommandInfo> command_table() {
  return kCommands;
}

const CommandInfo* find_command(std::string_view name) {
  for (const auto& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

Result<void> open_external(const CommandEnv& env, const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return make_error("refusing to open non-http(s) URL");
  }
  if (!env.open_url) return make_error("the URL-opening plug-in is not available");
  return env.open_url(url);
}

CommandResult run_ui_command(const CommandInfo& command, CommandEnv& env, const Json& args) {
  const std::string_view name = command.name;
  if (name == "fit_window_to") return fit_window_to_command(env, args);
  if (name == "has_saved_window_size") return has_saved_window_size_command(env);
  if (name == "open_external") return open_external_command(env, args);
  if (name == "list_apps") return list_apps(apps_dir(resource_dir_of(env)));
  return make_error("Command " + std::string(name) + " does not run on the UI thread");
}

Task<CommandResult> run_runtime_command(const CommandInfo& command, CommandEnv env, Json args) {
  const std::string_view name = command.name;

  // launch_app takes the application handle and then its argument; the
  // state comes through the handle.
  if (name == "launch_app") {
    auto app_id = text_arg(args, name, "appId");
    if (!app_id) co_return std::move(app_id).take_error();
    auto launch_state = state_of(env, name);
    if (!launch_state) co_return std::move(launch_state).take_error();
    const auto resources = resource_dir_of(env);
    auto launched = co_await spawn_app(**launch_state, resources, std::move(*app_id));
    co_return null_or_error(std::move(launched));
  }

  auto state_result = state_of(env, name);
  if (!state_result) co_return std::move(state_result).take_error();
  AppState& state = **state_result;

  // Results are named before they are returned: g++ 12 mishandles
  // temporaries inside co_await expressions.
  if (name == "start_node") {
    auto password = text_arg(args, name, "password");
    if (!password) co_return std::move(password).take_error();
    if (env.runtime == nullptr) co_return make_error("command start_node needs the runtime");
    auto started = co_await start_node(state, std::move(*password), *env.runtime);
    co_return null_or_error(std::move(started));
  }
  if (name == "stop_node") {
    co_await stop_node(state);
    co_return OrderedJson(nullptr);
  }
  if (name == "get_network") {
    auto network = co_await get_network(state);
    co_return OrderedJson(std::move(network));
  }
  if (name == "set_network") {
    auto network = text_arg(args, name, "network");
    if (!network) co_return std::move(network).take_error();
    auto switched = co_await set_network(state, std::move(*network));
    co_return null_or_error(std::move(switched));
  }
  if (name == "get_rpc_auth") {
    auto auth = co_await get_rpc_auth(state);
    if (!auth) co_return std::move(auth).take_error();
    co_return OrderedJson(std::move(*auth));
  }
  if (name == "get_rpc_endpoint") {
    auto endpoint = co_await get_rpc_endpoint(state);
    co_return OrderedJson(std::move(endpoint));
  }
  if (name == "get_node_status") {
    auto status = co_await get_node_status(state);
    co_return status.to_json();
  }
  if (name == "get_log_file_path") {
    auto path = co_await get_log_file_path(state);
    co_return OrderedJson(std::move(path));
  }
  if (name == "get_data_dir") {
    auto result = co_await get_data_dir_command(state);
    co_return result;
  }
  if (name == "check_identity") {
    auto result = co_await check_identity_command(state);
    co_return result;
  }
  if (name == "reset_identity") {
    auto result = co_await reset_identity_command(state);
    co_return result;
  }
  if (name == "take_pending_deeplink") {
    auto link = state.pending_deep_link->take();
    co_return link ? OrderedJson(std::move(*link)) : OrderedJson(nullptr);
  }
  if (name == "create_identity") {
    constexpr std::array<std::string_view, 2> keys = {"name", "password"};
    auto values = text_args(args, name, keys);
    if (!values) co_return std::move(values).take_error();
    // The display name is taken and not used; the password goes to `qn` only.
    auto result = co_await create_identity_command(state, std::move((*values)[1]));
    co_return result;
  }
  if (name == "take_screenshot") {
    if (!env.window || env.ui == nullptr) {
      co_return make_error("command take_screenshot needs the calling window");
    }
    auto label = text_arg(args, name, "label");
    if (!label) co_return std::move(label).take_error();
    auto result = co_await take_screenshot_command(state, env, std::move(*label));
    co_return result;
  }
  if (name == "write_client_log") {
    if (env.log_turn) co_await env.log_turn->wait();
    constexpr std::array<std::string_view, 3> keys = {"client", "level", "message"};
    auto values = text_args(args, name, keys);
    if (!values) co_return std::move(values).take_error();
    auto& [client, level, message] = *values;
    auto result = co_await write_client_log_command(state, std::move(client), std::move(level),
                                                    std::move(message));
    co_return result;
  }
  co_return make_error("Command " + std::string(name) + " does not run on the runtime");
}

}  // namespace lanternhub
