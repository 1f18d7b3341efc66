// JSON values, and the strict reader for JSON that other programs write:
// UTF-8 only, a doubled key refused, a byte-order mark refused where the
// format says so.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace webframe {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

enum class JsonFault {
  kNone,
  kInvalidUtf8,
  kByteOrderMark,
  kDoubledKey,
  kTooDeep,
  kSyntax,
};

struct StrictJsonOptions {
  // Formats whose readers skip a byte-order mark leave this off.
  bool refuse_byte_order_mark = true;
  // Off: ill-formed UTF-8 is left to the reader, whose syntax message says
  // where it stands, in place of a kInvalidUtf8 fault without a place.
  bool check_utf8_first = true;
  // Which doubled keys are refused: `depth` is 1 for the outermost object's
  // keys. Unset: every key of every object.
  std::function<bool(int depth, std::string_view key)> refuse_doubled;
  // Deeper nesting is refused; 0 for no limit.
  int max_depth = 0;
};

struct StrictJson {
  std::optional<Json> value;  // set when the text was read
  JsonFault fault = JsonFault::kNone;
  // The doubled key, or the reader's message for a syntax fault
  // ("parse error at line 1, column 2: ...").
  std::string detail;
  // For a syntax fault, the reader's message as it threw it, with its
  // "[json.exception.parse_error.101] " prefix, for callers that answer it.
  std::string reader_message;
  explicit operator bool() const { return value.has_value(); }
};

// What keeps `text` from being JSON text before it is read: invalid UTF-8,
// or (when refused) a leading byte-order mark; kNone otherwise.
JsonFault json_text_fault(std::string_view text, bool refuse_byte_order_mark = true);

StrictJson read_json_strict(std::string_view text, const StrictJsonOptions& options = {});

}  // namespace webframe
