#pragma once
// Why ports did or did not connect, read off the placed ports while the
// extraction still holds them: for every open port the nearest other placed
// port within a search radius and each rule that kept the two apart, and for
// every connection whose ends differ in width, cross-section, port type or
// lie apart by some nanometres within the tolerance.
//
// The records are numbers (instance places and name ids, as the open ports
// and the net ends are), so they cost nothing per port until an error that
// needs one is written.

#include <cstdint>
#include <limits>
#include <vector>

#include "common/result.hpp"
#include "extract/port.hpp"
#include "extract/port_geometry_table.hpp"
#include "extract/port_kinds.hpp"

namespace plover::extract {

// Marks a clue side that names no port (a port without a port type is
// kNoPortType, as for port kinds).
inline constexpr std::uint32_t kNoClueInstance = std::numeric_limits<std::uint32_t>::max();

// What differs between the two ports of a clue, one bit each.
enum PortDifference : std::uint8_t {
  kFartherThanTolerance = 1 << 0,  // an axis apart by more than the tolerance
  kNotFacing = 1 << 1,             // orientations not opposite to below a degree
  kSameInstance = 1 << 2,
  kPortTypesDiffer = 1 << 3,
  kCrossSectionsDiffer = 1 << 4,
  kWidthsDiffer = 1 << 5,
  kOffset = 1 << 6,  // apart by some nanometres, within the tolerance
};

// One port of a clue: its instance's place and its name's id (into
// NetEnds::port_names, as the collector numbered them), with its cross-section
// and port type by the same ids (kNoCrossSection, kNoPortType for none).
struct ClueSide {
  std::uint32_t instance = kNoClueInstance;
  std::uint32_t name = 0;
  std::uint32_t cross_section = kNoCrossSection;
  std::uint32_t port_type = kNoPortType;
  PortWidth width;
};

// Two ports and how they differ. For an open port, `other` is its nearest
// candidate (none within the radius: other.instance is kNoClueInstance).
struct PortClue {
  ClueSide port;
  ClueSide other;
  std::int64_t dx_nm = 0;  // other minus port, whole nanometres
  std::int64_t dy_nm = 0;
  double facing_difference_deg = 0.0;  // 0 when exactly facing
  std::uint8_t differences = 0;        // PortDifference bits
};

struct PortClueOptions {
  bool open_ports = false;  // the nearest candidate of every open port
  bool joints = false;      // connections whose ends differ
  double radius_um = 2.0;   // how far an open port's candidates are looked for
};

// The default search radius: the larger of ten tolerances and 2 um.
double default_clue_radius_um(std::int64_t tolerance_nm);

// What the finders read of a placed port beyond PlacedPort: its port type
// (by name id, or kNoPortType) and its width in micrometres, by width id.
struct PlacedPortFacts {
  const PlacedPorts& ports;
  const std::vector<std::uint32_t>& port_types;  // per placed port
  const std::vector<PortWidth>& widths;          // by PlacedPort::width id
  const std::vector<std::uint32_t>& identity;    // as identify_instance_ports gives it
  const PortKinds* kinds = nullptr;              // what PlacedPort::kind names; none: a bare cross-section
};

// A placed port's cross-section id (kNoCrossSection for none).
inline std::uint32_t cross_section_of(const PlacedPortFacts& facts, const PlacedPort& port) {
  return facts.kinds ? facts.kinds->kind(port.kind).cross_section : port.kind;
}

// Per open port (indices into the placed ports, in their order), its nearest
// other placed port within `radius_um` (by distance, then placed order);
// another placing of the same instance port is no candidate. A GdsError when
// the ports piled within the radius of the open ones would need more
// comparisons than limits.hpp allows.
Result<std::vector<PortClue>> nearest_port_clues(const PlacedPortFacts& facts, const std::vector<std::uint32_t>& open,
                                                 std::int64_t tolerance_nm, double radius_um);

// The connections (pairs of placed-port indices) whose ends differ in width,
// cross-section or port type, or lie apart by some nanometres, in their order.
template <class Connections>
std::vector<PortClue> joint_clues(const PlacedPortFacts& facts, const Connections& connections,
                                  std::int64_t tolerance_nm);

// The clue of two placed ports. Cross-sections and port types differ when
// both are given and differ, or, with `missing_differs`, also when only one
// is given (matching lets such ports connect, which a joint check reports).
PortClue clue_of(const PlacedPortFacts& facts, std::uint32_t port, std::uint32_t other, std::int64_t tolerance_nm,
                 bool missing_differs = false);

template <class Connections>
std::vector<PortClue> joint_clues(const PlacedPortFacts& facts, const Connections& connections,
                                  std::int64_t tolerance_nm) {
  constexpr std::uint8_t kJointDifferences = kPortTypesDiffer | kCrossSectionsDiffer | kWidthsDiffer | kOffset;
  std::vector<PortClue> clues;
  for (const auto& connection : connections) {
    // Most joints are sound: alike in every fact and at one spot.
    const PlacedPort& a = facts.ports[connection.first];
    const PlacedPort& b = facts.ports[connection.second];
    if (a.width == b.width && a.kind == b.kind && a.x == b.x && a.y == b.y &&
        facts.port_types[connection.first] == facts.port_types[connection.second])
      continue;
    PortClue clue = clue_of(facts, connection.first, connection.second, tolerance_nm, true);
    clue.differences &= kJointDifferences;
    if (clue.differences != 0) clues.push_back(clue);
  }
  return clues;
}

}  // namespace plover::extract
