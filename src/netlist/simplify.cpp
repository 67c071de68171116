/*
 * Shortens a netlist by cutting out pass-through instances and joining what they connected. Port
 * usage is counted first, from nets and external ports; an instance with exactly two used ports
 * that passes the filter is marked removable, and nets and external ports that lead into one are
 * followed through the chain to a kept instance. The Tilewright variant converts to the extracted
 * form, runs the same removal, and maps the surviving element names back to whole instances.
 */
#include "netlist/simplify.hpp"

#include <optional>

namespace plover::netlist {

namespace {

// The mix depends on which end comes first, so a pair must go through unordered_key before it is
// inserted or looked up.
struct EndPairHash {
  std::size_t operator()(const std::pair<InstancePort, InstancePort>& pair) const noexcept {
    InstancePortHash hash;
    const std::size_t a = hash(pair.first);
    return a ^ (hash(pair.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

// Nets are equal as unordered pairs; the key puts the smaller end first.
std::pair<InstancePort, InstancePort> unordered_key(const InstancePort& a, const InstancePort& b) {
  return a <= b ? std::pair{a, b} : std::pair{b, a};
}

}  // namespace

UsedPorts count_ports_from_nets(const ExtractedNetlist& netlist) {
  UsedPorts used;
  for (const auto& net : netlist.nets) {
    used[net.p1.instance].insert(net.p1.port);
    used[net.p2.instance].insert(net.p2.port);
  }
  // An external port counts as a use, so an instance with one net and one exported port has two
  // ports in use.
  for (const auto& [name, port] : netlist.ports) used[port.instance].insert(port.port);
  return used;
}

ExtractedNetlist remove_twoports(const ExtractedNetlist& netlist, const TwoPortFilter& filter) {
  const UsedPorts used = count_ports_from_nets(netlist);
  // Views of the names in the netlist's instance table, which outlives this.
  std::unordered_set<std::string_view> removable;
  for (const auto& [name, component] : netlist.instances) {
    auto found = used.find(name);
    // The count is of ports in use, not ports the component has: a four-port component with two of
    // them connected qualifies. An unconnected instance has no entry and stays.
    if (found != used.end() && found->second.size() == 2 && filter.passes(std::string(component)))
      removable.insert(name);
  }
  auto is_removable = [&](const InstancePort& end) { return removable.count(end.instance) != 0; };

  std::unordered_map<InstancePort, InstancePort, InstancePortHash> partner;
  if (!removable.empty()) {
    for (const auto& net : netlist.nets) {
      // Both directions are recorded so that a chain can be walked from either side. If a port
      // stands in several nets, the last one wins.
      if (is_removable(net.p1)) partner.insert_or_assign(net.p1, net.p2);
      if (is_removable(net.p2)) partner.insert_or_assign(net.p2, net.p1);
    }
  }

  // Follows a chain of removable instances to the first port on a kept one;
  // nothing when the chain ends open or runs in a loop.
  auto follow = [&](InstancePort current) -> std::optional<InstancePort> {
    std::unordered_set<InstancePort, InstancePortHash> visited;
    while (is_removable(current)) {
      // Entering an instance by the same port twice means the chain is a loop, which would
      // otherwise never end.
      if (!visited.insert(current).second) return std::nullopt;
      const auto& ports = used.at(current.instance);
      const std::string* other = nullptr;
      for (const auto& port : ports)
        if (port != current.port) other = &port;
      if (!other) return std::nullopt;
      auto next = partner.find(InstancePort{current.instance, *other});
      if (next == partner.end()) return std::nullopt;
      current = next->second;
    }
    return current;
  };

  ExtractedNetlist result;
  std::unordered_set<std::pair<InstancePort, InstancePort>, EndPairHash> seen;
  for (const auto& net : netlist.nets) {
    const bool removable1 = is_removable(net.p1), removable2 = is_removable(net.p2);
    // For a-s1, s1-s2, s2-b with s1 and s2 removable, the first net follows s1 and s2 to b and
    // gives a-b, the middle one is skipped here, and the last gives b-a, which `seen` rejects as a
    // repeat.
    if (removable1 && removable2) continue;  // inside a chain, reached from its outer ends
    std::optional<InstancePort> end1 = removable1 ? follow(net.p1) : net.p1;
    std::optional<InstancePort> end2 = removable2 ? follow(net.p2) : net.p2;
    if (!end1 || !end2) continue;
    if (!seen.insert(unordered_key(*end1, *end2)).second) continue;
    result.nets.push_back(Net{std::move(*end1), std::move(*end2)});
  }
  for (const auto& [name, port] : netlist.ports) {
    if (!is_removable(port)) {
      result.ports.insert_or_assign(name, port);
    } else if (auto end = follow(port)) {
      result.ports.insert_or_assign(name, std::move(*end));
    }
  }
  result.instances.reserve(netlist.instances.size() - std::min(netlist.instances.size(), removable.size()));
  for (const auto& [name, component] : netlist.instances)
    if (!removable.count(name)) result.instances.insert_or_assign(name, component);
  return result;
}

Netlist simplify_tw_netlist(const Netlist& netlist, const TwoPortFilter& filter) {
  ExtractedNetlist simplified = remove_twoports(to_extracted_netlist(netlist), filter);
  Netlist result;
  std::unordered_set<std::string> kept;
  for (const auto& [name, instance] : netlist.instances) {
    bool stays = false;
    const Array* array = instance.array ? &*instance.array : nullptr;
    // Empty and 1x1 arrays are looked up under the plain instance name, larger ones under their
    // element names.
    if (!array || array->columns == 0 || array->rows == 0 || (array->columns == 1 && array->rows == 1)) {
      stays = simplified.instances.count(name) != 0;
    } else {
      for (std::uint64_t column = 0; column < array->columns && !stays; ++column)
        for (std::uint64_t row = 0; row < array->rows && !stays; ++row)
          stays = simplified.instances.count(array_element_name(name, column, row)) != 0;
    }
    if (!stays) continue;
    kept.insert(name);
    result.instances.insert_or_assign(name, instance);
  }
  for (const auto& [name, placement] : netlist.placements)
    if (kept.count(name)) result.placements.insert_or_assign(name, placement);
  result.nets = std::move(simplified.nets);
  result.ports = std::move(simplified.ports);
  result.extra = netlist.extra;
  return result;
}

RecursiveNetlist simplify_recursive_netlist(const RecursiveNetlist& cells, const TwoPortFilter& filter) {
  RecursiveNetlist result;
  result.reserve(cells.size());
  for (const auto& [name, netlist] : cells) result.insert_or_assign(name, simplify_tw_netlist(netlist, filter));
  return result;
}

}  // namespace plover::netlist
