#pragma once
// Where every placed port lies, by instance and port name: a flat table of
// entries with an open-addressing index over it. A layout of a million
// instances places millions of ports, and a node-based hash map with owned
// name texts per port took several times the memory of the positions
// themselves; here an entry is two views and the geometry, and the index
// four bytes a slot.
//
// The names are views: whoever inserts keeps the texts alive for the map's
// life (the extraction keeps them in the layout and its own name arena).
// Iteration order is insertion order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/flat_map.hpp"
#include "netlist/instance_port.hpp"

namespace plover::extract {

// Micrometre position and width of one placed port.
struct PortGeometry {
  std::optional<double> width;
  double x = 0.0;
  double y = 0.0;

  bool operator==(const PortGeometry&) const = default;
};

// One port of one instance, by borrowed texts.
struct PortKey {
  std::string_view instance;
  std::string_view port;

  PortKey() = default;
  PortKey(std::string_view instance_name, std::string_view port_name) : instance(instance_name), port(port_name) {}
  // Borrows the texts of `value` (for lookups).
  PortKey(const netlist::InstancePort& value) : instance(value.instance), port(value.port) {}  // NOLINT

  bool operator==(const PortKey&) const = default;
};

struct PortKeyHash {
  std::size_t operator()(const PortKey& key) const noexcept;
};

class PortGeometryMap : public FlatMap<PortKey, PortGeometry, PortKeyHash> {
 public:
  using FlatMap::FlatMap;

  // Renames instances: `rename` returns the new name of an instance (a view
  // that must outlive the map) or none to keep it. Entries keep their order;
  // a renamed entry whose new key is already taken (by a kept or an earlier
  // renamed entry) is dropped.
  template <class Rename>
  void rename_instances(Rename&& rename) {
    rekey([&](const PortKey& key) -> std::optional<PortKey> {
      if (std::optional<std::string_view> name = rename(key.instance)) return PortKey{*name, key.port};
      return std::nullopt;
    });
  }
};

}  // namespace plover::extract
