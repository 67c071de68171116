#pragma once
// One geometric short: two separately routed chains whose polygons overlap,
// directly or through chains without ports.

#include <string>
#include <vector>

#include "netlist/instance_port.hpp"

namespace plover::shorts {

struct GeoPoint {
  double x = 0.0;  // micrometres, top-cell coordinates
  double y = 0.0;

  bool operator==(const GeoPoint&) const = default;
};

// A closed exterior ring: the last point repeats the first.
using Ring = std::vector<GeoPoint>;

struct ShortError {
  std::string chain1;
  std::string chain2;
  std::vector<Ring> overlap_polygons;
  std::vector<netlist::InstancePort> chain1_ports;  // end ports of chain1
  std::vector<netlist::InstancePort> chain2_ports;
  std::vector<std::string> through_chains;  // portless chains a transitive short runs through

  bool operator==(const ShortError&) const = default;
};

}  // namespace plover::shorts
