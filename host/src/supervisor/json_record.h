// The reader for the JSON records the host takes from files (app manifests,
// navigation requests): exact keys, other keys ignored, a doubled known key,
// a missing required key or a value of another type refused, nothing but
// white space around the value. Errors name the fault and where the reader
// stopped ("missing field `exec` at line 4 column 1").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/json.h"
#include "webframe/result.h"

namespace lanternhub {

enum class FieldType { kString, kBoolean };

struct RecordField {
  std::string_view key;
  FieldType type;
  // Optional fields may be absent; `nullable` ones may also be null, which
  // counts as absent.
  bool required = true;
  bool nullable = false;
};

// One value per field, in the order of `fields`; nullopt when absent.
using RecordValues = std::vector<std::optional<webframe::Json>>;

// Reads an object with these fields, or an array of their values in field
// order (trailing optional values may be left out).
webframe::Result<RecordValues> read_json_record(std::string_view text, std::string_view record_name,
                                                std::span<const RecordField> fields);

}  // namespace lanternhub
