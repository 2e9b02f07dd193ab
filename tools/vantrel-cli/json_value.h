// Reads JSON text into a channel value: objects become maps in document order (duplicates
// kept), arrays lists, integer literals int32 when they fit and int64 otherwise, numbers with a
// fraction or exponent doubles.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "channel/value.h"

namespace vantrel::tools {

struct JsonValueResult {
    std::optional<channel::Value> value;
    std::string error;  // set when value is empty
};

JsonValueResult ParseJsonValue(std::string_view text);

}  // namespace vantrel::tools
