#pragma once
// What extraction hands to the later stages of an LVS run: the netlist, the
// open ports, the loaded layout, and where every port and instance lies.

#include <algorithm>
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
// `port_names`. Later stages number the connections without looking names
// up, and a run that needs no nets named in full keeps only this form of
// them: three million nets spelled out take a third of a gigabyte. Renaming
// instances keeps their places. (Tables built by hand may give the places
// alone, leaving `ports` empty.)
struct NetEnds {
  std::vector<std::uint32_t> instances;
  std::vector<std::uint32_t> ports;
  std::vector<std::string> port_names;
};

struct ExtractionResult {
  // Its nets stay empty when the extraction was asked for `ends` alone.
  netlist::ExtractedNetlist netlist;
  // In placed-port order; empty when the extraction was asked for the
  // numbers below alone.
  std::vector<netlist::InstancePort> open_ports;
  // Per open port, its instance's place in netlist.instances (renaming keeps
  // it, as for the ends) and its name's place in ends.port_names: later
  // stages need not look the names up.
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

// How many nets `netlist` has with `ends`: those it names, or, when it names
// none, as many as `ends` numbers beyond the external-port targets.
inline std::size_t net_count(const netlist::ExtractedNetlist& netlist, const NetEnds* ends) {
  if (!netlist.nets.empty() || !ends || ends->ports.size() != ends->instances.size() ||
      ends->instances.size() < netlist.ports.size())
    return netlist.nets.size();
  return (ends->instances.size() - netlist.ports.size()) / 2;
}

// Whether `ends` places every net end and external-port target of `netlist`
// within its instances.
inline bool end_places_fit(const netlist::ExtractedNetlist& netlist, const NetEnds* ends) {
  return ends && ends->instances.size() == 2 * net_count(netlist, ends) + netlist.ports.size() &&
         std::all_of(ends->instances.begin(), ends->instances.end(),
                     [&](std::uint32_t place) { return place < netlist.instances.size(); });
}

// Whether `ends` also numbers every end's port within its names: the nets
// need not be named then.
inline bool ends_numbered(const netlist::ExtractedNetlist& netlist, const NetEnds* ends) {
  return end_places_fit(netlist, ends) && ends->ports.size() == ends->instances.size() &&
         std::all_of(ends->ports.begin(), ends->ports.end(),
                     [&](std::uint32_t name) { return name < ends->port_names.size(); });
}

// Whether the open ports are given by their numbers alone, and these fit
// the netlist and its ends.
inline bool open_ports_numbered(const ExtractionResult& result) {
  return result.open_ports.empty() && result.open_port_places.size() == result.open_port_names.size() &&
         std::all_of(result.open_port_places.begin(), result.open_port_places.end(),
                     [&](std::uint32_t place) { return place < result.netlist.instances.size(); }) &&
         std::all_of(result.open_port_names.begin(), result.open_port_names.end(),
                     [&](std::uint32_t name) { return name < result.ends.port_names.size(); });
}

}  // namespace plover::extract
