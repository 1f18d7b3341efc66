/*
 * Parses JSON while refusing input that the nlohmann parser would accept, such as doubled keys.
 * Checks on the raw bytes come first; then a parser callback follows the nesting and throws Stop
 * to abandon the parse. Both that and the parser's own exceptions end up as a fault in the
 * returned StrictJson.
 */
#include "webframe/strict_json.h"

#include <set>
#include <vector>

#include "webframe/text.h"

namespace webframe {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Stop {
  JsonFault fault;
  std::string detail;
};

// nlohmann's messages begin "[json.exception.parse_error.101] ".
std::string without_exception_prefix(std::string what) {
  // "[json.exception.parse_error.101] parse error" becomes "parse error"; text without the prefix
  // is kept whole.
  if (const auto end = what.find("] "); what.starts_with("[json.") && end != std::string::npos)
    what.erase(0, end + 2);
  return what;
}

}  // namespace

JsonFault json_text_fault(std::string_view text, bool refuse_byte_order_mark) {
  if (!is_valid_utf8(text)) return JsonFault::kInvalidUtf8;
  if (refuse_byte_order_mark && text.starts_with(kByteOrderMark)) return JsonFault::kByteOrderMark;
  return JsonFault::kNone;
}

StrictJson read_json_strict(std::string_view text, const StrictJsonOptions& options) {
  StrictJson out;
  // Without the UTF-8 check the mark is still refused, and bad bytes are left to the parser.
  const auto fault = options.check_utf8_first
                         ? json_text_fault(text, options.refuse_byte_order_mark)
                     : options.refuse_byte_order_mark && text.starts_with(kByteOrderMark)
                         ? JsonFault::kByteOrderMark
                         : JsonFault::kNone;
  if (fault != JsonFault::kNone) {
    out.fault = fault;
    return out;
  }
  // One set of keys per open object; arrays in between hold none.
  std::vector<std::set<std::string, std::less<>>> keys;
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // The outermost bracket is reported at depth 0 and its contents at 1. A limit of 0 or less
    // means none.
    if (options.max_depth > 0 && depth > options.max_depth)
      throw Stop{JsonFault::kTooDeep, std::to_string(options.max_depth)};
    switch (event) {
      case Json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        // Keys the filter declines are not recorded, so they may repeat.
        if (options.refuse_doubled && !options.refuse_doubled(depth, key)) break;
        if (!keys.empty() && !keys.back().insert(key).second)
          throw Stop{JsonFault::kDoubledKey, key};
        break;
      }
      default:
        break;
    }
    return true;
  };
  try {
    // Assigned only when the parse completes, so a fault leaves value empty.
    out.value = Json::parse(text.begin(), text.end(), callback);
  } catch (Stop& stop) {
    out.fault = stop.fault;
    out.detail = std::move(stop.detail);
  } catch (const Json::exception& e) {
    out.fault = JsonFault::kSyntax;
    out.reader_message = e.what();
    out.detail = without_exception_prefix(out.reader_message);
  }
  return out;
}

}  // namespace webframe
