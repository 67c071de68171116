/*
 * Runs emit_port_table through a generic lambda, so write_text can supply the writer for either
 * format.
 */
#include "extract/port_table_text.hpp"

#include "formats/write_text.hpp"

namespace plover::extract {

Result<std::string> port_table_text(const gds::ComponentPortTable& table, formats::OutputFormat format) {
  return formats::write_text(format, [&](auto& out) { emit_port_table(table, out); });
}

}  // namespace plover::extract
