// The host's command table: the twenty commands, each registered once with
// where it runs (inline on the UI thread, or as a task on the async runtime)
// and the body that decodes its arguments and acts on the host's state. The
// platform side only carries calls in and replies out.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_state.h"
#include "screenshot.h"
#include "ui_thread.h"
#include "webframe/commands.h"
#include "webframe/json.h"
#include "webframe/result.h"
#include "webframe/runtime.h"
#include "webframe/window.h"

namespace lanternhub {

using webframe::CommandThread;

// What a command may use besides its arguments.
struct CommandEnv {
  AppState* state = nullptr;                 // null: the state is not managed
  std::shared_ptr<webframe::Window> window;  // the calling web view's window
  webframe::Runtime* runtime = nullptr;      // for tasks a command starts
  UiThread* ui = nullptr;                    // for window work from a task
  // The framework's resource folder (the apps lie in its `apps` folder).
  std::function<webframe::Result<std::filesystem::path>()> resource_dir;
  // The URL-opening plug-in's open function.
  std::function<webframe::Result<void>(const std::string& url)> open_url;
  ScreenFacility screen;
  // write_client_log: the call's place among the page's log calls.
  std::shared_ptr<ClientLogOrder::Turn> log_turn;
};

// A failure is the error text the call is rejected with. Results keep the
// key order the command gives them.
using CommandResult = webframe::Result<webframe::OrderedJson>;

// A handler gets its own registered name for its error texts.
using UiCommandHandler = std::function<CommandResult(std::string_view name, CommandEnv& env,
                                                     const webframe::Json& args)>;
using RuntimeCommandHandler = std::function<webframe::Task<CommandResult>(
    std::string_view name, CommandEnv env, webframe::Json args)>;
// The one that matches the command's thread is set.
struct CommandHandler {
  UiCommandHandler ui;
  RuntimeCommandHandler runtime;
};
using CommandInfo = webframe::Command<CommandHandler>;
using CommandRegistry = webframe::CommandRegistry<CommandHandler>;

// Fails, naming the command, when a name is registered twice: the host
// does not start then.
webframe::Result<void> check_command_table();
// In the order the dispatcher tries them.
std::span<const CommandInfo> command_table();
// Exact, case-sensitive match of the whole name.
const CommandInfo* find_command(std::string_view name);

// Runs a UI-thread command to its end.
CommandResult run_ui_command(const CommandInfo& command, CommandEnv& env,
                             const webframe::Json& args);
// The body of a runtime command's task.
webframe::Task<CommandResult> run_runtime_command(const CommandInfo& command, CommandEnv env,
                                                  webframe::Json args);

// open_external: only http(s) URLs, and only what the plug-in accepts.
webframe::Result<void> open_external(const CommandEnv& env, const std::string& url);

}  // namespace lanternhub
