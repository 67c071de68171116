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

class PortGeometryMap {
 public:
  using value_type = std::pair<PortKey, PortGeometry>;
  using const_iterator = std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  PortGeometryMap() = default;
  PortGeometryMap(std::initializer_list<value_type> entries);

  // Room for `count` entries without regrowing the table or the index.
  void reserve(std::size_t count);

  // A later geometry for the same key overwrites the earlier one (which
  // keeps its place).
  void insert_or_assign(const PortKey& key, const PortGeometry& geometry);
  PortGeometry& operator[](const PortKey& key);

  const_iterator find(const PortKey& key) const;
  bool contains(const PortKey& key) const { return find(key) != end(); }
  // The geometry of a key that must be present (std::out_of_range otherwise,
  // like the standard maps; for tests and callers that just inserted it).
  const PortGeometry& at(const PortKey& key) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Renames instances: `rename` returns the new name of an instance (a view
  // that must outlive the map) or none to keep it. Entries keep their order;
  // a renamed entry whose new key is already taken (by a kept or an earlier
  // renamed entry) is dropped.
  template <class Rename>
  void rename_instances(Rename&& rename) {
    std::vector<value_type> kept;
    std::vector<value_type> renamed;
    for (value_type& entry : entries_) {
      if (std::optional<std::string_view> name = rename(entry.first.instance)) {
        entry.first.instance = *name;
        renamed.push_back(entry);
      } else {
        kept.push_back(entry);
      }
    }
    if (renamed.empty()) return;
    entries_ = std::move(kept);
    rebuild_index();
    for (const value_type& entry : renamed) {
      if (!contains(entry.first)) append(entry.first, entry.second);
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0;  // slots hold entry index + 1

  std::vector<value_type> entries_;
  std::vector<std::uint32_t> slots_;  // size a power of two, at most half full

  static std::size_t hash(const PortKey& key) noexcept;
  // The slot holding `key`, or the empty slot where it would go.
  std::size_t probe(const PortKey& key) const;
  void append(const PortKey& key, const PortGeometry& geometry);
  void rebuild_index();
  void grow_index(std::size_t entry_count);
};

}  // namespace plover::extract
