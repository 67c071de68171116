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
#include "netlist/extracted_netlist.hpp"
#include "netlist/schematic_loader.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::lvs {

// A schematic instance's placement, in the schematic's placement unit.
struct SchematicPosition {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const SchematicPosition&) const = default;
};
using SchematicPlacements = std::unordered_map<std::string, SchematicPosition, netlist::NameHash, netlist::NameEqual>;

struct ProcessedSchematic {
  netlist::ExtractedNetlist netlist;  // the comparison netlist
  SchematicPlacements placements;     // of the top cell's own instances
  // Every cell name of a schematic with two or more cells (empty otherwise):
  // the layout instances of these cells are opened up by the extraction.
  extract::FlattenSet cell_names;
};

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
// by component and nearest position (within 1.0; the earliest layout entry
// wins a tie), then array groups of one component with equal index sets,
// nearest group first. Orders the rules leave open follow first appearance in
// the netlists. Only when some unmatched schematic instance has a placement
// is anything paired at all.
InstanceMapping build_instance_mapping(const netlist::ExtractedNetlist& schematic,
                                       const netlist::ExtractedNetlist& layout, const SchematicPlacements& placements,
                                       const extract::InstancePositions& positions);
// The same from the layout's instance table alone: the nets play no part.
InstanceMapping build_instance_mapping(const netlist::ExtractedNetlist& schematic,
                                       const netlist::ComponentMap& layout_instances,
                                       const SchematicPlacements& placements,
                                       const extract::InstancePositions& positions);

// Renames every mapped layout instance wherever the extraction names it: the
// instance table (order kept), both ends of every net, the external ports'
// targets, the port geometry and the open ports. The instance positions and
// the ends' instances go by place in the instance table, which renaming
// keeps (should two names become one, the ends' places are dropped).
void remap_extraction(extract::ExtractionResult& extraction, const InstanceMapping& mapping);

}  // namespace plover::lvs
