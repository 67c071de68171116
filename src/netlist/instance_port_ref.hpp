#pragma once
// Names for one port or a group of ports of one instance, as LVS error
// merging reports them: s1,o1 or mmi1,{o2,o3}.

#include <string>
#include <variant>
#include <vector>

#include "netlist/instance_port.hpp"

namespace plover::netlist {

struct InstancePorts {
  std::string instance;
  std::vector<std::string> ports;

  bool operator==(const InstancePorts&) const = default;
};

struct InstancePortRef {
  std::variant<InstancePort, InstancePorts> value;  // Single or Multiple

  // One port gives Single, two or more Multiple (ports kept in order). An empty
  // list is a caller's mistake and throws std::logic_error("ports must not be empty").
  static InstancePortRef from_group(std::string instance, std::vector<std::string> ports);

  bool operator==(const InstancePortRef&) const = default;
};

// instance,{p1,p2}
std::string to_text(const InstancePorts& value);
std::string to_text(const InstancePortRef& value);

}  // namespace plover::netlist
