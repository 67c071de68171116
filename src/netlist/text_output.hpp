#pragma once
// The two text formats every netlist is written in, from one ordered JSON
// document: pretty or compact JSON, or block-style YAML whose strings are
// quoted whenever they would read back as another type.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "formats/output_format.hpp"

namespace plover::netlist {

using formats::kOutputFormatError;
using formats::OutputFormat;
using formats::parse_output_format;

// The document as YAML text; floats as their shortest round-trip text.
Result<std::string> yaml_text(const nlohmann::ordered_json& document);
Result<std::string> document_text(const nlohmann::ordered_json& document, OutputFormat format);

// A 32-bit float as the double whose shortest text is the float's shortest
// text, so both writers print 0.1f as 0.1 and 10.0f as 10.0.
double float32_for_output(float value);

}  // namespace plover::netlist
