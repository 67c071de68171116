/*
 * Walks the component port table in its own order and feeds a streaming writer, producing JSON
 * when that is asked for and YAML for every other format.
 */
#include "cli/port_table_text.hpp"

#include "formats/json_stream_writer.hpp"
#include "formats/yaml_block_writer.hpp"

namespace plover::cli {

Result<std::string> port_table_text(const gds::ComponentPortTable& table, formats::OutputFormat format) {
  if (format == formats::OutputFormat::Json) {
    formats::JsonStreamWriter writer;
    writer.begin_object();
    for (const auto& [component, ports] : table) {
      // Opened even for a component without ports, so it still appears, with an empty array.
      writer.key(component);
      writer.begin_array();
      for (const std::string& port : ports) writer.string(port);
      writer.end_array();
    }
    writer.end_object();
    return writer.finish();
  }
  return formats::write_yaml_document([&](auto& writer) {
    writer.begin_mapping();
    for (const auto& [component, ports] : table) {
      // Name and sequence alternate as key and value, so neither may be emitted without the other.
      writer.string(component);
      writer.begin_sequence();
      for (const std::string& port : ports) writer.string(port);
      writer.end_sequence();
    }
    writer.end_mapping();
  });
}

}  // namespace plover::cli
