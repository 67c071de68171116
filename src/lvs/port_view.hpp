#pragma once
// Borrowed (instance, port) names for the hash tables of the comparison: the
// texts stay in the netlists, so a table of millions of ports copies none.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "netlist/instance_port.hpp"

namespace plover::lvs {

struct PortView {
  std::string_view instance;
  std::string_view port;

  PortView() = default;
  PortView(std::string_view instance_name, std::string_view port_name) : instance(instance_name), port(port_name) {}
  PortView(const netlist::InstancePort& value) : instance(value.instance), port(value.port) {}  // NOLINT

  bool operator==(const PortView&) const = default;
  auto operator<=>(const PortView&) const = default;  // byte-wise by instance, then port

  template <class H>
  friend H AbslHashValue(H state, const PortView& value) {
    return H::combine(std::move(state), value.instance, value.port);
  }
};

inline std::size_t combine_hashes(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

struct PortViewHash {
  std::size_t operator()(const PortView& value) const noexcept {
    return combine_hashes(std::hash<std::string_view>{}(value.instance), std::hash<std::string_view>{}(value.port));
  }
};

}  // namespace plover::lvs
