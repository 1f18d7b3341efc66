#pragma once

#include <nlohmann/json.hpp>

namespace webframe {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
}  // namespace webframe
