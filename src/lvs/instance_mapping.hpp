#pragma once
// Giving layout and schematic one vocabulary of instance names: layout
// instances without a namesake in the flattened schematic
// (processed_schematic.hpp) are paired with schematic instances by component
// and position or by array element index, and the extraction is renamed.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "extract/extraction_result.hpp"
#include "extract/extractor.hpp"
#include "lvs/processed_schematic.hpp"
#include "lvs/tie_breaks.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::lvs {

// Farthest a layout instance may lie from the schematic placement it is
// paired with (placements are used unconverted), at the top and inside
// opened cells.
inline constexpr double kMaxPairingDistance = 1.0;

// Layout instance name -> schematic instance name; one-to-one.
using InstanceMapping = std::unordered_map<std::string, std::string>;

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
// unpaired, placed instances or not. The layout's instance table alone is
// read: its nets play no part.
InstanceMapping build_instance_mapping(const netlist::ExtractedNetlist& schematic,
                                       const netlist::ComponentMap& layout_instances,
                                       const SchematicPlacements& placements,
                                       const extract::InstancePositions& positions, const TieBreaks& ties = {});

// Renames every mapped layout instance wherever the extraction names it: the
// instance table (order kept), both ends of every net, the external ports'
// targets, the port geometry and the open ports. The instance positions and
// the ends' instances go by place in the instance table, which renaming
// keeps (should two names become one, the ends' places are dropped).
void remap_extraction(extract::ExtractionResult& extraction, const InstanceMapping& mapping);

}  // namespace plover::lvs
