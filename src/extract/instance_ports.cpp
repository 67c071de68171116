/*
 * Counts ports per instance in two steps: from the component's table row where there is one,
 * otherwise from the distinct port names gathered over nets and external ports.
 */
#include "extract/instance_ports.hpp"

#include <unordered_set>

namespace plover::extract {

InstancePortCounts count_instance_ports(const netlist::ExtractedNetlist& netlist,
                                        const gds::ComponentPortTable& component_ports) {
  InstancePortCounts counts;
  for (const auto& [instance, component] : netlist.instances) {
    const auto row = component_ports.find(std::string(component));
    if (row != component_ports.end()) counts.insert_or_assign(std::string(instance), row->second.size());
  }

  tsl::ordered_map<std::string, std::unordered_set<std::string>> seen;
  const auto note = [&](const netlist::InstancePort& end) {
    // Nothing is added to `counts` until all ends are noted, so this test means the instance had a
    // table row, even one with zero ports.
    if (counts.contains(end.instance)) return;
    seen[end.instance].insert(end.port);
  };
  for (const netlist::Net& net : netlist.nets) {
    note(net.p1);
    note(net.p2);
  }
  for (const auto& [name, end] : netlist.ports) note(end);
  for (const auto& [instance, ports] : seen) counts.emplace(instance, ports.size());
  return counts;
}

}  // namespace plover::extract
