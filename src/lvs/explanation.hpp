#pragma once
// Why an error happened, as facts the renderings turn into text: for an open
// port its nearest placed port and what kept the two apart, for a connection
// the layout lacks where the trace from each end stopped, and the warnings
// of the joint checks (connected ports that differ).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netlist/instance_port.hpp"

namespace plover::lvs {

using netlist::InstancePort;

// One open port and its nearest other placed port within the radius.
struct NearMiss {
  InstancePort port;
  std::optional<InstancePort> nearest;  // none within the radius
  double radius_um = 0.0;
  std::int64_t tolerance_nm = 0;
  std::int64_t dx_nm = 0;  // nearest minus port
  std::int64_t dy_nm = 0;
  double facing_difference_deg = 0.0;
  std::uint8_t differences = 0;  // extract::PortDifference bits
  // The values behind the differences, both sides.
  std::optional<std::string> port_type, nearest_port_type;
  std::optional<std::string> cross_section, nearest_cross_section;
  std::optional<double> width_um, nearest_width_um;
  bool operator==(const NearMiss&) const = default;
};

struct OpenExplanation {
  std::vector<NearMiss> ports;  // one per port of the error that has a clue
  bool operator==(const OpenExplanation&) const = default;
};

// What a trace from a schematic net end found where it stopped.
enum class TraceStopKind {
  OpenPort,         // a port in no net
  NoSuchPort,       // the instance has no port of that name
  ExternalPort,     // a port the cell's own port attaches to
  JoinedElsewhere,  // a port of a schematic instance other than the net's
  NotInSchematic,   // a port of an instance the schematic does not have
  Loop,             // the routing pieces close on themselves
};

struct TraceStop {
  InstancePort from;
  InstancePort stopped_at;               // the last instance port the trace reached
  TraceStopKind found = TraceStopKind::OpenPort;
  std::optional<std::string> component = std::nullopt;  // NotInSchematic: the instance's component
  std::vector<std::string> through = {};  // the routing pieces passed, in order
  bool operator==(const TraceStop&) const = default;
};

struct NetExplanation {
  std::vector<TraceStop> ends;  // one per port of the error
  bool operator==(const NetExplanation&) const = default;
};

// Connected ports that differ: a warning, an error only with --strict.
enum class JointWarningKind { WidthMismatch, CrossSectionMismatch, PortTypeMismatch, Offset };

struct JointWarning {
  JointWarningKind kind = JointWarningKind::Offset;
  InstancePort port;
  InstancePort other;
  // The two values that differ (for an offset, none).
  std::optional<std::string> value, other_value;
  std::int64_t dx_nm = 0;
  std::int64_t dy_nm = 0;
  bool operator==(const JointWarning&) const = default;
};

}  // namespace plover::lvs
