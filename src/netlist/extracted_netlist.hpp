#pragma once
// ExtractedNetlist: the compact schema in which netlists are compared and
// printed (instance name -> component, two-ended nets, external ports), its
// text form, and its conversions from and to the Tilewright schema.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "common/result.hpp"
#include "netlist/component_map.hpp"
#include "netlist/extracted_netlist_text.hpp"
#include "netlist/instance_port.hpp"
#include "netlist/text_output.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::netlist {

struct ExtractedNetlist {
  ComponentMap instances;                             // instance name -> component name
  std::vector<Net> nets;                              // may name instances not in `instances`
  CellMap<std::string, InstancePort> ports;  // external port -> the instance port it exposes
};


// An ExtractedNetlist as the text writers read it (extracted_netlist_text.hpp).
struct NetlistSource {
  const ExtractedNetlist& netlist;

  std::size_t instance_count() const { return netlist.instances.size(); }
  std::size_t net_count() const { return netlist.nets.size(); }
  std::size_t port_count() const { return netlist.ports.size(); }

  static PortText text_of(const InstancePort& end) { return {end.instance, end.port}; }

  template <class Visit>
  void for_each_instance(Visit&& visit) const {
    for (const auto& [name, component] : netlist.instances) visit(name, component);
  }
  template <class Visit>
  void for_each_net(Visit&& visit) const {
    for (const Net& net : netlist.nets) visit(text_of(net.p1), text_of(net.p2));
  }
  template <class Visit>
  void for_each_port(Visit&& visit) const {
    for (const auto& [name, end] : netlist.ports) visit(name, text_of(end));
  }
};

// The text in one format: keys "instances", "nets", "ports" in that order,
// each left out when empty. A writer failure is a SerializationError.
Result<std::string> format_extracted_netlist(const ExtractedNetlist& netlist, formats::OutputFormat format);

// Instance name -> component, arrays of two or more elements expanded into
// name<column.row> entries (columns outer, rows inner).
ComponentMap expand_instances(const CellMap<std::string, Instance>& instances);
// Appends the entries of one instance, as expand_instances does.
void expand_instance(const std::string& name, const Instance& instance, ComponentMap& out);
// Calls `visit(std::string)` with each entry name of one instance, in the
// order expand_instance appends them.
template <class Visit>
void for_each_expanded_name(const std::string& name, const Instance& instance, const Visit& visit);
// The element name of an array instance: name<column.row>.
std::string array_element_name(std::string_view name, std::uint64_t column, std::uint64_t row);

template <class Visit>
void for_each_expanded_name(const std::string& name, const Instance& instance, const Visit& visit) {
  const Array* array = instance.array ? &*instance.array : nullptr;
  // columns * rows below 2 (0 included) is a single instance; the product is
  // tested without overflowing.
  const bool single = !array || array->columns == 0 || array->rows == 0 || (array->columns == 1 && array->rows == 1);
  if (single) {
    visit(name);
    return;
  }
  for (std::uint64_t column = 0; column < array->columns; ++column)
    for (std::uint64_t row = 0; row < array->rows; ++row) visit(array_element_name(name, column, row));
}

// Connections, then the netlist's own nets, then route links, all as nets;
// settings, placements, arrays' pitches and extra keys are dropped.
ExtractedNetlist to_extracted_netlist(const Netlist& netlist);
ExtractedNetlist to_extracted_netlist(Netlist&& netlist);
// Each instance becomes a plain Instance of its component; nets and ports move over.
Netlist to_tw_netlist(ExtractedNetlist netlist);

}  // namespace plover::netlist
