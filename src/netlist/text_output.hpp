#pragma once
// The schematic netlists' text: an ordered JSON document written in either
// output format through the common writers (formats/write_text.hpp).

#include <string>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "formats/output_format.hpp"

namespace plover::netlist {

// The document as text; floats as their shortest round-trip text.
Result<std::string> document_text(const nlohmann::ordered_json& document, formats::OutputFormat format);

// A 32-bit float as the double whose shortest text is the float's shortest
// text, so both writers print 0.1f as 0.1 and 10.0f as 10.0.
double float32_for_output(float value);

}  // namespace plover::netlist
