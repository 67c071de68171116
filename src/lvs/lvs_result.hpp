#pragma once
// The outcome of one comparison: typed error records in five lists. The
// comparison fills them, the rules (result_rules.hpp) thin and merge them,
// and the report and report-database renderings read them; nothing here
// formats text.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/generic_value.hpp"
#include "lvs/explanation.hpp"
#include "lvs/lvs_config.hpp"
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
// One setting a paired instance's schematic gives otherwise than its layout
// cell was made with.
struct SettingDifference {
  std::string key;
  GenericValue schematic;
  GenericValue layout;
  bool operator==(const SettingDifference&) const = default;
};
struct SettingsMismatch {
  std::string name;
  std::string component;
  std::vector<SettingDifference> differences;  // by key
  bool operator==(const SettingsMismatch&) const = default;
};
using InstanceError =
    std::variant<InstanceMissingInLayout, InstanceMissingInSchematic, ComponentMismatch, SettingsMismatch>;

// Which side lacks a connection.
enum class NetErrorKind {
  MissingInLayout,     // the schematic connects the ports, the layout does not
  MissingInSchematic,  // the layout connects the ports, the schematic does not
};

struct NetError {
  NetErrorKind kind = NetErrorKind::MissingInLayout;
  std::vector<InstancePortRef> ports;  // two single refs from the comparison; merging may group
  std::optional<NetExplanation> explanation = std::nullopt;  // asked for, missing-in-layout errors only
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
  std::optional<OpenExplanation> explanation = std::nullopt;  // when asked for
  bool operator==(const OpenError&) const = default;
};

struct LvsResult {
  std::vector<InstanceError> instance_errors;
  std::vector<NetError> net_errors;
  std::vector<PortError> port_errors;
  std::vector<OpenError> open_errors;
  std::vector<ShortError> short_errors;
  // The joint checks' findings, when they ran; not errors (ok ignores them
  // unless the run is strict, which clears ok at its end).
  std::vector<JointWarning> warnings;
  bool joints_checked = false;
  bool settings_checked = false;  // the settings check ran (its category is then shown)
  // Kept equal to "all five lists are empty" after every stage of a run.
  bool ok = true;
  // Open ports the schematic leaves unconnected too, under the framework's
  // rules: listed, and no error.
  std::vector<OpenError> intended_opens;

  std::size_t error_count() const {
    return instance_errors.size() + net_errors.size() + port_errors.size() + open_errors.size() +
           short_errors.size();
  }
  bool operator==(const LvsResult&) const = default;
};

}  // namespace plover::lvs
