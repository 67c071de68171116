#pragma once
// The two text formats of every result the tool prints.

#include <optional>
#include <string_view>

namespace plover::formats {

enum class OutputFormat {
  Yaml,  // the YAML writer's block style
  Json,  // pretty, two-space indentation, no trailing newline
};

// "yaml" or "json", matched exactly.
inline std::optional<OutputFormat> parse_output_format(std::string_view name) {
  if (name == "yaml") return OutputFormat::Yaml;
  if (name == "json") return OutputFormat::Json;
  return std::nullopt;
}

inline constexpr std::string_view kOutputFormatError = "format must be 'yaml' or 'json'";

}  // namespace plover::formats
