#pragma once
// What extraction hands to the later stages of an LVS run: the netlist, the
// open ports, the loaded layout, and where every port and instance lies.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "extract/port_geometry_table.hpp"
#include "gds/layout.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/instance_port.hpp"

namespace plover::extract {

// Component names (as simplify_cell_name gives them) whose instances are
// opened up into their sub-instances instead of becoming instances.
using FlattenSet = std::unordered_set<std::string>;

// Placement origin of one netlist instance, in micrometres.
struct InstancePosition {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const InstancePosition&) const = default;
};

// One origin per netlist instance, in the order of the netlist's instances
// (renaming an instance leaves its place): the table is filled as the walk
// enters instances, with no lookup by name. Of instances entered under one
// name, the last one's origin counts. A NaN origin, or a place past the end,
// stands for none (only tables built by hand have such holes).
using InstancePositions = std::vector<InstancePosition>;

struct ExtractionResult {
  netlist::ExtractedNetlist netlist;
  std::vector<netlist::InstancePort> open_ports;  // in placed-port order
  gds::GdsData gds;
  // By the place of the instance in netlist.instances (PortLocator finds
  // them by name); a later port with the same instance and name overwrites.
  PortGeometryTable port_geometry;
  InstancePositions instance_positions;
  // The place in netlist.instances of the instance of every net end (p1 and
  // p2 of each net, in net order), then of every external port's target, in
  // its order: later stages number the connections without looking each
  // instance up by name. Renaming instances keeps their places.
  std::vector<std::uint32_t> end_instances;
};

// Whether `end_instances` places every net end and external-port target of
// `netlist` (as ExtractionResult::end_instances does) within its instances.
inline bool end_places_fit(const netlist::ExtractedNetlist& netlist, const std::vector<std::uint32_t>* end_instances) {
  return end_instances && end_instances->size() == 2 * netlist.nets.size() + netlist.ports.size() &&
         std::all_of(end_instances->begin(), end_instances->end(),
                     [&](std::uint32_t place) { return place < netlist.instances.size(); });
}

}  // namespace plover::extract
