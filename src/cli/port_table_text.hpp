#pragma once
// The component port table as text, shared by the extract-ports subcommand
// and the Python function extract_ports.

#include <string>

#include "common/result.hpp"
#include "formats/output_format.hpp"
#include "gds/layout.hpp"

namespace plover::cli {

// YAML: a mapping of component name to a sequence of port names; JSON: an
// object of arrays.
Result<std::string> port_table_text(const gds::ComponentPortTable& table, formats::OutputFormat format);

}  // namespace plover::cli
