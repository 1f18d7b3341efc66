/*
 * Looks up one named argument in a call's JSON, checks its type and gives back either the C++
 * value or an error text. Both readers go through member first, so a missing key is reported
 * before any type is looked at, and a wrong type is worded by describe_json_value. Nothing is
 * converted from text: the string "800" is not accepted as a number.
 */
#include "command_args.h"

namespace lanternhub {

using webframe::Json;
using webframe::make_error;
using webframe::Result;

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      // dump throws on invalid UTF-8 by default; the replace handler keeps an error text possible
      // for such strings.
      return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

namespace {

// The pointer refers into args, which must outlive it. Arguments that are not an object, such as
// an array, count as lacking the key, while a key holding null is found and fails later on its
// type.
Result<const Json*> member(const Json& args, std::string_view command, std::string_view key) {
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) return &*it;
  }
  return make_error(invalid_args_text(
      command, key,
      "command " + std::string(command) + " missing required key " + std::string(key)));
}

}  // namespace

Result<std::string> text_arg(const Json& args, std::string_view command, std::string_view key) {
  auto v = member(args, command, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_string()) {
    return make_error(invalid_args_text(
        command, key, "invalid type: " + describe_json_value(**v) + ", expected a string"));
  }
  return (*v)->get<std::string>();
}

Result<double> number_arg(const Json& args, std::string_view command, std::string_view key) {
  auto v = member(args, command, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_number()) {
    return make_error(invalid_args_text(
        command, key, "invalid type: " + describe_json_value(**v) + ", expected a number"));
  }
  // Integers pass the check too; beyond 2^53 they may be rounded.
  return (*v)->get<double>();
}

}  // namespace lanternhub
