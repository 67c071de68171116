/*
 * Hashes a key's two texts separately and mixes them asymmetrically, so swapped instance and port
 * texts rarely collide.
 */
#include "extract/port_geometry_map.hpp"

#include <functional>

namespace plover::extract {

std::size_t PortKeyHash::operator()(const PortKey& key) const noexcept {
  const std::size_t a = std::hash<std::string_view>{}(key.instance());
  const std::size_t b = std::hash<std::string_view>{}(key.port());
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

}  // namespace plover::extract
