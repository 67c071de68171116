#pragma once
// Walks the placed instances of a layout and gathers the netlist instances,
// their ports in top-cell coordinates and (optionally) their positions.
// Names of ports and cross-sections and the instance names become small ids
// so that matching compares integers; the texts come back at the end.
//
// Borrows the layout: it must outlive the collector.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/limits.hpp"
#include "common/result.hpp"
#include "extract/extraction_result.hpp"
#include "extract/port_clues.hpp"
#include "extract/port.hpp"
#include "extract/port_kinds.hpp"
#include "extract/transform.hpp"
#include "gds/instance_names.hpp"
#include "gds/layout.hpp"

namespace plover::extract {

// Interned texts: equal ids for equal texts.
class NameTable {
 public:
  std::uint32_t intern(std::string_view text);
  std::string_view text(std::uint32_t id) const { return texts_[id]; }
  std::size_t size() const { return texts_.size(); }

 private:
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  std::vector<std::string_view> texts_;
};

// What opening up one instance of a cell enters: its instances, and the
// ports they place.
struct OpenedSize {
  std::uint64_t instances = 0;
  std::uint64_t ports = 0;
};

// What the walk needs to know about one cell, worked out once per cell name.
struct CellEntry {
  const gds::GdsCellData* cell = nullptr;             // none when the name does not resolve
  const std::vector<gds::RawPort>* ports = nullptr;  // none without metadata ports
  std::string_view component;                        // held by the collector
  bool flattened = false;
  bool counting = false;  // the same for opened_size
  std::optional<OpenedSize> opened;  // opened_size's answer, once known
  std::uint32_t id = 0;              // its place in InstanceCollector::cell_names
  std::vector<std::uint32_t> port_names;      // interned, per metadata port
  std::vector<std::uint32_t> kinds;           // per metadata port (PortKinds)
  std::vector<std::uint32_t> widths;          // interned or kNoWidth
  std::vector<std::uint32_t> port_types;      // interned or kNoPortType, with record_port_types
};

// One instance opened up: its name, component and placement, and the range
// of instance ids entered from it.
struct OpenedRecord {
  std::string_view name;
  std::string_view component;
  InstancePosition position;
  InstancePose pose;
  std::uint32_t first = 0;
  std::uint32_t end = 0;
};

// What walking a stretch of the top cell's instances enters, in walk order;
// instance ids count from the stretch's first instance. Stretches walked
// apart and joined in order give what one walk of them all gives.
struct WalkPart {
  std::vector<std::string_view> instance_names;
  std::vector<std::string_view> instance_components;
  PlacedPorts ports;
  InstancePositions instance_positions;
  InstancePoses instance_poses;
  std::vector<std::uint32_t> port_types;
  std::vector<OpenedRecord> opened;
  gds::NameArena texts;  // composed instance names
  std::uint64_t flattened_visits = 0;
  // When set, ports go to port_out[0, port_room) instead of `ports`, their
  // instance ids moved by instance_shift (the part's place in the table).
  PlacedPort* port_out = nullptr;
  std::size_t port_room = 0;
  std::size_t ports_written = 0;
  std::uint32_t instance_shift = 0;
  // Likewise, when set, instances go to their tables' [instance_shift,
  // instance_shift + instance_room) in place (positions and poses only when
  // the geometry is recorded), so no part holds a copy beside the tables.
  std::string_view* names_out = nullptr;
  std::string_view* components_out = nullptr;
  InstancePosition* positions_out = nullptr;
  InstancePose* poses_out = nullptr;
  std::size_t instance_room = 0;
  std::size_t instances_written = 0;

  std::size_t instance_count() const { return names_out ? instances_written : instance_names.size(); }
};

struct CollectorOptions {
  const FlattenSet* flatten = nullptr;  // none or empty: open nothing up
  bool record_geometry = true;          // fill instance_positions
  bool record_port_types = false;       // fill port_types (only explanations read them)
  // Top-cell instances walked per part when the walk runs in parts: enough
  // to outweigh a part's own allocations, few enough to share the walk out
  // over every core. What the walk gives never depends on it.
  std::size_t instances_per_part = std::size_t{1} << 14;
};

class InstanceCollector {
 public:
  InstanceCollector(const gds::GdsData& layout, const CollectorOptions& options);

  const gds::GdsData& layout() const { return layout_; }
  double dbu() const { return layout_.dbu; }

  // The cached facts about a cell name.
  CellEntry& cell(std::string_view cell_name);

  // A cell already met (through `cell`); safe to call from several threads
  // while nobody calls `cell`.
  const CellEntry& known_cell(std::string_view cell_name) const { return cells_.find(cell_name)->second; }

  // Enters the top cell's `instances`, whose cells are `cells` (met through
  // `cell`, with opened_size asked of the flattened ones, so every cell the
  // walk reaches is known): each opened up or entered, in order. Large
  // walks run in stretches side by side, joined in order; a walk that fails
  // there is walked again in one piece, so the error is the one-piece walk's.
  Status walk_top_instances(const std::vector<gds::GdsInstanceRef>& instances,
                            const std::vector<const CellEntry*>& cells);

  // Appends a walked part to the tables, its instance ids moved past those
  // already there. Fails beyond kMaxPlacedPorts or kMaxFlattenedInstances.
  Status join(WalkPart& part);

  // Merges instances entered under one name after the walk: the name keeps
  // its first place and takes the last component, and the ports of all of
  // them belong to it. Until then every add_instance is an instance of its
  // own (so the walk does no lookup per instance); call it once, before
  // matching.
  void merge_repeated_names();

  // Netlist instances in first-insertion order; the position is the
  // instance's id. The texts are views into the layout and the collector's
  // arena, so entering an instance allocates nothing of its own.
  std::vector<std::string_view> instance_names;
  std::vector<std::string_view> instance_components;
  PlacedPorts ports;
  InstancePositions instance_positions;  // per instance id, with record_geometry
  // Per placed port, its port type's name id (kNoPortType for none), with
  // record_port_types.
  std::vector<std::uint32_t> port_types;
  InstancePoses instance_poses;          // likewise
  // The cells met, by CellEntry::id (views into the layout).
  std::vector<std::string_view> cell_names;
  // Every instance opened up, parents first (names and components held by
  // the collector); instance ids as the walk gave them.
  using Opened = OpenedRecord;
  std::vector<Opened> opened;

  // Where each placed port lies, by instance id (the instance's place in
  // the netlist) and port name; a later port of the same instance and port
  // name overwrites an earlier one. Built from `ports` after the walk (and
  // after merge_repeated_names).
  PortGeometryTable port_geometry() const;
  std::optional<double> port_width(std::uint32_t id) const;  // micrometres
  // Every width in micrometres, by width id.
  std::vector<PortWidth> port_widths() const;

  std::string_view instance_name(std::uint32_t id) const { return instance_names[id]; }
  std::string_view port_name(std::uint32_t id) const { return names_.text(id); }
  // Port names share their ids with cross-section names: every id is below this.
  std::size_t name_count() const { return names_.size(); }
  // The port types and cross-sections the placed ports' kind ids refer to.
  const PortKinds& port_kinds() const { return kinds_; }

  const CollectorOptions& options() const { return options_; }

 private:
  const gds::GdsData& layout_;
  CollectorOptions options_;
  NameTable names_;
  PortKinds kinds_;
  std::vector<std::int64_t> widths_;  // database units, by width id
  std::unordered_map<std::int64_t, std::uint32_t> width_ids_;
  gds::NameArena texts_;  // components
  std::vector<gds::NameArena> part_texts_;  // the joined parts' composed names
  std::unordered_map<std::string_view, CellEntry> cells_;
  std::uint64_t flattened_visits_ = 0;

  // False when a part passed a limit (or the run was cancelled).
  bool walk_in_stretches(const std::vector<gds::GdsInstanceRef>& instances,
                           const std::vector<const CellEntry*>& cells);
  std::uint32_t intern_width(std::int64_t width);
};

// What opening up one instance of `entry` enters, counted once per cell, so
// the walk's tables can be allocated once. Like the opening, it skips a cell
// met again inside itself; a cell reached first through such a cycle may
// count fewer than it enters elsewhere, so this is exact for acyclic
// layouts only. Sums saturate at 2^62.
OpenedSize opened_size(InstanceCollector& collector, CellEntry& entry);

// Walks instances into one WalkPart, reading the collector's cells alone.
class PartWalker {
 public:
  PartWalker(const InstanceCollector& collector, WalkPart& part);

  // Enters one netlist instance of `entry` under `name` (a view that must
  // live as long as the part) and places its ports. Fails only beyond
  // kMaxPlacedPorts.
  Status add_instance(std::string_view name, const CellEntry& entry, const Placement& placement);
  // One instance of the top cell, whose cell is `entry`: opened up or entered.
  Status add_top_instance(const gds::GdsInstanceRef& instance, const CellEntry& entry);
  // See extract_cell_recursive.
  Status open_up(const CellEntry& root, std::string_view parent_name, const Placement& parent_placement);

 private:
  const InstanceCollector& collector_;
  WalkPart& part_;
  std::vector<std::uint8_t> opening_;  // by CellEntry::id: being opened up right now (guards against cycles)
  // Placements mostly share a handful of rotations: the last one's
  // trigonometry is kept (NaN matches nothing, so the first call computes).
  double trig_rotation_ = std::numeric_limits<double>::quiet_NaN();
  double trig_cos_ = 1.0;
  double trig_sin_ = 0.0;

  PlacementFrame frame_of(const Placement& placement);
  std::size_t note_opened(const CellEntry& entry, std::string_view name, const Placement& placement);
};

// Opens up one instance of a flattened cell: its sub-instances, depth first,
// are named parent~child (nesting as a~b~c) and placed by the composed
// placement; flattened descendants are opened in turn, the others entered.
// The flattened cells' own ports are never placed. A cell that does not
// resolve contributes nothing, and neither does a cell met again inside
// itself (a cyclic layout). Fails only beyond kMaxFlattenedInstances or
// kMaxPlacedPorts.
Status extract_cell_recursive(InstanceCollector& collector, std::string_view cell_name, std::string_view parent_name,
                              const Placement& parent_placement);

}  // namespace plover::extract
