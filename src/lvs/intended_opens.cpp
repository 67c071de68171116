// Open ports the schematic means to leave open: under the framework's rules
// an instance port that neither side connects is a port the design does not
// use (a pad's spare side, a coupler's unused output), not a fault.

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "lvs/result_rules.hpp"
#include "lvs/port_view.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::lvs {

void separate_intended_opens(LvsResult& result, const netlist::ExtractedNetlist& schematic) {
  std::vector<OpenError>& open_errors = result.open_errors;
  if (open_errors.empty()) return;
  // The flattened nets hold the connections and route links too.
  std::unordered_set<PortView, PortViewHash> connected;
  connected.reserve(2 * schematic.nets.size() + schematic.ports.size());
  for (const netlist::Net& net : schematic.nets) {
    connected.insert(PortView(net.p1));
    connected.insert(PortView(net.p2));
  }
  for (const auto& [name, target] : schematic.ports) connected.insert(PortView(target));
  const auto left_open = [&](const InstancePort& port) {
    return schematic.instances.contains(port.instance) && !connected.contains(PortView(port));
  };
  const auto intended = [&](const OpenError& error) {
    return !error.instance_ports.empty() && std::all_of(error.instance_ports.begin(), error.instance_ports.end(), left_open);
  };
  const auto first_intended = std::stable_partition(open_errors.begin(), open_errors.end(),
                                                    [&](const OpenError& error) { return !intended(error); });
  result.intended_opens.insert(result.intended_opens.end(), std::make_move_iterator(first_intended),
                        std::make_move_iterator(open_errors.end()));
  open_errors.erase(first_intended, open_errors.end());
  recompute_ok(result);
}

}  // namespace plover::lvs
