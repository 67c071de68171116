#pragma once
// The component port table as text, shared by the extract-ports subcommand
// and the Python function extract_ports.

#include <string>

#include "common/result.hpp"
#include "formats/emitter.hpp"
#include "formats/output_format.hpp"
#include "gds/layout.hpp"

namespace plover::extract {

// A mapping of component name to the sequence of its port names.
template <formats::Emitter Out>
void emit_port_table(const gds::ComponentPortTable& table, Out& out) {
  out.begin_map();
  for (const auto& [component, ports] : table) {
    out.key(component);
    out.begin_sequence();
    for (const std::string& port : ports) out.string(port);
    out.end_sequence();
  }
  out.end_map();
}

Result<std::string> port_table_text(const gds::ComponentPortTable& table, formats::OutputFormat format);

}  // namespace plover::extract
