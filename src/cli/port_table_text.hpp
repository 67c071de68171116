#pragma once
// The component port table as text, shared by the extract-ports subcommand
// and the Python function extract_ports.

#include <string>

#include "common/result.hpp"
#include "gds/layout.hpp"

namespace plover::cli {

enum class PortTableFormat {
  Yaml,  // mapping of component name to a sequence of port names
  Json,  // object of arrays, two-space indentation, no trailing newline
};

Result<std::string> port_table_text(const gds::ComponentPortTable& table, PortTableFormat format);

}  // namespace plover::cli
