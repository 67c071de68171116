/*
 * Turns doubtful input into lines of text, leaving the schematic and the configuration unchanged.
 * One pass over the cells hands both ends of each net, connection and route link, and the target
 * of each port, to a checker made for that cell, which looks the instance name up in that cell
 * alone. The checkers write to one list and share one count, so the limit on told references holds
 * for the whole schematic, and a closing line sums up the rest.
 */
#include "lvs/schematic_warnings.hpp"

#include <cstddef>
#include <string_view>

#include "common/closest_name.hpp"
#include "common/limits.hpp"
#include "lvs/instance_mapping.hpp"

namespace plover::lvs {

namespace {

using netlist::InstancePort;

// A name the cell has: one of its instances, or an element of one of its arrays.
bool cell_has(const netlist::Netlist& cell, const std::string& instance) {
  // The whole name is tried first, so an instance whose own name reads like an array element is
  // found without being parsed.
  if (cell.instances.contains(instance)) return true;
  const auto element = parse_array_base(instance);
  if (!element) return false;
  const auto base = cell.instances.find(std::string(element->first));
  // The base must itself be an array: a<1.0> is not a name of the cell when a is a plain instance.
  return base != cell.instances.end() && base->second.array.has_value();
}

// Holds only references: the cell, its name, the list and the count must outlive it. The last two
// belong to the caller and carry on from cell to cell.
class UnknownInstances {
 public:
  UnknownInstances(const std::string& cell_name, const netlist::Netlist& cell, std::vector<std::string>& out,
                   std::size_t& told)
      : cell_name_(cell_name), cell_(cell), out_(out), told_(told) {}

  // `what` describes the reference ("net a,o1 <-> b,o2").
  template <class Describe>
  void check(const InstancePort& end, Describe&& what) {
    if (cell_has(cell_, end.instance)) return;
    // Counts before it tests, so the count goes on past the limit: with a limit of 3 and 5 unknown
    // references it ends at 5, and 2 are left for the closing line. The description and the search
    // for a close name come after this, so they cost nothing for references that are not told.
    if (told_++ >= kMaxToldUnknownInstances) return;
    ClosestName closest(end.instance);
    for (const auto& [name, instance] : cell_.instances) closest.consider(name);
    out_.push_back("schematic cell '" + cell_name_ + "': " + what() + " names instance '" + end.instance +
                   "' that the cell does not have" + closest.suggestion());
  }

 private:
  const std::string& cell_name_;
  const netlist::Netlist& cell_;
  std::vector<std::string>& out_;
  std::size_t& told_;
};

std::string link_text(const InstancePort& from, const InstancePort& to, std::string_view joint) {
  return netlist::to_text(from) + std::string(joint) + netlist::to_text(to);
}

}  // namespace

std::vector<std::string> config_warnings(const LvsConfig& config) {
  // Either kind of layer is enough to keep this quiet.
  if (std::holds_alternative<AutoEquivalentPorts>(config.equivalent_ports) && config.short_layers.empty() &&
      config.connected_layers.empty())
    return {"equivalent ports \"auto\" derive nothing without short layers or connected layers"};
  return {};
}

std::vector<std::string> schematic_warnings(const netlist::RecursiveSchematic& schematic, const LvsConfig& config) {
  std::vector<std::string> warnings;
  if (config.top_cell && !schematic.contains(*config.top_cell)) {
    ClosestName closest(*config.top_cell);
    for (const auto& [name, cell] : schematic) closest.consider(name);
    warnings.push_back("top cell '" + *config.top_cell + "' names no schematic cell" + closest.suggestion());
  }
  // Declared outside the loop because it must add up over the cells; one count per cell would let
  // each cell fill the limit anew.
  std::size_t told = 0;
  for (const auto& [cell_name, cell] : schematic) {
    UnknownInstances unknown(cell_name, cell, warnings, told);
    for (const netlist::Net& net : cell.nets) {
      // Built only when the checker calls it, so a net with two known ends makes no text. If both
      // ends are unknown, the net is counted and told twice.
      const auto what = [&] { return "net " + link_text(net.p1, net.p2, " <-> "); };
      unknown.check(net.p1, what);
      unknown.check(net.p2, what);
    }
    // Plain names, not structured bindings: the lambdas below capture them.
    for (const auto& connection : cell.connections) {
      const auto& from = connection.first;
      const auto& to = connection.second;
      const auto what = [&] { return "connection " + link_text(from, to, " -> "); };
      unknown.check(from, what);
      unknown.check(to, what);
    }
    for (const auto& route : cell.routes) {
      const auto& route_name = route.first;
      for (const auto& link : route.second.links) {
        const auto& from = link.first;
        const auto& to = link.second;
        const auto what = [&] { return "route '" + route_name + "' link " + link_text(from, to, " -> "); };
        unknown.check(from, what);
        unknown.check(to, what);
      }
    }
    for (const auto& port : cell.ports) {
      const auto& port_name = port.first;
      const auto& target = port.second;
      unknown.check(target, [&] { return "port '" + port_name + "' (" + netlist::to_text(target) + ")"; });
    }
  }
  if (told > kMaxToldUnknownInstances)
    warnings.push_back("and " + std::to_string(told - kMaxToldUnknownInstances) +
                       " more schematic references to instances their cells do not have");
  return warnings;
}

}  // namespace plover::lvs
