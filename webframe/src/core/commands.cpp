/*
 * Reads typed arguments out of the JSON of a command call and words the errors for those that do
 * not fit. Each reader first has member look up the key, then checks the type and returns the
 * value. Strings and numbers are not converted into each other, so the string "800" is refused
 * where a number is expected. All failures go through invalid_args_text and therefore name both
 * the key and the command.
 */
#include "webframe/commands.h"

#include <cmath>

namespace webframe {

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
      // With the default handler dump throws on invalid UTF-8; replace puts a substitute character
      // there, so that wording an error cannot itself fail on such text.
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

// The pointer leads into args and is valid only as long as args is. Arguments that are not an
// object count as lacking the key, while a key with a null value counts as present.
Result<const Json*> member(const Json& args, std::string_view command, std::string_view key) {
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) return &*it;
  }
  return make_error(invalid_args_text(
      command, key,
      "command " + std::string(command) + " missing required key " + std::string(key)));
}

Error type_error(const Json& v, std::string_view command, std::string_view key,
                 std::string_view expected) {
  return make_error(invalid_args_text(
      command, key,
      "invalid type: " + describe_json_value(v) + ", expected " + std::string(expected)));
}

}  // namespace

Result<std::string> text_arg(const Json& args, std::string_view command, std::string_view key) {
  auto v = member(args, command, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_string()) return type_error(**v, command, key, "a string");
  return (*v)->get<std::string>();
}

Result<std::optional<std::string>> optional_text_arg(const Json& args, std::string_view command,
                                                     std::string_view key) {
  auto v = member(args, command, key);
  if (!v) return std::move(v).take_error();
  // Only an explicit null gives the empty optional. A key that is absent has already been reported
  // as an error.
  if ((*v)->is_null()) return std::optional<std::string>();
  if (!(*v)->is_string()) return type_error(**v, command, key, "a string or null");
  return std::optional<std::string>((*v)->get<std::string>());
}

Result<double> number_arg(const Json& args, std::string_view command, std::string_view key) {
  auto v = member(args, command, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_number()) return type_error(**v, command, key, "a number");
  return (*v)->get<double>();
}

Result<int64_t> count_arg(const Json& args, std::string_view command, std::string_view key) {
  auto v = member(args, command, key);
  if (!v) return std::move(v).take_error();
  const Json& n = **v;
  // The type is tested first because get<double> throws on a string. Writing the range as !(x >=
  // 0) also refuses NaN. 3.0 passes, while 2.5 fails because its floor is 2.
  if (!n.is_number() || !(n.get<double>() >= 0) || n.get<double>() != std::floor(n.get<double>()))
    return make_error(invalid_args_text(command, key, "expected a whole number of at least 0"));
  // Integers are read directly, since a double holds them exactly only up to 2^53.
  return n.is_number_float() ? static_cast<int64_t>(n.get<double>()) : n.get<int64_t>();
}

}  // namespace webframe
