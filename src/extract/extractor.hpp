#pragma once
// Netlist extraction: every instance placed in the top cell becomes a netlist
// instance, coincident facing ports of different instances become nets, the
// top cell's own ports attach to the unconnected instance ports beneath them,
// and the instance ports left over are open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "extract/extraction_result.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::extract {

// The tolerance of the extract command and of extract_netlist when none is given.
inline constexpr std::int64_t kDefaultToleranceNm = 1;

// What an extraction fills besides the instances, external ports, open
// ports and numbered net ends.
struct ExtractionOptions {
  bool port_geometry = true;  // ExtractionResult::port_geometry
  // The layout's top cell (GdsData::top_cell_name), when the caller has found
  // it already: finding it hashes the name of every placement.
  std::optional<std::string> top_cell = std::nullopt;
  // Why ports did or did not connect (ExtractionResult's clues).
  PortClueOptions clues = {};
  // Each instance's layout cell settings (ExtractionResult::cell_settings).
  bool cell_settings = false;
  // Electrical ports of one port type connect wherever they coincide, as
  // the framework's rules have it (MatchingRules).
  bool electrical_ports_coincide = false;
};

// Ports within `tolerance_nm` whole nanometres in both axes may connect; a
// negative tolerance connects and attaches nothing. Instances of components
// in `flatten` are opened up into their sub-instances, named parent~child.
// Layout load errors pass through unchanged; a layout without a top cell is
// CellNotFound "No cells found in GDS".
Result<ExtractionResult> extract_with_positions(const std::string& gds_path, std::int64_t tolerance_nm,
                                                const FlattenSet& flatten);
// The same from a layout loaded already (for callers that read it first),
// filling what `options` asks for; the result keeps the layout.
Result<ExtractionResult> extract_with_positions(gds::GdsData layout, std::int64_t tolerance_nm,
                                                const FlattenSet& flatten, const ExtractionOptions& options = {});

// A view of an extraction's instance tables, for the pairing of layout and
// schematic instances: the instance table, by the places of which the
// positions, the poses and (by each pose's cell) the cells' settings go
// (null for a cell without settings), and the opened instances.
struct LayoutInstances {
  const netlist::ComponentMap& instances;
  const InstancePositions& positions;
  const InstancePoses& poses;
  const std::vector<const gds::CellSettings*>& cell_settings;
  const std::vector<OpenedInstance>& opened;
};

// The netlist alone, nothing flattened: the same nets, ports and instances as
// extract_with_positions, without gathering the positions nobody reads. With
// `warnings`, the warning of a top cell chosen among several unplaced cells
// (gds::several_top_cells_warning) is appended there.
Result<netlist::ExtractedNetlist> extract_netlist_with_tolerance(const std::string& gds_path,
                                                                 std::int64_t tolerance_nm,
                                                                 std::vector<std::string>* warnings = nullptr);

// The text of that netlist in one format, written straight from the tables
// extraction works on (no netlist of owned strings in between). Errors as
// above, then the writer's SerializationError.
Result<std::string> extract_netlist_text(const std::string& gds_path, std::int64_t tolerance_nm,
                                         formats::OutputFormat format, std::vector<std::string>* warnings = nullptr);

}  // namespace plover::extract
