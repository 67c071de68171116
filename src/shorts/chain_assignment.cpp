#include "shorts/chain_assignment.hpp"

#include <string_view>
#include <unordered_set>

#include "extract/instance_ports.hpp"

namespace plover::shorts {

namespace {

using netlist::InstancePort;

// One net end seen from an instance: its own port and the far end.
struct Link {
  std::string_view port;
  std::string_view neighbour;
  std::string_view neighbour_port;
};

struct InstanceFacts {
  std::size_t count = 0;
  bool counted = false;
  std::vector<Link> links;                  // net order
  std::vector<std::string_view> connected;  // distinct ports in nets, first-seen order
  bool taken = false;                       // member of a walked route
};

}  // namespace

ChainAssignment build_chain_assignment(const netlist::ExtractedNetlist& netlist,
                                       const gds::ComponentPortTable& component_ports, const extract::NetEnds* ends) {
  const extract::InstancePortCounts counts = extract::count_instance_ports(netlist, component_ports, ends);

  // Instances in first-appearance order, with what the walks need to know.
  std::unordered_map<std::string_view, InstanceFacts> facts;
  std::vector<std::string_view> order;
  const auto facts_of = [&](std::string_view name) -> InstanceFacts& {
    auto [it, inserted] = facts.try_emplace(name);
    if (inserted) {
      order.push_back(name);
      if (const auto count = counts.find(std::string(name)); count != counts.end()) {
        it->second.count = count->second;
        it->second.counted = true;
      }
    }
    return it->second;
  };
  for (const auto& [name, component] : netlist.instances) facts_of(name);
  const auto note_connected = [](InstanceFacts& entry, std::string_view port) {
    for (std::string_view seen : entry.connected)
      if (seen == port) return;
    entry.connected.push_back(port);
  };
  extract::for_each_net(netlist, ends, [&](extract::EndName p1, extract::EndName p2) {
    InstanceFacts& a = facts_of(p1.instance);
    a.links.push_back({p1.port, p2.instance, p2.port});
    note_connected(a, p1.port);
    InstanceFacts& b = facts_of(p2.instance);
    b.links.push_back({p2.port, p1.instance, p1.port});
    note_connected(b, p2.port);
  });
  for (const auto& [name, end] : netlist.ports) facts_of(end.instance);

  const auto is_two_port = [](const InstanceFacts& entry) { return entry.counted && entry.count == 2; };
  const auto is_terminal = [](const InstanceFacts& entry) { return entry.counted && entry.count != 2; };

  ChainAssignment chains;
  std::vector<std::string_view> terminals;
  for (std::string_view name : order) {
    const InstanceFacts& entry = facts.at(name);
    if (!is_terminal(entry)) continue;
    terminals.push_back(name);
    std::vector<InstancePort> ports;
    const auto listed = netlist.instances.find(name);
    const auto row = listed == netlist.instances.end() ? component_ports.end() : component_ports.find(std::string(listed->second));
    if (row != component_ports.end()) {
      for (const std::string& port : row->second) ports.push_back({std::string(name), port});
    } else {
      for (std::string_view port : entry.connected) ports.push_back({std::string(name), std::string(port)});
    }
    chains.chain_of[std::string(name)] = chains.add(std::string(name), std::move(ports));
  }

  for (std::string_view terminal : terminals) {
    const std::vector<Link>& links = facts.at(terminal).links;
    for (const Link& start : links) {
      InstanceFacts& first = facts.at(start.neighbour);
      if (!is_two_port(first) || first.taken) continue;
      std::vector<std::string_view> members{start.neighbour};
      first.taken = true;
      std::string_view current = start.neighbour;
      std::string_view entered = start.neighbour_port;
      std::string_view end_instance = current;
      std::string_view end_port = entered;
      while (true) {
        const Link* onward = nullptr;
        for (const Link& link : facts.at(current).links)
          if (link.port != entered) {
            onward = &link;
            break;
          }
        if (!onward) {
          end_instance = current;
          end_port = entered;
          break;
        }
        InstanceFacts& next = facts.at(onward->neighbour);
        if (is_two_port(next) && !next.taken) {
          next.taken = true;
          members.push_back(onward->neighbour);
          current = onward->neighbour;
          entered = onward->neighbour_port;
          continue;
        }
        end_instance = onward->neighbour;
        end_port = onward->neighbour_port;
        break;
      }
      const bool open_end = is_two_port(facts.at(end_instance));
      std::string name;
      name.append(terminal).append(",").append(start.port).append(" -> ");
      std::vector<InstancePort> ports{{std::string(terminal), std::string(start.port)}};
      if (open_end) {
        name.append("...");
      } else {
        name.append(end_instance).append(",").append(end_port);
        ports.push_back({std::string(end_instance), std::string(end_port)});
      }
      const ChainIndex index = chains.add(std::move(name), std::move(ports));
      for (std::string_view member : members) chains.chain_of[std::string(member)] = index;
    }
  }

  for (std::string_view name : order) {
    const InstanceFacts& entry = facts.at(name);
    if (!is_two_port(entry) || chains.chain_of.contains(std::string(name))) continue;
    std::vector<InstancePort> ports;
    for (std::string_view port : entry.connected) ports.push_back({std::string(name), std::string(port)});
    chains.chain_of[std::string(name)] = chains.add(std::string(name), std::move(ports));
  }

  for (const auto& [name, component] : netlist.instances) {
    std::string key(name);
    if (chains.chain_of.contains(key)) continue;
    chains.chain_of[key] = chains.add(key, {});
  }
  return chains;
}

}  // namespace plover::shorts
