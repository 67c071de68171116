#pragma once
// The Tilewright netlist of one cell, as read from and written to .pic.yml
// YAML or JSON. What the checker does not need is carried through: settings
// and placements as generic values, unknown top-level keys in `extra`.
// Every map is insertion-ordered; inserting an existing key replaces the
// value and keeps the key's first position.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <tsl/ordered_map.h>

#include "common/result.hpp"
#include "netlist/document.hpp"
#include "netlist/generic_value.hpp"
#include "netlist/instance_port.hpp"

namespace plover::netlist {

// Every instance and every placement holds one: their few entries live in a
// vector, where the map's default deque takes over half a kilobyte even
// when empty (a chip's schematic has hundreds of thousands of them).
using SettingsEntry = std::pair<std::string, GenericValue>;
using Settings = tsl::ordered_map<std::string, GenericValue, std::hash<std::string>, std::equal_to<std::string>,
                                  std::allocator<SettingsEntry>, std::vector<SettingsEntry>>;
// The maps of a cell keep their entries in a vector too: a schematic of
// many small cells (300,000 empty ones) took 3.4 kB a cell in the five
// maps' empty deques, 6.8 kB at its peak.
template <class Key, class Value, class Hash = std::hash<Key>>
using CellMap = tsl::ordered_map<Key, Value, Hash, std::equal_to<Key>, std::allocator<std::pair<Key, Value>>,
                                 std::vector<std::pair<Key, Value>>>;
using PortLinks = CellMap<InstancePort, InstancePort, InstancePortHash>;

// Regular array placement of one instance: element (column, row) lies at
// column times the column step plus row times the row step from the
// instance's placement (array_element_offset). Written
// {columns, rows, column_pitch, row_pitch} (steps along x and y), or for a
// skewed array {num_a, num_b, pitch_a: [x, y], pitch_b: [x, y]}, whose
// steps may have both parts.
struct Array {
  std::uint64_t columns = 1;
  std::uint64_t rows = 1;
  float column_pitch = 0.0F;    // x part of the column step
  float row_pitch = 0.0F;       // y part of the row step
  float column_pitch_y = 0.0F;  // y part of the column step; 0 unless skewed
  float row_pitch_x = 0.0F;     // x part of the row step; 0 unless skewed

  bool skewed() const { return column_pitch_y != 0.0F || row_pitch_x != 0.0F; }
  bool operator==(const Array&) const = default;
};

// Where element (column, row) lies from the array's placement, in the
// schematic's units.
struct ArrayOffset {
  double x = 0.0;
  double y = 0.0;
};
inline ArrayOffset array_element_offset(const Array& array, std::uint64_t column, std::uint64_t row) {
  const auto c = static_cast<double>(column);
  const auto r = static_cast<double>(row);
  return {c * array.column_pitch + r * array.row_pitch_x, c * array.column_pitch_y + r * array.row_pitch};
}

struct Instance {
  std::string component;
  Settings settings;
  std::optional<Array> array;
  bool is_virtual = false;  // the schema's "virtual" key

  bool operator==(const Instance&) const = default;
};

std::string default_routing_strategy();

struct Bundle {
  PortLinks links;
  std::string routing_strategy = default_routing_strategy();
  Settings settings;

  bool operator==(const Bundle&) const = default;
};

// The keys a netlist reads as its own fields; any other is kept in `extra`
// ("_extra" is dropped).
inline constexpr std::array<std::string_view, 6> kNetlistFields = {"instances", "connections", "routes",
                                                                  "nets",      "ports",       "placements"};

struct Netlist {
  CellMap<std::string, Instance> instances;
  PortLinks connections;
  CellMap<std::string, Bundle> routes;
  std::vector<Net> nets;
  CellMap<std::string, InstancePort> ports;
  CellMap<std::string, Settings> placements;
  Settings extra;  // every other top-level key, in input order

  // Field by field, every map in its order.
  bool operator==(const Netlist&) const = default;
};

// Several cells: cell name to netlist, in input order.
using RecursiveNetlist = tsl::ordered_map<std::string, Netlist>;

// How much of a text the direct readers keep. A comparison of connectivity
// reads neither the instances' settings nor the placements' entries other
// than "x" and "y", which are most of a large schematic's memory: with
// `Comparison` those settings come out empty and those entries are left
// out (a run reads the text again whole in the rare case that needs them:
// stacked instances, instances inside opened cells paired by position).
// They are still checked, so a text reads or is refused exactly as in
// whole; a text left to the document tree comes out whole.
// `ComparisonWithSettings` keeps the instances' settings too (for the
// settings check) and still leaves the placements' other entries out.
enum class NetlistDetail { Whole, Comparison, ComparisonWithSettings };

// Reading stops at the first problem and returns it as a ParseError holding
// the reader's message; no partial netlist comes back.
Result<Netlist> read_netlist(const DocumentNode& document);
// Text is read straight into the model where it can be, else through a
// document tree.
Result<Netlist> read_netlist(std::string_view text, TextFormat format, NetlistDetail detail = NetlistDetail::Whole);
// A mapping from cell name to netlist; a repeated cell name keeps the later netlist.
Result<RecursiveNetlist> read_recursive_netlist(const DocumentNode& document);
Result<RecursiveNetlist> read_recursive_netlist(std::string_view text, TextFormat format,
                                                NetlistDetail detail = NetlistDetail::Whole);

// A list of nets, each a mapping with "p1" and "p2" ("instance,port" texts).
Result<std::vector<Net>> read_nets(const DocumentNode& node);
// A mapping from port name to an "instance,port" text.
Result<CellMap<std::string, InstancePort>> read_port_map(const DocumentNode& node);

// Rules every reader of the model shares (messages without a source position):
// the instance a generic value describes (a component name, or a map with
// "component" and optional "settings", "array" and "virtual"), and the
// running count of array elements a cell's instances expand to, refused
// beyond kMaxSchematicArrayElements.
Result<Instance> instance_from_generic(GenericValue generic);
Status count_array_elements(const std::string& name, const Instance& instance, std::uint64_t& elements);

// The netlist as a document in the fixed key order, empty optional parts left out.
nlohmann::ordered_json to_json(const Netlist& netlist);
nlohmann::ordered_json to_json(const RecursiveNetlist& cells);

}  // namespace plover::netlist
