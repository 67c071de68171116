#pragma once
// One complete layout-versus-schematic check: load and extract the layout,
// flatten the schematic, map instance names, compare, apply the equivalent-port
// rules (and the short check when layers are given), and hand back the result
// with what is needed to draw it.

#include <string>
#include <unordered_map>

#include "common/result.hpp"
#include "extract/extraction_result.hpp"
#include "lvs/instance_mapping.hpp"
#include "lvs/lvs_config.hpp"
#include "lvs/lvs_result.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/schematic_loader.hpp"

namespace plover::lvs {

struct LvsOutput {
  LvsResult result;
  // After instance remapping. Its open ports became open errors and its
  // instance positions (which served the mapping) are empty; without a short
  // check the layout keeps its tables but not its cells' placements, and the
  // port geometry is there when the configuration asked for it (without
  // either, the layout is empty too).
  extract::ExtractionResult extraction;
  netlist::ExtractedNetlist schematic;   // the flattened comparison netlist
  SchematicPlacements schematic_placements;
};

// Only layout loading and extraction (and a schematic whose flattening fails)
// end in an error; everything else becomes reported errors. The layout is
// read once and serves both the choice of the top cell and the extraction.
Result<LvsOutput> run_lvs(const netlist::RecursiveSchematic& schematic, const std::string& layout_path,
                          const LvsConfig& config);
// The same, giving up the schematic documents once they are flattened (they
// are emptied), so that a large run does not hold them through extraction.
Result<LvsOutput> run_lvs(netlist::RecursiveSchematic&& schematic, const std::string& layout_path,
                          const LvsConfig& config);

}  // namespace plover::lvs
