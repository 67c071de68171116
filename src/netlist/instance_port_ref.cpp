/*
 * Builds a reference to one port or several of an instance and writes it as text, the number of
 * ports alone deciding between the plain and the braced form.
 */
#include "netlist/instance_port_ref.hpp"

#include <stdexcept>

namespace plover::netlist {

InstancePortRef InstancePortRef::from_group(std::string instance, std::vector<std::string> ports) {
  if (ports.empty()) throw std::logic_error("ports must not be empty");
  if (ports.size() == 1) return InstancePortRef{InstancePort{std::move(instance), std::move(ports.front())}};
  return InstancePortRef{InstancePorts{std::move(instance), std::move(ports)}};
}

std::string to_text(const InstancePorts& value) {
  std::string text = value.instance + ",{";
  for (std::size_t i = 0; i < value.ports.size(); ++i) {
    if (i) text += ',';
    text += value.ports[i];
  }
  text += '}';
  return text;
}

std::string to_text(const InstancePortRef& value) {
  // Overload resolution on the held type picks the form, so each alternative needs its own
  // to_text.
  return std::visit([](const auto& held) { return to_text(held); }, value.value);
}

}  // namespace plover::netlist
