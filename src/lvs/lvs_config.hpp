#pragma once
// The settings of one LVS run, as the front ends and the project
// configuration fill them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shorts/layer_key.hpp"

namespace plover::lvs {

// Ports of every instance of `component` that form one electrical node.
struct EquivalentPortGroup {
  std::string component;
  std::vector<std::string> ports;
  bool operator==(const EquivalentPortGroup&) const = default;
};
using EquivalentPortGroups = std::vector<EquivalentPortGroup>;

// Derive the groups from layout geometry (needs short or connected layers).
struct AutoEquivalentPorts {
  bool operator==(const AutoEquivalentPorts&) const = default;
};
// Auto, or an explicit (possibly empty) list of groups.
using EquivalentPorts = std::variant<EquivalentPortGroups, AutoEquivalentPorts>;

inline constexpr std::int64_t kDefaultLvsToleranceNm = 1;

// What a run adds to the comparison when asked; none of it reads the
// configuration file.
struct LvsChecks {
  // Why each open port and each connection the layout lacks failed
  // (explanations on the errors), and the joint checks with them.
  bool explain = false;
  std::optional<double> explain_radius_um;  // default: the larger of 10 tolerances and 2 um
  // Connected ports that differ become warnings; with `strict` they fail the check.
  bool check_joints = false;
  bool strict = false;
  // Paired instances whose schematic settings differ from their layout cell's.
  bool check_settings = false;

  bool joints_checked() const { return explain || check_joints; }
  bool operator==(const LvsChecks&) const = default;
};
// How a run reads what the layout and the schematic mean.
enum class Rules {
  Standard,
  // The Tilewright framework's own: electrical ports connect wherever they
  // coincide, whatever they face (it stacks vias and pads so), and a port
  // that the schematic leaves unconnected too is open by intent.
  Tilewright,
};
// The names of the presets, as the front ends and the configuration give them.
inline constexpr std::string_view kTilewrightRules = "tilewright";
inline std::optional<Rules> parse_rules(std::string_view name) {
  if (name == kTilewrightRules) return Rules::Tilewright;
  return std::nullopt;
}

struct LvsConfig {
  std::vector<shorts::LayerKey> short_layers;
  std::vector<shorts::ConnectedLayers> connected_layers;
  EquivalentPorts equivalent_ports = EquivalentPortGroups{};
  std::optional<std::string> top_cell;
  std::int64_t tolerance_nm = kDefaultLvsToleranceNm;
  bool use_pins = true;
  // Where every placed port lies, for the report database's markers. A run
  // rendered only as YAML or JSON, or asked only for its verdict, can do
  // without: on a large chip the table is a fifth of the run's memory. The
  // short check gathers it whenever it runs.
  bool port_geometry = true;
  // The opt-in checks and explanations a front end asked for.
  LvsChecks checks;
  Rules rules = Rules::Standard;
};

}  // namespace plover::lvs
