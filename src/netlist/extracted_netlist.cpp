/*
 * Converts between the full netlist schema and the compact one, turning arrays into one entry per
 * element and every kind of connection into a plain net. One template serves both the copying and
 * the consuming conversion, and differs only in how it takes nets and ports. The way back does not
 * regroup array elements: they stay separate instances under their expanded names.
 */
#include "netlist/extracted_netlist.hpp"

#include "netlist/extracted_netlist_text.hpp"

namespace plover::netlist {

namespace {

template <class Source>
ExtractedNetlist convert(Source&& netlist) {
  ExtractedNetlist result;
  result.instances = expand_instances(netlist.instances);
  // Links are counted first so that one reservation holds all three sources of nets.
  std::size_t link_count = 0;
  for (const auto& [name, bundle] : netlist.routes) link_count += bundle.links.size();
  result.nets.reserve(netlist.connections.size() + netlist.nets.size() + link_count);
  for (const auto& [from, to] : netlist.connections) result.nets.push_back(Net{from, to});
  // `Source&&` collapses to an lvalue reference for the const overload, which therefore copies;
  // only an expiring netlist gives up its nets and ports.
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


Result<std::string> format_extracted_netlist(const ExtractedNetlist& netlist, formats::OutputFormat format) {
  return extracted_netlist_text(NetlistSource{netlist}, format);
}

// Column 1, row 0 of "a" gives "a<1.0>". The eight extra bytes cover the three punctuation marks
// and five digits; longer numbers just make the string grow.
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

// If an expanded name is already in `out`, say from an instance itself called "a<0.0>", the entry
// keeps its place and takes this component.
void expand_instance(const std::string& name, const Instance& instance, ComponentMap& out) {
  for_each_expanded_name(name, instance,
                         [&](std::string entry) { out.insert_or_assign(std::move(entry), instance.component); });
}

ComponentMap expand_instances(const CellMap<std::string, Instance>& instances) {
  ComponentMap expanded;
  // A lower bound when arrays are present: a 3 by 2 array alone adds six entries.
  expanded.reserve(instances.size());
  for (const auto& [name, instance] : instances) expand_instance(name, instance, expanded);
  return expanded;
}

ExtractedNetlist to_extracted_netlist(const Netlist& netlist) { return convert(netlist); }
// The parameter is itself an lvalue, so without std::move this would select the copying branch.
ExtractedNetlist to_extracted_netlist(Netlist&& netlist) { return convert(std::move(netlist)); }

Netlist to_tw_netlist(ExtractedNetlist netlist) {
  Netlist result;
  result.instances.reserve(netlist.instances.size());
  // Names and components are views into the argument's arena, which ends with this call, so each
  // is copied into a string.
  for (const auto& [name, component] : netlist.instances)
    result.instances.insert_or_assign(std::string(name), Instance{std::string(component), {}, {}, false});
  result.nets = std::move(netlist.nets);
  result.ports = std::move(netlist.ports);
  return result;
}

}  // namespace plover::netlist
