#pragma once
// How many ports each instance of a netlist has, for judging whether an
// instance is fully connected.

#include <cstddef>
#include <string>

#include <tsl/ordered_map.h>

#include "extract/extraction_result.hpp"
#include "gds/layout.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::extract {

// Instance name -> port count, insertion-ordered so that nothing numbered
// by walking it (chains, say) can take a hash order into an output.
using InstancePortCounts = tsl::ordered_map<std::string, std::size_t>;

// An instance whose component has a row in the component port table counts
// that row's ports; these come first, in the netlist's instance order. Any
// other instance counts the distinct port names it shows in nets and as
// external-port targets, in the order it first shows up there. An instance
// with neither has no entry.
// `ends`, when given, are the netlist's nets by number (an extraction's).
InstancePortCounts count_instance_ports(const netlist::ExtractedNetlist& netlist,
                                        const gds::ComponentPortTable& component_ports,
                                        const NetEnds* ends = nullptr);

}  // namespace plover::extract
