// Decoding a command's named arguments from the page's JSON object, with
// error texts that name the key and the command.
#pragma once

#include <string>
#include <string_view>

#include "webframe/json.h"
#include "webframe/result.h"

namespace lanternhub {

// The member `key` as a JSON string.
webframe::Result<std::string> text_arg(const webframe::Json& args, std::string_view command,
                                       std::string_view key);
// The member `key` as any JSON number, taken as a 64-bit float.
webframe::Result<double> number_arg(const webframe::Json& args, std::string_view command,
                                    std::string_view key);

// How the JSON reader names a value it did not expect: "string \"800\"",
// "integer `1`", "null", "map", ...
std::string describe_json_value(const webframe::Json& value);

// "invalid args `key` for command `command`: " + reason.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

}  // namespace lanternhub
