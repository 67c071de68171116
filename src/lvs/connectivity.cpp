#include "lvs/connectivity.hpp"

#include <algorithm>

#include "extract/instance_ports.hpp"

namespace plover::lvs {

ConnectivityGraph::ConnectivityGraph(const netlist::ExtractedNetlist& layout,
                                     const netlist::ExtractedNetlist& schematic,
                                     const gds::ComponentPortTable& component_ports) {
  instance_ids_.reserve(layout.instances.size());
  instance_names_.reserve(layout.instances.size());
  for (const auto& [name, component] : layout.instances) instance_id(name);

  net_ends_.reserve(layout.nets.size());
  port_ids_.reserve(2 * layout.nets.size());
  for (const netlist::Net& net : layout.nets) {
    const std::uint32_t a = add_port(net.p1);
    const std::uint32_t b = add_port(net.p2);
    adjacent_[a] = b;
    adjacent_[b] = a;
    net_ends_.emplace_back(a, b);
  }
  for (const auto& [name, target] : layout.ports) add_port(target);

  for (const auto& [name, count] : extract::count_instance_ports(layout, component_ports)) {
    auto found = instance_ids_.find(name);
    if (found != instance_ids_.end()) port_counts_[found->second] = count;
  }
  for (const auto& [name, component] : schematic.instances) {
    auto found = instance_ids_.find(name);
    if (found != instance_ids_.end()) schematic_[found->second] = 1;
  }
  port_marks_.assign(port_instance_.size(), 0);
  instance_marks_.assign(instance_names_.size(), 0);
}

std::uint32_t ConnectivityGraph::instance_id(std::string_view name) {
  auto [found, inserted] = instance_ids_.try_emplace(name, static_cast<std::uint32_t>(instance_names_.size()));
  if (inserted) {
    instance_names_.push_back(name);
    port_counts_.push_back(kNoCount);
    schematic_.push_back(0);
    connected_.emplace_back(kNoPort, kNoPort);
  }
  return found->second;
}

std::uint32_t ConnectivityGraph::port_name_id(std::string_view name) {
  auto [found, inserted] = port_name_ids_.try_emplace(name, static_cast<std::uint32_t>(port_names_.size()));
  if (inserted) port_names_.push_back(name);
  return found->second;
}

std::uint32_t ConnectivityGraph::add_port(const netlist::InstancePort& port) {
  const std::uint32_t instance = instance_id(port.instance);
  const std::uint32_t name = port_name_id(port.port);
  auto [found, inserted] = port_ids_.try_emplace(key(instance, name), static_cast<std::uint32_t>(port_instance_.size()));
  if (inserted) {
    port_instance_.push_back(instance);
    port_name_.push_back(name);
    adjacent_.push_back(kNoPort);
    auto& [first, second] = connected_[instance];
    if (first == kNoPort) {
      first = name;
    } else if (second == kNoPort && first != name) {
      second = name;
    }
  }
  return found->second;
}

std::uint32_t ConnectivityGraph::port_id(PortView port) const {
  auto instance = instance_ids_.find(port.instance);
  if (instance == instance_ids_.end()) return kNoPort;
  auto name = port_name_ids_.find(port.port);
  if (name == port_name_ids_.end()) return kNoPort;
  auto found = port_ids_.find(key(instance->second, name->second));
  return found == port_ids_.end() ? kNoPort : found->second;
}

std::uint32_t ConnectivityGraph::instance_id_of(std::string_view name) const {
  auto found = instance_ids_.find(name);
  return found == instance_ids_.end() ? kNoPort : found->second;
}

bool ConnectivityGraph::is_traversable(std::uint32_t instance) const {
  return port_counts_[instance] == 2 && !schematic_[instance];
}

bool ConnectivityGraph::is_traversable(std::string_view instance) const {
  auto found = instance_ids_.find(instance);
  return found != instance_ids_.end() && is_traversable(found->second);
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
    const std::uint32_t instance = port_instance_[current];
    if (!is_traversable(instance)) break;
    if (port_marks_[current] == stamp_) break;  // a loop
    port_marks_[current] = stamp_;
    if (instance_marks_[instance] != stamp_) {
      instance_marks_[instance] = stamp_;
      through.push_back(instance);
    }
    const auto [first, second] = connected_[instance];
    const std::uint32_t other = first != port_name_[current] ? first : second;
    if (other == kNoPort) return kNoPort;
    auto other_port = port_ids_.find(key(instance, other));
    if (other_port == port_ids_.end() || adjacent_[other_port->second] == kNoPort) break;
    current = adjacent_[other_port->second];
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
  for (const std::uint32_t piece : through) names.emplace_back(instance_names_[piece]);
  return std::pair{netlist::InstancePort{std::string(reached.instance), std::string(reached.port)}, std::move(names)};
}

}  // namespace plover::lvs
