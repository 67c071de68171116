#pragma once
// What extraction hands to the later stages of an LVS run: the netlist, the
// open ports, the loaded layout, and where every port and instance lies.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gds/layout.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/instance_port.hpp"

namespace plover::extract {

// Component names (as simplify_cell_name gives them) whose instances are
// opened up into their sub-instances instead of becoming instances.
using FlattenSet = std::unordered_set<std::string>;

// Micrometre position and width of one placed port.
struct PortGeometry {
  std::optional<double> width;
  double x = 0.0;
  double y = 0.0;

  bool operator==(const PortGeometry&) const = default;
};

// Placement origin of one netlist instance, in micrometres.
struct InstancePosition {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const InstancePosition&) const = default;
};

// A later port with the same instance and port name overwrites an earlier one.
using PortGeometryMap = std::unordered_map<netlist::InstancePort, PortGeometry, netlist::InstancePortHash>;
using InstancePositionMap = std::unordered_map<std::string, InstancePosition>;

struct ExtractionResult {
  netlist::ExtractedNetlist netlist;
  std::vector<netlist::InstancePort> open_ports;  // in placed-port order
  gds::GdsData gds;
  PortGeometryMap port_geometry;
  InstancePositionMap instance_positions;
};

}  // namespace plover::extract
