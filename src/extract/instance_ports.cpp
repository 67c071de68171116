/*
 * Fills the counts from the component table first, since the later pass over nets and external
 * ports treats an instance already counted as settled.
 */
#include "extract/instance_ports.hpp"

#include <unordered_set>

namespace plover::extract {

InstancePortCounts count_instance_ports(const netlist::ExtractedNetlist& netlist,
                                        const gds::ComponentPortTable& component_ports, const NetEnds* ends) {
  InstancePortCounts counts;
  for (const auto& [instance, component] : netlist.instances) {
    const auto row = component_ports.find(std::string(component));
    if (row != component_ports.end()) counts.insert_or_assign(std::string(instance), row->second.size());
  }

  tsl::ordered_map<std::string, std::unordered_set<std::string>> seen;
  const auto note = [&](std::string_view instance, std::string_view port) {
    std::string name(instance);
    // A row with zero ports settles the instance too.
    if (counts.contains(name)) return;
    // The set drops repeats: o1, o2 and o1 again count as 2.
    seen[name].emplace(port);
  };
  for_each_net(netlist, ends, [&](EndName p1, EndName p2) {
    note(p1.instance, p1.port);
    note(p2.instance, p2.port);
  });
  for (const auto& [name, end] : netlist.ports) note(end.instance, end.port);
  // No name here is in counts yet, so each emplace appends, keeping first-seen order.
  for (const auto& [instance, ports] : seen) counts.emplace(instance, ports.size());
  return counts;
}

}  // namespace plover::extract
