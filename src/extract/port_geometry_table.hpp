#pragma once
// Where every placed port lies, by the place of its instance in the
// netlist's instance table and its port name.
//
// A layout of a million instances places millions of ports. Keyed by the
// instance's place, an entry is a name id, a width id and the position (24
// bytes), grouped by place so that an instance's ports are one short run:
// no hash index, and no instance name to keep alive (a table keyed by names
// would hold on to the whole layout, whose texts they are). Names resolve
// to places through the netlist's instance table (PortLocator).
//
// Of two ports with one instance and port name, the later one counts.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "netlist/extracted_netlist.hpp"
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

class PortGeometryTable {
 public:
  // One port of an instance: its name and width by id, and its position.
  struct Spot {
    std::uint32_t name = 0;
    std::uint32_t width = 0;
    double x = 0.0;
    double y = 0.0;
  };
  static_assert(sizeof(Spot) == 24);

  // A port by place and name, for tables written out by hand.
  struct Entry {
    std::uint32_t place = 0;
    std::string port;
    PortGeometry geometry;
  };

  PortGeometryTable() = default;
  // Places run up to the largest one given.
  explicit PortGeometryTable(const std::vector<Entry>& entries);
  PortGeometryTable(std::initializer_list<Entry> entries) : PortGeometryTable(std::vector<Entry>(entries)) {}

  // The table of `place_count` places from `count` ports, the i-th at
  // place_of(i) with spot_of(i), its name and width ids indexing `names` and
  // `widths`. Places at or past `place_count` are left out.
  template <class PlaceOf, class SpotOf>
  static PortGeometryTable build(std::size_t place_count, std::size_t count, PlaceOf&& place_of, SpotOf&& spot_of,
                                 std::vector<std::string> names, std::vector<PortWidth> widths);

  // The port of the instance at `place` named `port`, if placed.
  std::optional<PortGeometry> find(std::size_t place, std::string_view port) const;

  // The ports of the instance at `place`, each name once (none past the end).
  std::span<const Spot> spots_of(std::size_t place) const;
  // Every port, by place.
  std::span<const Spot> spots() const { return spots_; }
  PortGeometry geometry(const Spot& spot) const { return {widths_[spot.width], spot.x, spot.y}; }
  std::string_view port_name(const Spot& spot) const { return names_[spot.name]; }

  std::size_t size() const { return spots_.size(); }
  bool empty() const { return spots_.empty(); }
  std::size_t place_count() const { return first_.empty() ? 0 : first_.size() - 1; }

  // Moves the ports of old place p to new_place_of[p] when instances under
  // two names become one (renamed[p]: the instance at p took a new name).
  // Where several instances land on one place, a port name is taken from
  // the one that kept its name, else from the first renamed one with that
  // port, in the order of their old places.
  void move_places(std::span<const std::uint32_t> new_place_of, const std::vector<bool>& renamed,
                   std::size_t new_place_count);

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };

  std::vector<Spot> spots_;                // grouped by place, in placed order within a place
  std::vector<std::uint32_t> first_;       // spots of place p: [first_[p], first_[p + 1])
  std::vector<std::string> names_;         // by name id
  std::vector<PortWidth> widths_;          // by width id
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> name_ids_;

  // Drops every spot that a later one of its place and name overwrites,
  // the later one taking the earlier one's room.
  void keep_last_of_each_name();
  void index_names();
};

// Port positions by instance and port name, the instance found by its place
// in the netlist's instance table. Both tables are borrowed.
class PortLocator {
 public:
  PortLocator(const netlist::ComponentMap& instances, const PortGeometryTable& table)
      : instances_(instances), table_(table) {}

  std::optional<PortGeometry> find(const netlist::InstancePort& port) const;
  // The ports of one instance (none when it is not in the instance table).
  std::span<const PortGeometryTable::Spot> spots_of(std::string_view instance) const;
  const PortGeometryTable& table() const { return table_; }

 private:
  const netlist::ComponentMap& instances_;
  const PortGeometryTable& table_;

  // The instance's place, or one the table holds nothing at.
  std::size_t place_of(std::string_view instance) const;
};

template <class PlaceOf, class SpotOf>
PortGeometryTable PortGeometryTable::build(std::size_t place_count, std::size_t count, PlaceOf&& place_of,
                                           SpotOf&& spot_of, std::vector<std::string> names,
                                           std::vector<PortWidth> widths) {
  PortGeometryTable table;
  table.names_ = std::move(names);
  table.widths_ = std::move(widths);
  // A counting sort by place: one pass counts, one places, and the ports
  // of one place keep their order.
  table.first_.assign(place_count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t place = place_of(i);
    if (place < place_count) ++table.first_[place + 1];
  }
  for (std::size_t p = 0; p < place_count; ++p) table.first_[p + 1] += table.first_[p];
  table.spots_.resize(table.first_[place_count]);
  std::vector<std::uint32_t> next(table.first_.begin(), table.first_.end() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t place = place_of(i);
    if (place < place_count) table.spots_[next[place]++] = spot_of(i);
  }
  table.keep_last_of_each_name();
  table.index_names();
  return table;
}

}  // namespace plover::extract
