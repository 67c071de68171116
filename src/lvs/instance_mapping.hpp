#pragma once
// Giving layout and schematic one vocabulary of instance names: the schematic
// is flattened into the netlist the comparison reads, layout instances
// without a namesake are paired with schematic instances by component and
// position or by array element index, and the extraction is renamed.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "extract/extraction_result.hpp"
#include "extract/extractor.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/schematic_loader.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::lvs {

// A schematic instance's placement, in the schematic's placement unit:
// mirrored at the x axis first, then turned (degrees), then moved.
struct SchematicPosition {
  double x = 0.0;
  double y = 0.0;
  double rotation = 0.0;
  bool mirror = false;
  bool operator==(const SchematicPosition&) const = default;
};
using SchematicPlacements = std::unordered_map<std::string, SchematicPosition, netlist::NameHash, netlist::NameEqual>;
using SchematicSettings = std::unordered_map<std::string, netlist::Settings>;

// `child`, placed in a frame placed by `parent`, in the parent's frame.
SchematicPosition compose(const SchematicPosition& parent, const SchematicPosition& child);

// One instance of a schematic cell, as the pairing inside opened cells sees it.
struct HierarchyInstance {
  std::string name;
  std::string component;
  bool is_cell = false;   // a cell of the schematic, opened up
  bool is_array = false;  // its elements are named name<c.r>
  SchematicPosition placement;  // in its cell's frame (0 when not placed)
  netlist::Settings settings;
};
// The instances of the cells below the top cell, and the top cell's
// instances of cells: where the layout's opened instances are looked for.
struct SchematicHierarchy {
  std::vector<HierarchyInstance> top_cells;
  std::unordered_map<std::string, std::vector<HierarchyInstance>> cells;
  bool empty() const { return top_cells.empty(); }
};

struct ProcessedSchematic {
  netlist::ExtractedNetlist netlist;  // the comparison netlist
  SchematicPlacements placements;     // of the top cell's own instances
  // Every cell name of a schematic with two or more cells (empty otherwise):
  // the layout instances of these cells are opened up by the extraction.
  extract::FlattenSet cell_names;
  // For the settings check only: the settings of each flattened instance
  // that has some, by its flattened name (settings_check.hpp).
  std::vector<std::pair<std::string, netlist::Settings>> instance_settings;
  // The settings of the top cell's placed instances that share their spot
  // with another of their component: the layout instances stacked there
  // are told apart by them.
  SchematicSettings tie_settings;
  SchematicHierarchy hierarchy;  // of a schematic with two or more cells
  // Stacked instances were found without settings (as a reading for
  // comparison leaves them out): the schematic read whole tells them apart.
  bool needs_settings = false;
};

// What tells apart layout instances equally near a schematic instance: the
// schematic's settings (by name), and per layout instance (by place) its
// pose, whose cell's settings are `cell_settings` (null for none).
struct TieBreaks {
  const SchematicSettings* schematic_settings = nullptr;
  const extract::InstancePoses* poses = nullptr;
  const std::vector<const gds::CellSettings*>* cell_settings = nullptr;
};

// Whether a schematic instance's settings are a layout cell's: the same
// keys, each with an equal value (numbers by value, whatever their kind).
bool settings_equal(const netlist::Settings& schematic, const gds::CellSettings& layout);

// How well a layout instance with `pose` fits a schematic instance with
// `settings` and `placement` (either may be null) among others equally near
// (lower is better): its cell's settings (from `cell_settings`, by the
// pose's cell) are the schematic instance's (0, 1), and it is turned and
// mirrored alike (0, 2).
int pose_rank(const netlist::Settings* settings, const SchematicPosition* placement, const extract::InstancePose& pose,
              const std::vector<const gds::CellSettings*>& cell_settings);

// Layout instance name -> schematic instance name; one-to-one.
using InstanceMapping = std::unordered_map<std::string, std::string>;

// One cell is converted as it is (the top name is ignored); of several, the
// named cell (or, when the name is absent or matches none, the first) is
// flattened. Fails only when flattening does: a cell that contains itself or
// a hierarchy beyond the flattening limits.
Result<ProcessedSchematic> process_schematic(const netlist::RecursiveSchematic& schematic,
                                             const std::optional<std::string>& top_name);

// The cell names process_schematic gives (its `cell_names`), without
// flattening anything.
extract::FlattenSet schematic_cell_names(const netlist::RecursiveSchematic& schematic);
// The same for a schematic of these cell names (repeats count once): one
// cell alone opens nothing up.
extract::FlattenSet schematic_cell_names(const std::vector<std::string>& names);

// The "x" and "y" settings of every placement; numbers of any kind count,
// anything else (or nothing) is 0. A later duplicate name replaces.
SchematicPlacements extract_placements(const netlist::CellMap<std::string, netlist::Settings>& placements);

// base<column.row> -> (base, "column.row"), both views into `name`; only the
// last '<' is tried, and both indices must be unsigned 64-bit decimals (a
// leading '+' allowed).
std::optional<std::pair<std::string_view, std::string_view>> parse_array_base(std::string_view name);

// Pairs unmatched layout instances with unmatched schematic instances: first
// by component and nearest position (within 1.0; of layout entries at one
// spot, the one whose cell's settings are the schematic instance's wins,
// then one turned and mirrored alike, then the earliest; `ties` gives what
// these need), then array groups of one component with equal index sets,
// nearest group first. Orders the rules leave open follow first appearance in
// the netlists. Arrays are paired whenever some schematic array group is
// unpaired, placed instances or not.
InstanceMapping build_instance_mapping(const netlist::ExtractedNetlist& schematic,
                                       const netlist::ExtractedNetlist& layout, const SchematicPlacements& placements,
                                       const extract::InstancePositions& positions);
// The same from the layout's instance table alone: the nets play no part.
InstanceMapping build_instance_mapping(const netlist::ExtractedNetlist& schematic,
                                       const netlist::ComponentMap& layout_instances,
                                       const SchematicPlacements& placements,
                                       const extract::InstancePositions& positions, const TieBreaks& ties = {});

// Pairs what lies inside opened cells, after build_instance_mapping: the
// layout's opened instances with the schematic's instances of cells (by
// name below their parent's pairing, else by component and position), and
// inside each, unmatched instances by component and position, the
// schematic's placements composed through the placements above them. An
// opened instance paired under a new name takes the names flattened from
// it along (old~x becomes new~x). Adds to `mapping`, one to one. Tells
// whether it paired by position (or tried): the placements' turns and
// mirrors count then.
bool pair_inside_opened_cells(const SchematicHierarchy& hierarchy, const netlist::ExtractedNetlist& schematic,
                              const extract::LayoutInstances& layout, InstanceMapping& mapping);

// Renames every mapped layout instance wherever the extraction names it: the
// instance table (order kept), both ends of every net, the external ports'
// targets, the port geometry and the open ports. The instance positions and
// the ends' instances go by place in the instance table, which renaming
// keeps (should two names become one, the ends' places are dropped).
void remap_extraction(extract::ExtractionResult& extraction, const InstanceMapping& mapping);

}  // namespace plover::lvs
