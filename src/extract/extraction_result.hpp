#pragma once
// What extraction hands to the later stages of an LVS run: the netlist, the
// open ports, the loaded layout, and where every port and instance lies.

#include <string>
#include <string_view>
#include <functional>
#include <unordered_set>
#include <vector>

#include "common/flat_map.hpp"
#include "extract/port_geometry_map.hpp"
#include "gds/instance_names.hpp"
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

// Keyed by views of the instance names (see PortGeometryMap for who keeps
// the texts); a later instance of a name overwrites an earlier one.
using InstancePositionMap = FlatMap<std::string_view, InstancePosition, std::hash<std::string_view>>;

struct ExtractionResult {
  netlist::ExtractedNetlist netlist;
  std::vector<netlist::InstancePort> open_ports;  // in placed-port order
  gds::GdsData gds;
  // Keyed by views into `gds` and `names`: a result can be moved, not copied.
  PortGeometryMap port_geometry;  // a later port with the same key overwrites
  InstancePositionMap instance_positions;
  gds::NameArena names;  // composed and renamed instance names
};

}  // namespace plover::extract
