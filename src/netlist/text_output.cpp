#include "netlist/text_output.hpp"

#include <charconv>
#include <vector>

#include "formats/json_writer.hpp"
#include "formats/yaml_writer.hpp"

namespace plover::netlist {

Result<std::string> yaml_text(const nlohmann::ordered_json& document) {
  using Json = nlohmann::ordered_json;
  formats::YamlWriter writer;
  // An explicit stack: the writer's documents may be as deep as the input.
  struct Frame {
    const Json* node;
    bool opened = false;
    Json::const_iterator next{};
  };
  std::vector<Frame> stack{{&document}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Json& node = *frame.node;
    if (!node.is_object() && !node.is_array()) {
      switch (node.type()) {
        case Json::value_t::null: writer.null(); break;
        case Json::value_t::boolean: writer.boolean(node.get<bool>()); break;
        case Json::value_t::number_unsigned: writer.unsigned_integer(node.get<std::uint64_t>()); break;
        case Json::value_t::number_integer: writer.integer(node.get<std::int64_t>()); break;
        case Json::value_t::number_float: writer.real(node.get<double>()); break;
        case Json::value_t::string: writer.string(node.get_ref<const std::string&>()); break;
        default: writer.null(); break;
      }
      stack.pop_back();
      continue;
    }
    if (!frame.opened) {
      frame.opened = true;
      frame.next = node.begin();
      if (node.is_object()) writer.begin_mapping();
      else writer.begin_sequence();
    }
    if (frame.next == node.end()) {
      if (node.is_object()) writer.end_mapping();
      else writer.end_sequence();
      stack.pop_back();
      continue;
    }
    const auto item = frame.next++;
    if (node.is_object()) writer.string(item.key());
    stack.push_back(Frame{&*item});
  }
  return writer.finish();
}

Result<std::string> document_text(const nlohmann::ordered_json& document, OutputFormat format) {
  if (format == OutputFormat::Yaml) return yaml_text(document);
  return formats::json_text(document, formats::JsonStyle::Pretty);
}

double float32_for_output(float value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  double widened = value;
  if (ec == std::errc()) std::from_chars(buffer, end, widened);
  return widened;
}

}  // namespace plover::netlist
