#include "cli/port_table_text.hpp"

#include "formats/json_writer.hpp"
#include "formats/yaml_writer.hpp"

namespace plover::cli {

Result<std::string> port_table_text(const gds::ComponentPortTable& table, PortTableFormat format) {
  if (format == PortTableFormat::Json) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [component, ports] : table) document[component] = ports;
    return formats::json_text(document, formats::JsonStyle::Pretty);
  }
  formats::YamlWriter writer;
  writer.begin_mapping();
  for (const auto& [component, ports] : table) {
    writer.string(component);
    writer.begin_sequence();
    for (const std::string& port : ports) writer.string(port);
    writer.end_sequence();
  }
  writer.end_mapping();
  return writer.finish();
}

}  // namespace plover::cli
