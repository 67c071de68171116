#pragma once
// One complete layout-versus-schematic check: load and extract the layout,
// flatten the schematic, map instance names, compare, apply the equivalent-port
// rules (and the short check when layers are given), and hand back the result
// with what is needed to draw it.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "extract/extraction_result.hpp"
#include "lvs/instance_mapping.hpp"
#include "lvs/lvs_config.hpp"
#include "lvs/lvs_result.hpp"
#include "netlist/extracted_netlist.hpp"
#include "schematic/schematic_loader.hpp"

namespace plover::lvs {

struct LvsOutput {
  LvsResult result;
  // After instance remapping. Its open ports became open errors and its
  // instance positions (which served the mapping) are empty; the layout is
  // there only for a short check, and the port geometry when the
  // configuration asked for it.
  extract::ExtractionResult extraction;
  netlist::ExtractedNetlist schematic;   // the flattened comparison netlist
  SchematicPlacements schematic_placements;
  // The layout's top cell, which the report database's items refer to.
  std::optional<std::string> layout_top_cell;
  // What the front end tells the user beside the result ("Warning: " lines
  // on the command line, UserWarning from Python): input that was probably
  // meant otherwise, such as a net naming an instance its cell lacks.
  std::vector<std::string> warnings;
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

// Reads the schematic for a run; it runs beside the layout's loading.
using SchematicReader = std::function<Result<netlist::RecursiveSchematic>()>;
// The same text read whole (instance settings included), for a run whose
// reader leaves the settings out: called only when stacked instances need
// them to be told apart, or pairing by position inside opened cells needs
// the placements' turns and mirrors.
using WholeSchematicReader = std::function<Result<netlist::RecursiveSchematic>()>;
// The same run with the schematic read beside the layout's loading; a
// schematic that cannot be read is the first error, before the layout's. A
// reading whole that fails leaves the first reading standing.
Result<LvsOutput> run_lvs_reading(const SchematicReader& read, const std::string& layout_path,
                                  const LvsConfig& config, const WholeSchematicReader& read_whole = {});

}  // namespace plover::lvs
