/*
 * Sorts a netlist's instances into chains: it numbers them, gathers each one's net ends and port
 * count, then hands out chain indices in passes. Instances writes its numbers straight into the
 * result's chain_of map, so that map holds instance numbers until the last step swaps them for
 * chain indices. The passes share a chain vector and a taken flag, both indexed by instance
 * number; the flag keeps a two-port piece from joining two routes. The order of the passes fixes
 * the indices, so swapping them renumbers the chains.
 */
#include "shorts/chain_assignment.hpp"

#include <limits>
#include <span>
#include <string_view>
#include <unordered_map>

namespace plover::shorts {

namespace {

using netlist::InstancePort;

// Marks an instance that no pass has placed yet; the later passes test for it so that none gets a
// second chain.
constexpr std::uint32_t kNoChain = std::numeric_limits<std::uint32_t>::max();

// One net end seen from an instance: its own port and the far end.
struct Link {
  // A net between A's o1 and B's o2 gives A the link {o1, B, o2} and B the link {o2, A, o1}.
  std::string_view port;
  std::uint32_t neighbour = 0;
  std::string_view neighbour_port;
};

// The netlist's instances numbered in first-appearance order (its
// `instances`, then the ends of its nets, then the targets of its external
// ports), each with its port-table row, its net ends (net order) and its
// port count. `chain_of` holds the numbers while the chains are made.
class Instances {
 public:
  Instances(const netlist::ExtractedNetlist& netlist, const gds::ComponentPortTable& component_ports,
            const extract::NetEnds* numbered, absl::flat_hash_map<std::string_view, std::uint32_t>& ids)
      : ids_(ids) {
    ids_.reserve(netlist.instances.size() + netlist.ports.size() + 16);
    absl::flat_hash_map<std::string_view, const std::vector<std::string>*> rows;
    for (const auto& [name, component] : netlist.instances) {
      // The port table is searched once per distinct component; a component without a row is
      // remembered too, as null.
      auto [row, inserted] = rows.try_emplace(component, nullptr);
      if (inserted)
        if (const auto found = component_ports.find(std::string(component)); found != component_ports.end())
          row->second = &found->second;
      number(name);
      // The last row belongs to this instance only because the names in `instances` are distinct,
      // so number() has just appended one.
      row_.back() = row->second;
    }
    // An instance of `instances` is numbered by its place there, which
    // numbered ends give directly.
    const std::size_t net_count = extract::net_count(netlist, numbered);
    std::vector<std::uint32_t> ends;
    std::vector<std::string_view> end_ports;
    ends.reserve(2 * net_count);
    end_ports.reserve(2 * net_count);
    if (numbered) {
      // Both branches leave the two ends of net n at positions 2n and 2n + 1, which the link
      // filling below relies on. These numbers are used unchecked as indices, so they must lie
      // within the numbering.
      for (std::size_t end = 0; end < 2 * net_count; ++end) {
        ends.push_back(numbered->instances[end]);
        end_ports.push_back(numbered->port_names[numbered->ports[end]]);
      }
    } else {
      for (const netlist::Net& net : netlist.nets) {
        ends.push_back(number(net.p1.instance));
        end_ports.push_back(net.p1.port);
        ends.push_back(number(net.p2.instance));
        end_ports.push_back(net.p2.port);
      }
    }
    std::vector<std::pair<std::uint32_t, std::string_view>> targets;
    // An external port may name an instance not met before, so the targets are numbered before any
    // array is sized from names_.
    for (const auto& [name, end] : netlist.ports) targets.emplace_back(number(end.instance), end.port);

    // Net ends by instance, in net order.
    link_begin_.assign(names_.size() + 1, 0);
    // Counts go one slot up so that the running sum turns them into start positions: for three
    // instances and the ends 0, 1, 1, 2 the counts 0, 1, 2, 1 become 0, 1, 3, 4, and instance 1
    // owns links 1 and 2.
    for (std::uint32_t end : ends) ++link_begin_[end + 1];
    for (std::size_t i = 0; i < names_.size(); ++i) link_begin_[i + 1] += link_begin_[i];
    links_.resize(ends.size());
    std::vector<std::uint32_t> next(link_begin_.begin(), link_begin_.end() - 1);
    for (std::size_t n = 0; n < net_count; ++n) {
      const std::uint32_t a = ends[2 * n];
      const std::uint32_t b = ends[2 * n + 1];
      // The cursor moves on between the two writes, so a net with both ends on one instance leaves
      // two links there.
      links_[next[a]++] = {end_ports[2 * n], b, end_ports[2 * n + 1]};
      links_[next[b]++] = {end_ports[2 * n + 1], a, end_ports[2 * n]};
    }

    // Without a row, an instance counts the distinct ports it shows in nets
    // and as external-port targets.
    count_.assign(names_.size(), 0);
    std::unordered_map<std::uint32_t, std::vector<std::string_view>> target_ports;
    for (const auto& [id, port] : targets)
      if (!row_[id]) target_ports[id].push_back(port);
    for (std::uint32_t id = 0; id < names_.size(); ++id) {
      // A row decides alone, whatever the nets show: a component with three listed ports and one
      // connected port still counts three.
      if (row_[id]) {
        count_[id] = static_cast<std::uint32_t>(row_[id]->size());
        continue;
      }
      std::vector<std::string_view> seen = connected(id);
      if (const auto extra = target_ports.find(id); extra != target_ports.end())
        for (std::string_view port : extra->second) add_distinct(seen, port);
      count_[id] = static_cast<std::uint32_t>(seen.size());
    }
  }

  std::size_t size() const { return names_.size(); }
  std::string_view name(std::uint32_t id) const { return names_[id]; }
  const std::vector<std::string>* row(std::uint32_t id) const { return row_[id]; }
  std::span<const Link> links(std::uint32_t id) const {
    return {links_.data() + link_begin_[id], link_begin_[id + 1] - link_begin_[id]};
  }
  // Counted: a row, or some port in nets or external ports.
  bool two_port(std::uint32_t id) const { return counted(id) && count_[id] == 2; }
  // An empty row counts as well, so an instance whose component lists no ports is a terminal.
  bool terminal(std::uint32_t id) const { return counted(id) && count_[id] != 2; }

  // The distinct ports of its net ends, in first-seen order.
  std::vector<std::string_view> connected(std::uint32_t id) const {
    std::vector<std::string_view> ports;
    for (const Link& link : links(id)) add_distinct(ports, link.port);
    return ports;
  }

 private:
  static void add_distinct(std::vector<std::string_view>& ports, std::string_view port) {
    for (std::string_view seen : ports)
      if (seen == port) return;
    ports.push_back(port);
  }
  bool counted(std::uint32_t id) const { return row_[id] || count_[id] > 0; }

  std::uint32_t number(std::string_view name) {
    auto [it, inserted] = ids_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (inserted) {
      names_.push_back(name);
      row_.push_back(nullptr);
    }
    return it->second;
  }

  absl::flat_hash_map<std::string_view, std::uint32_t>& ids_;
  std::vector<std::string_view> names_;
  std::vector<const std::vector<std::string>*> row_;
  std::vector<std::uint32_t> link_begin_;
  std::vector<Link> links_;
  std::vector<std::uint32_t> count_;
};

std::vector<InstancePort> ports_of(std::string_view name, const std::vector<std::string_view>& ports) {
  std::vector<InstancePort> out;
  for (std::string_view port : ports) out.push_back({std::string(name), std::string(port)});
  return out;
}

// The route walked from a terminal's net end: its two-port members, and
// where it ends (`open` when at a two-port instance).
struct Route {
  std::vector<std::uint32_t> members;
  std::uint32_t end_instance = 0;
  std::string_view end_port;
  bool open = false;
};

// Follows two-port pieces from the far end of `start`, leaving each by a port other than the one
// it was entered by. The caller must have checked that the first piece is two-port and not taken.
Route walk_route(const Instances& instances, const Link& start, std::vector<char>& taken) {
  Route route;
  route.members.push_back(start.neighbour);
  taken[start.neighbour] = 1;
  std::uint32_t current = start.neighbour;
  std::string_view entered = start.neighbour_port;
  route.end_instance = current;
  route.end_port = entered;
  while (true) {
    const Link* onward = nullptr;
    // Only the first link on another port, in net order, is followed; further nets on that port do
    // not branch the route.
    for (const Link& link : instances.links(current))
      if (link.port != entered) {
        onward = &link;
        break;
      }
    if (!onward) {
      route.end_instance = current;
      route.end_port = entered;
      break;
    }
    const std::uint32_t next = onward->neighbour;
    // Each step takes a piece not taken before, so the walk ends even when the pieces form a loop.
    if (instances.two_port(next) && !taken[next]) {
      taken[next] = 1;
      route.members.push_back(next);
      current = next;
      entered = onward->neighbour_port;
      continue;
    }
    route.end_instance = next;
    route.end_port = onward->neighbour_port;
    break;
  }
  // An instance met through a net has at least a row or one port, so an end that is not two-port
  // is a terminal.
  route.open = instances.two_port(route.end_instance);
  return route;
}

}  // namespace

// With A and B as one-port devices and w between them, numbered 0, 1 and 2, A becomes chain 0, B
// chain 1, and the walk from A makes chain 2, "A,o1 -> B,o2", which w joins.
ChainAssignment build_chain_assignment(const netlist::ExtractedNetlist& netlist,
                                       const gds::ComponentPortTable& component_ports, const extract::NetEnds* ends) {
  ChainAssignment chains;
  const Instances instances(netlist, component_ports, ends, chains.chain_of);
  const auto count = static_cast<std::uint32_t>(instances.size());
  std::vector<std::uint32_t> chain(count, kNoChain);

  std::vector<std::uint32_t> terminals;
  for (std::uint32_t id = 0; id < count; ++id) {
    if (!instances.terminal(id)) continue;
    terminals.push_back(id);
    const std::string_view name = instances.name(id);
    std::vector<InstancePort> ports;
    if (const std::vector<std::string>* row = instances.row(id)) {
      for (const std::string& port : *row) ports.push_back({std::string(name), port});
    } else {
      // Only ports seen in nets are listed here, so an instance known just as an external port's
      // target is a terminal with no end ports.
      ports = ports_of(name, instances.connected(id));
    }
    chain[id] = chains.add(std::string(name), std::move(ports));
  }

  std::vector<char> taken(count, 0);
  for (std::uint32_t terminal : terminals) {
    const std::string_view terminal_name = instances.name(terminal);
    for (const Link& start : instances.links(terminal)) {
      // A net straight to another terminal makes no route. The taken test also stops a finished
      // route from being walked back from its far terminal.
      if (!instances.two_port(start.neighbour) || taken[start.neighbour]) continue;
      const Route route = walk_route(instances, start, taken);
      std::string name;
      name.append(terminal_name).append(",").append(start.port).append(" -> ");
      std::vector<InstancePort> ports{{std::string(terminal_name), std::string(start.port)}};
      if (route.open) {
        name.append("...");
      } else {
        const std::string_view end_name = instances.name(route.end_instance);
        name.append(end_name).append(",").append(route.end_port);
        ports.push_back({std::string(end_name), std::string(route.end_port)});
      }
      const ChainIndex index = chains.add(std::move(name), std::move(ports));
      for (std::uint32_t member : route.members) chain[member] = index;
    }
  }

  // Such pieces include closed loops and runs with no device at either end. Their end ports are
  // the connected ones, not the row's, so an unconnected piece gets none.
  for (std::uint32_t id = 0; id < count; ++id) {
    if (!instances.two_port(id) || chain[id] != kNoChain) continue;
    chain[id] = chains.add(std::string(instances.name(id)), ports_of(instances.name(id), instances.connected(id)));
  }
  // The instances of `instances` without a port count: they come first in
  // the numbering.
  for (std::uint32_t id = 0; id < netlist.instances.size(); ++id)
    if (chain[id] == kNoChain) chain[id] = chains.add(std::string(instances.name(id)), {});

  // From here the map's values are chain indices, so instance numbers can no longer be looked up
  // in it.
  for (auto& entry : chains.chain_of) entry.second = chain[entry.second];
  for (auto it = chains.chain_of.begin(); it != chains.chain_of.end();) {
    // The iterator is advanced before the erase, which would invalidate it.
    if (it->second == kNoChain)
      chains.chain_of.erase(it++);
    else
      ++it;
  }
  return chains;
}

}  // namespace plover::shorts
