#include "lvs/connectivity.hpp"

#include <algorithm>

namespace plover::lvs {

ConnectivityGraph::ConnectivityGraph(const netlist::ExtractedNetlist& layout,
                                     const netlist::ExtractedNetlist& schematic,
                                     const gds::ComponentPortTable& component_ports) {
  instances_.reserve(layout.instances.size());
  schematic_.reserve(layout.instances.size());
  connected_.reserve(layout.instances.size());
  for (const auto& [name, component] : layout.instances) instance_id(name);

  net_ends_.reserve(layout.nets.size());
  ports_.reserve(2 * layout.nets.size() + layout.ports.size());
  adjacent_.reserve(2 * layout.nets.size() + layout.ports.size());
  for (const netlist::Net& net : layout.nets) {
    const std::uint32_t a = add_port(net.p1);
    const std::uint32_t b = add_port(net.p2);
    adjacent_[a] = b;
    adjacent_[b] = a;
    net_ends_.emplace_back(a, b);
  }
  for (const auto& [name, target] : layout.ports) add_port(target);

  for (const auto& [name, component] : schematic.instances) {
    const std::uint32_t found = instances_.find(name);
    if (found != kNoPort) schematic_[found] = 1;
  }

  // The counts of count_instance_ports, from the numbered tables: a
  // component's row in the port table, else the distinct ports an instance
  // shows in nets and as external-port targets (its numbered ports), else
  // none (0 here, which is not 2 either).
  std::vector<std::uint64_t> counts(instances_.size(), 0);
  for (std::uint32_t port = 0; port < ports_.size(); ++port) ++counts[port_instance(port)];
  std::unordered_map<std::string_view, std::uint64_t> row_sizes;
  for (const auto& [component, ports] : component_ports) row_sizes.emplace(component, ports.size());
  std::uint32_t instance = 0;
  for (const auto& [name, component] : layout.instances) {
    // Instances were numbered first, in this order.
    if (auto row = row_sizes.find(component); row != row_sizes.end()) counts[instance] = row->second;
    ++instance;
  }
  traversable_.resize(instances_.size());
  for (std::size_t k = 0; k < counts.size(); ++k) traversable_[k] = counts[k] == 2 && !schematic_[k];
  counts = {};

  sibling_.assign(ports_.size(), kNoPort);
  for (std::uint32_t port = 0; port < ports_.size(); ++port) {
    const std::uint32_t owner = port_instance(port);
    if (!traversable_[owner]) continue;
    const auto [first, second] = connected_[owner];
    const std::uint32_t other = first != port_name(port) ? first : second;
    // Every name in `connected_` was numbered with its port.
    if (other != kNoPort) sibling_[port] = ports_.find(key(owner, other));
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(connected_);
  port_marks_.assign(ports_.size(), 0);
  instance_marks_.assign(instances_.size(), 0);
}

std::uint32_t ConnectivityGraph::instance_id(std::string_view name) {
  auto [id, inserted] = instances_.intern(name);
  if (inserted) {
    schematic_.push_back(0);
    connected_.emplace_back(kNoPort, kNoPort);
  }
  return id;
}

std::uint32_t ConnectivityGraph::add_port(const netlist::InstancePort& port) {
  const std::uint32_t instance = instance_id(port.instance);
  const std::uint32_t name = port_names_.intern(port.port).first;
  auto [id, inserted] = ports_.intern(key(instance, name));
  if (inserted) {
    adjacent_.push_back(kNoPort);
    auto& [first, second] = connected_[instance];
    if (first == kNoPort) {
      first = name;
    } else if (second == kNoPort && first != name) {
      second = name;
    }
  }
  return id;
}

std::uint32_t ConnectivityGraph::port_id(PortView port) const {
  const std::uint32_t instance = instances_.find(port.instance);
  if (instance == kNoPort) return kNoPort;
  const std::uint32_t name = port_names_.find(port.port);
  if (name == kNoPort) return kNoPort;
  return ports_.find(key(instance, name));
}

std::uint32_t ConnectivityGraph::instance_id_of(std::string_view name) const { return instances_.find(name); }

bool ConnectivityGraph::is_traversable(std::uint32_t instance) const { return traversable_[instance] != 0; }

bool ConnectivityGraph::is_traversable(std::string_view instance) const {
  const std::uint32_t found = instances_.find(instance);
  return found != kNoPort && is_traversable(found);
}

std::uint32_t ConnectivityGraph::trace(std::uint32_t start, std::vector<std::uint32_t>& through) const {
  through.clear();
  if (start == kNoPort || adjacent_[start] == kNoPort) return kNoPort;
  if (++stamp_ == 0) {  // the marks wrapped around: start them afresh
    std::fill(port_marks_.begin(), port_marks_.end(), 0);
    std::fill(instance_marks_.begin(), instance_marks_.end(), 0);
    stamp_ = 1;
  }
  port_marks_[start] = stamp_;
  std::uint32_t current = adjacent_[start];
  while (true) {
    const std::uint32_t instance = port_instance(current);
    if (!is_traversable(instance)) break;
    if (port_marks_[current] == stamp_) break;  // a loop
    port_marks_[current] = stamp_;
    if (instance_marks_[instance] != stamp_) {
      instance_marks_[instance] = stamp_;
      through.push_back(instance);
    }
    const std::uint32_t other_port = sibling_[current];
    if (other_port == kNoPort) return kNoPort;
    if (adjacent_[other_port] == kNoPort) break;
    current = adjacent_[other_port];
  }
  return current;
}

std::optional<std::pair<netlist::InstancePort, std::vector<std::string>>> ConnectivityGraph::trace_path(
    std::string_view instance, std::string_view port) const {
  std::vector<std::uint32_t> through;
  const std::uint32_t end = trace(port_id({instance, port}), through);
  if (end == kNoPort) return std::nullopt;
  const PortView reached = this->port(end);
  std::vector<std::string> names;
  names.reserve(through.size());
  for (const std::uint32_t piece : through) names.emplace_back(instance_name(piece));
  return std::pair{netlist::InstancePort{std::string(reached.instance), std::string(reached.port)}, std::move(names)};
}

}  // namespace plover::lvs
