#pragma once
// The outcome of one comparison: typed error records in five lists. The
// comparison fills them, the filters thin and merge them, and the report and
// report-database renderings read them; nothing here formats text.

#include <string>
#include <variant>
#include <vector>

#include "netlist/instance_port.hpp"
#include "netlist/instance_port_ref.hpp"
#include "shorts/short_error.hpp"

namespace plover::lvs {

using netlist::InstancePort;
using netlist::InstancePortRef;
using shorts::ShortError;

// Instance errors.
struct InstanceMissingInLayout {
  std::string name;       // schematic instance
  std::string component;  // its schematic component
  bool operator==(const InstanceMissingInLayout&) const = default;
};
struct InstanceMissingInSchematic {
  std::string name;       // layout instance
  std::string component;  // its layout component
  bool operator==(const InstanceMissingInSchematic&) const = default;
};
struct ComponentMismatch {
  std::string name;
  std::string schematic_component;
  std::string layout_component;
  bool operator==(const ComponentMismatch&) const = default;
};
using InstanceError = std::variant<InstanceMissingInLayout, InstanceMissingInSchematic, ComponentMismatch>;

// Which side lacks a connection.
enum class NetErrorKind {
  MissingInLayout,     // the schematic connects the ports, the layout does not
  MissingInSchematic,  // the layout connects the ports, the schematic does not
};

struct NetError {
  NetErrorKind kind = NetErrorKind::MissingInLayout;
  std::vector<InstancePortRef> ports;  // two single refs from the comparison; merging may group
  bool operator==(const NetError&) const = default;
};

// Top-level port errors of the compared cell.
struct PortMissingInLayout {
  std::string name;
  InstancePort instance_port;  // the schematic's target
  bool operator==(const PortMissingInLayout&) const = default;
};
struct PortMissingInSchematic {
  std::string name;
  InstancePort instance_port;  // the layout's target
  bool operator==(const PortMissingInSchematic&) const = default;
};
struct PortMismatch {
  std::string name;
  InstancePort schematic_port;
  InstancePort layout_port;
  bool operator==(const PortMismatch&) const = default;
};
using PortError = std::variant<PortMissingInLayout, PortMissingInSchematic, PortMismatch>;

// Dangling ports: one per error from the comparison; grouping may join the
// equivalent ports of one instance.
struct OpenError {
  std::vector<InstancePort> instance_ports;
  bool operator==(const OpenError&) const = default;
};

struct LvsResult {
  std::vector<InstanceError> instance_errors;
  std::vector<NetError> net_errors;
  std::vector<PortError> port_errors;
  std::vector<OpenError> open_errors;
  std::vector<ShortError> short_errors;
  // Kept equal to "all five lists are empty" after every stage of a run.
  bool ok = true;

  std::size_t error_count() const {
    return instance_errors.size() + net_errors.size() + port_errors.size() + open_errors.size() +
           short_errors.size();
  }
  void recompute_ok() { ok = error_count() == 0; }
  bool operator==(const LvsResult&) const = default;
};

}  // namespace plover::lvs
