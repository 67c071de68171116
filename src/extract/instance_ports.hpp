#pragma once
// How many ports each instance of a netlist has, for judging whether an
// instance is fully connected.

#include <cstddef>
#include <string>
#include <unordered_map>

#include "gds/layout.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::extract {

// Instance name -> port count. An instance whose component has a row in the
// component port table counts that row's ports; any other instance counts
// the distinct port names it shows in nets and as external-port targets. An
// instance with neither has no entry.
std::unordered_map<std::string, std::size_t> count_instance_ports(const netlist::ExtractedNetlist& netlist,
                                                                  const gds::ComponentPortTable& component_ports);

}  // namespace plover::extract
