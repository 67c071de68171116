#pragma once
// JSON text from an insertion-ordered document.

#include <nlohmann/json.hpp>
#include <string>

#include "common/result.hpp"

namespace plover::formats {

enum class JsonStyle {
  Pretty,   // two-space indentation, no trailing newline
  Compact,  // no whitespace at all
};

// The document as text, or the writer's complaint (a string that is not
// valid UTF-8) as a SerializationError.
Result<std::string> json_text(const nlohmann::ordered_json& document, JsonStyle style);

}  // namespace plover::formats
