/*
 * Numbers the ports of the nets in order of first sight, merges both ends of each net, then keeps
 * only the final roots for queries to compare.
 */
#include "lvs/schematic_net_pairs.hpp"

#include "common/union_find.hpp"

namespace plover::lvs {

SchematicNetPairs::SchematicNetPairs(const std::vector<netlist::Net>& nets) {
  ids_.reserve(2 * nets.size());
  UnionFind sets;
  const auto id = [&](const netlist::InstancePort& port) {
    auto [found, inserted] = ids_.intern(PortView(port));
    // Keeps set elements in step with port numbers, which later index roots_.
    if (inserted) sets.add();
    return found;
  };
  for (const netlist::Net& net : nets) {
    const std::uint32_t a = id(net.p1);
    const std::uint32_t b = id(net.p2);
    sets.unite(a, b);
  }
  roots_.resize(sets.size());
  for (std::size_t k = 0; k < roots_.size(); ++k) roots_[k] = static_cast<std::uint32_t>(sets.find(k));
}

bool SchematicNetPairs::contains(PortView p, PortView q) const {
  // Without this, a known port would match its own root.
  if (p == q) return false;
  const std::uint32_t a = ids_.find(p);
  if (a == ids_.kNone) return false;
  const std::uint32_t b = ids_.find(q);
  return b != ids_.kNone && roots_[a] == roots_[b];
}

SchematicNetPairs build_schematic_net_pairs(const std::vector<netlist::Net>& nets) { return SchematicNetPairs(nets); }

}  // namespace plover::lvs
