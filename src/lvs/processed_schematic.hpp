#pragma once
// The schematic as the LVS run compares it: flattened into one netlist, with
// the placements the pairing by position reads, the settings that tell
// stacked instances apart, and the hierarchy of cells the layout opens up.

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "extract/extraction_result.hpp"
#include "netlist/extracted_netlist.hpp"
#include "schematic/schematic_loader.hpp"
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

// What process_schematic makes of a schematic for one LVS run.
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

// The position of every placement: its "x", "y" and "rotation" settings
// (numbers of any kind count, anything else or nothing is 0) and "mirror"
// (a boolean, or a number: nonzero mirrors). A later duplicate name replaces.
SchematicPlacements placement_positions(const netlist::CellMap<std::string, netlist::Settings>& placements);

}  // namespace plover::lvs
