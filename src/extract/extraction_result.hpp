#pragma once
// What extraction hands to the later stages of an LVS run: the netlist, the
// open ports, the loaded layout, and where every port and instance lies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "extract/port_clues.hpp"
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

// How one netlist instance is turned, and the cell it places (its place in
// ExtractionResult::instance_cells), by the places of InstancePositions:
// what tells apart instances that lie at one spot.
struct InstancePose {
  float rotation = 0.0F;  // degrees
  bool mirrored = false;
  std::uint32_t cell = 0;
};
using InstancePoses = std::vector<InstancePose>;

// An instance of a cell that was opened up: its path name (a~b for b
// inside a), component and placement, and the places [first, end) in the
// netlist's instances of everything opened from it (nested cells' included;
// an empty range when repeated names moved the places).
struct OpenedInstance {
  std::string name;
  std::string component;
  InstancePosition position;
  InstancePose pose;
  std::uint32_t first = 0;
  std::uint32_t end = 0;
};

// The layout's connections by number: per end (p1 and p2 of each net, in
// net order, then each external port's target, in its order) the place of
// its instance in netlist.instances and the place of its port's name in
// `port_names`. This is the one form an extraction gives its nets in: later
// stages number the connections without looking names up, and three million
// nets spelled out would take a third of a gigabyte. Renaming instances
// keeps their places. EndNames spells an end out where a reader needs it.
struct NetEnds {
  std::vector<std::uint32_t> instances;
  std::vector<std::uint32_t> ports;
  std::vector<std::string> port_names;
};

struct ExtractionResult {
  // Its instances and external ports; its nets are `ends`, never named here.
  netlist::ExtractedNetlist netlist;
  // Per open port, in placed-port order, its instance's place in
  // netlist.instances (renaming keeps it, as for the ends) and its name's
  // place in ends.port_names.
  std::vector<std::uint32_t> open_port_places;
  std::vector<std::uint32_t> open_port_names;
  gds::GdsData gds;
  // By the place of the instance in netlist.instances (PortLocator finds
  // them by name); a later port with the same instance and name overwrites.
  PortGeometryTable port_geometry;
  InstancePositions instance_positions;
  InstancePoses instance_poses;             // with the positions
  std::vector<std::string> instance_cells;  // the cells the poses name
  std::vector<OpenedInstance> opened;       // in the order they were opened, parents first
  NetEnds ends;
  // When asked (ExtractionOptions::clues): per open port, in the order of
  // open_port_places, its nearest candidate; and the connections whose ends
  // differ. Their places and names are numbered as the open ports' are.
  std::vector<PortClue> open_port_clues;
  std::vector<PortClue> joint_clues;
  // When asked (ExtractionOptions::cell_settings): per instance place, the
  // id of its layout cell's settings in `cell_settings` (none: the cell
  // carries none). Copies, so the layout may go.
  std::vector<std::uint32_t> instance_cell_ids;
  std::vector<std::optional<gds::CellSettings>> cell_settings;
};

// How many nets `netlist` has: those `ends` number beyond the external-port
// targets, or without ends (a netlist that names its nets) those it names.
inline std::size_t net_count(const netlist::ExtractedNetlist& netlist, const NetEnds* ends) {
  if (!ends) return netlist.nets.size();
  return (ends->instances.size() - netlist.ports.size()) / 2;
}

// One end spelled out, as views into the instance table and the ends' names.
struct EndName {
  std::string_view instance;
  std::string_view port;

  netlist::InstancePort owned() const { return {std::string(instance), std::string(port)}; }
};

// The names the numbers stand for, for the readers that need them (the short
// check's chains, an open port's error, a test): nothing is spelled out
// until asked, and the views live as long as the tables they read.
struct EndNames {
  const netlist::ComponentMap& instances;
  const NetEnds& ends;

  EndName name(std::uint32_t instance, std::uint32_t port) const {
    return {instances.nth(instance)->first, ends.port_names[port]};
  }
  // The end at `end` in NetEnds order.
  EndName end(std::size_t end) const { return name(ends.instances[end], ends.ports[end]); }
};

inline EndNames end_names(const ExtractionResult& result) { return {result.netlist.instances, result.ends}; }

// Visits every net of `netlist` as two EndNames: by `ends` when given, else
// by the nets it names.
template <class Visit>
void for_each_net(const netlist::ExtractedNetlist& netlist, const NetEnds* ends, Visit&& visit) {
  if (!ends) {
    for (const netlist::Net& net : netlist.nets)
      visit(EndName{net.p1.instance, net.p1.port}, EndName{net.p2.instance, net.p2.port});
    return;
  }
  const EndNames names{netlist.instances, *ends};
  const std::size_t count = net_count(netlist, ends);
  for (std::size_t end = 0; end < 2 * count; end += 2) visit(names.end(end), names.end(end + 1));
}

// The nets spelled out, in net order.
inline std::vector<netlist::Net> spelled_nets(const ExtractionResult& result) {
  std::vector<netlist::Net> nets;
  nets.reserve(net_count(result.netlist, &result.ends));
  for_each_net(result.netlist, &result.ends,
               [&](EndName a, EndName b) { nets.push_back({a.owned(), b.owned()}); });
  return nets;
}

// The open ports spelled out, in their order.
inline std::vector<netlist::InstancePort> spelled_open_ports(const ExtractionResult& result) {
  const EndNames names = end_names(result);
  std::vector<netlist::InstancePort> ports;
  ports.reserve(result.open_port_places.size());
  for (std::size_t k = 0; k < result.open_port_places.size(); ++k)
    ports.push_back(names.name(result.open_port_places[k], result.open_port_names[k]).owned());
  return ports;
}

}  // namespace plover::extract
