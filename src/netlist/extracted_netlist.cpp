#include "netlist/extracted_netlist.hpp"

#include "netlist/document_reader.hpp"
#include "netlist/extracted_netlist_text.hpp"

namespace plover::netlist {

namespace {

Result<ComponentMap> read_components(const DocumentNode& node) {
  if (!is_mapping(node)) return invalid_type(node, "a map");
  ComponentMap instances;
  instances.reserve(node.entries.size());
  for (const auto& entry : node.entries) {
    auto name = read_key(entry.key);
    if (!name) return std::move(name).error();
    auto component = read_string(entry.value);
    if (!component) return std::move(component).error();
    instances.insert_or_assign(std::move(name).value(), std::move(component).value());
  }
  return instances;
}

template <class Source>
ExtractedNetlist convert(Source&& netlist) {
  ExtractedNetlist result;
  result.instances = expand_instances(netlist.instances);
  std::size_t link_count = 0;
  for (const auto& [name, bundle] : netlist.routes) link_count += bundle.links.size();
  result.nets.reserve(netlist.connections.size() + netlist.nets.size() + link_count);
  for (const auto& [from, to] : netlist.connections) result.nets.push_back(Net{from, to});
  if constexpr (std::is_rvalue_reference_v<Source&&>) {
    for (auto& net : netlist.nets) result.nets.push_back(std::move(net));
    result.ports = std::move(netlist.ports);
  } else {
    result.nets.insert(result.nets.end(), netlist.nets.begin(), netlist.nets.end());
    result.ports = netlist.ports;
  }
  for (const auto& [name, bundle] : netlist.routes)
    for (const auto& [from, to] : bundle.links) result.nets.push_back(Net{from, to});
  return result;
}

}  // namespace

Result<ExtractedNetlist> read_extracted_netlist(const DocumentNode& document) {
  if (!is_mapping(document)) return invalid_type(document, "struct ExtractedNetlist");
  ExtractedNetlist netlist;
  bool seen_instances = false, seen_nets = false, seen_ports = false;
  for (const auto& entry : document.entries) {
    auto key = read_key(entry.key);
    if (!key) return std::move(key).error();
    bool* seen = *key == "instances" ? &seen_instances : *key == "nets" ? &seen_nets : *key == "ports" ? &seen_ports
                                                                                                        : nullptr;
    if (!seen) continue;
    if (std::exchange(*seen, true)) return read_error(entry.key, "duplicate field `" + *key + "`");
    if (*key == "instances") {
      auto instances = read_components(entry.value);
      if (!instances) return std::move(instances).error();
      netlist.instances = std::move(instances).value();
    } else if (*key == "nets") {
      auto nets = read_nets(entry.value);
      if (!nets) return std::move(nets).error();
      netlist.nets = std::move(nets).value();
    } else {
      auto ports = read_port_map(entry.value);
      if (!ports) return std::move(ports).error();
      netlist.ports = std::move(ports).value();
    }
  }
  return netlist;
}

Result<ExtractedNetlist> read_extracted_netlist(std::string_view text, TextFormat format) {
  auto document = parse_document(text, format);
  if (!document) return std::move(document).error();
  return read_extracted_netlist(*document);
}

Result<std::string> format_extracted_netlist(const ExtractedNetlist& netlist, formats::OutputFormat format) {
  return extracted_netlist_text(NetlistSource{netlist}, format);
}

std::string array_element_name(std::string_view name, std::uint64_t column, std::uint64_t row) {
  std::string element;
  element.reserve(name.size() + 8);
  element += name;
  element += '<';
  element += std::to_string(column);
  element += '.';
  element += std::to_string(row);
  element += '>';
  return element;
}

void expand_instance(const std::string& name, const Instance& instance, ComponentMap& out) {
  for_each_expanded_name(name, instance,
                         [&](std::string entry) { out.insert_or_assign(std::move(entry), instance.component); });
}

ComponentMap expand_instances(const CellMap<std::string, Instance>& instances) {
  ComponentMap expanded;
  expanded.reserve(instances.size());
  for (const auto& [name, instance] : instances) expand_instance(name, instance, expanded);
  return expanded;
}

ExtractedNetlist to_extracted_netlist(const Netlist& netlist) { return convert(netlist); }
ExtractedNetlist to_extracted_netlist(Netlist&& netlist) { return convert(std::move(netlist)); }

Netlist to_tw_netlist(ExtractedNetlist netlist) {
  Netlist result;
  result.instances.reserve(netlist.instances.size());
  for (const auto& [name, component] : netlist.instances)
    result.instances.insert_or_assign(std::string(name), Instance{std::string(component), {}, {}, false});
  result.nets = std::move(netlist.nets);
  result.ports = std::move(netlist.ports);
  return result;
}

}  // namespace plover::netlist
