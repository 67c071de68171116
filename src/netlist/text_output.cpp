/*
 * Writes schematic documents as text and prepares 32-bit floats to print short.
 */
#include "netlist/text_output.hpp"

#include <charconv>

#include "formats/document_events.hpp"
#include "formats/write_text.hpp"

namespace plover::netlist {

Result<std::string> document_text(const nlohmann::ordered_json& document, formats::OutputFormat format) {
  return formats::write_text(format, [&](auto& out) { formats::emit_document(document, out); });
}

double float32_for_output(float value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // Fallback if to_chars fails; this plain widening of 0.1f would print as 0.10000000149011612.
  double widened = value;
  if (ec == std::errc()) std::from_chars(buffer, end, widened);
  return widened;
}

}  // namespace plover::netlist
