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

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/flat_map.hpp"
#include "netlist/instance_port.hpp"

namespace plover::extract {

// A port's width or none, in the room of one double: widths come from
// whole database units, so NaN is free to stand for none. Reads like a
// std::optional<double>.
class PortWidth {
 public:
  PortWidth() = default;
  PortWidth(std::nullopt_t) {}                                         // NOLINT
  PortWidth(double width) : value_(width) {}                           // NOLINT
  PortWidth(std::optional<double> width) : value_(width.value_or(kNone)) {}  // NOLINT

  bool has_value() const { return !std::isnan(value_); }
  explicit operator bool() const { return has_value(); }
  double operator*() const { return value_; }

  bool operator==(const PortWidth& other) const {
    return has_value() == other.has_value() && (!has_value() || value_ == other.value_);
  }

 private:
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  double value_ = kNone;
};

// Micrometre position and width of one placed port.
struct PortGeometry {
  PortWidth width;
  double x = 0.0;
  double y = 0.0;

  bool operator==(const PortGeometry&) const = default;
};

// One port of one instance, by borrowed texts: two pointers and two 32-bit
// lengths (no name comes near 4 GiB), a third less than two views, on a
// table with an entry per placed port.
class PortKey {
 public:
  PortKey() = default;
  PortKey(std::string_view instance_name, std::string_view port_name)
      : instance_(instance_name.data()),
        port_(port_name.data()),
        instance_size_(static_cast<std::uint32_t>(instance_name.size())),
        port_size_(static_cast<std::uint32_t>(port_name.size())) {}
  // Borrows the texts of `value` (for lookups).
  PortKey(const netlist::InstancePort& value) : PortKey(value.instance, value.port) {}  // NOLINT

  std::string_view instance() const { return {instance_, instance_size_}; }
  std::string_view port() const { return {port_, port_size_}; }

  bool operator==(const PortKey& other) const { return instance() == other.instance() && port() == other.port(); }

 private:
  const char* instance_ = nullptr;
  const char* port_ = nullptr;
  std::uint32_t instance_size_ = 0;
  std::uint32_t port_size_ = 0;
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
      if (std::optional<std::string_view> name = rename(key.instance())) return PortKey{*name, key.port()};
      return std::nullopt;
    });
  }
};

}  // namespace plover::extract
