// What every program's command layer shares: the registry that names each
// command once with the thread it runs on and its handler, and the readers
// of a command's named arguments with their one set of error texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/json.h"
#include "webframe/result.h"

namespace webframe {

enum class CommandThread {
  kUi,       // run to its end on the UI thread
  kRuntime,  // a task on the async runtime
};

template <class Handler>
struct Command {
  std::string_view name;
  CommandThread thread;
  Handler handler;
};

// The commands in the order they were registered. Names match exactly and
// case-sensitively.
template <class Handler>
class CommandRegistry {
 public:
  // Refuses a name given twice: "command `<name>` is registered twice".
  static Result<CommandRegistry> make(std::vector<Command<Handler>> commands) {
    for (size_t i = 0; i < commands.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (commands[j].name == commands[i].name)
          return make_error("command `" + std::string(commands[i].name) + "` is registered twice");
      }
    }
    CommandRegistry registry;
    registry.commands_ = std::move(commands);
    return registry;
  }

  const Command<Handler>* find(std::string_view name) const {
    for (const auto& c : commands_) {
      if (c.name == name) return &c;
    }
    return nullptr;
  }
  std::span<const Command<Handler>> commands() const { return commands_; }

 private:
  std::vector<Command<Handler>> commands_;
};

// "invalid args `key` for command `command`: " + reason.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

// How the argument readers name a value they did not expect: "string \"800\"",
// "integer `1`", "null", "map", ...
std::string describe_json_value(const Json& value);

// The member `key` of the page's argument object, by type. A missing key is
// "command <command> missing required key <key>"; a value of another type
// "invalid type: <value>, expected <what>".
Result<std::string> text_arg(const Json& args, std::string_view command, std::string_view key);
// A text, or null for "no value".
Result<std::optional<std::string>> optional_text_arg(const Json& args, std::string_view command,
                                                     std::string_view key);
// Any JSON number, taken as a 64-bit float.
Result<double> number_arg(const Json& args, std::string_view command, std::string_view key);
// A whole number of at least 0 (a float with no fraction counts).
Result<int64_t> count_arg(const Json& args, std::string_view command, std::string_view key);

}  // namespace webframe
