/*
 * Reads and writes the "instance,port" text and hashes the pair for unordered containers. Writing
 * uses no space after the comma, so "mmi1, o2" comes back as "mmi1,o2".
 */
#include "netlist/instance_port.hpp"

#include "netlist/unicode_space.hpp"

namespace plover::netlist {


std::size_t InstancePortHash::operator()(const InstancePort& value) const noexcept {
  const std::size_t a = std::hash<std::string>{}(value.instance);
  const std::size_t b = std::hash<std::string>{}(value.port);
  // The shifts of a make the order count: a plain XOR would hash (x, y) and (y, x) alike.
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

Result<InstancePort> parse_instance_port(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos)
    return PloverError{ParseError{"Invalid InstancePort format: '" + std::string(text) + "' (expected 'instance,port')"}};
  // Either part may be empty: "," gives two empty names and no error.
  return InstancePort{std::string(trim_unicode_space(text.substr(0, comma))),
                      std::string(trim_unicode_space(text.substr(comma + 1)))};
}

std::string to_text(const InstancePort& value) {
  std::string text;
  text.reserve(value.instance.size() + value.port.size() + 1);
  text += value.instance;
  text += ',';
  text += value.port;
  return text;
}

}  // namespace plover::netlist
