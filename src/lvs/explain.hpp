#pragma once
// Explanations of an LVS result's errors, and the joint checks' warnings,
// made from the extraction's clues and a trace through the layout's
// connections; and their texts, which every rendering shows.

#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "formats/output_format.hpp"

#include "extract/extraction_result.hpp"
#include "gds/layout.hpp"
#include "lvs/explanation.hpp"
#include "lvs/lvs_result.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::lvs {

struct ExplainInputs {
  const netlist::ExtractedNetlist& schematic;   // the flattened comparison netlist
  const extract::ExtractionResult& extraction;  // after renaming, with its clues and ends
  const gds::ComponentPortTable& component_ports;
  std::int64_t tolerance_nm = 0;
  double radius_um = 0.0;
};

// Gives every open error an explanation from the open ports' clues.
void explain_open_errors(LvsResult& result, const ExplainInputs& inputs);
// Gives every missing-in-layout net error the stops of a trace from each of
// its ports.
void explain_missing_nets(LvsResult& result, const ExplainInputs& inputs);
// The joint clues as warnings, in their order, one per kind of difference.
std::vector<JointWarning> joint_warnings(const ExplainInputs& inputs);

// What `checks` asks for, once the result is final: the explanations, the
// joint warnings, and under `strict` a verdict that the warnings fail.
void apply_checks(LvsResult& result, const ExplainInputs& inputs, const LvsChecks& checks);

// The extracted netlist of a layout with every open port and its nearest
// candidate ("open_ports": port, explanation) and the joint warnings
// ("warnings") after its keys: extract --explain. Errors as extraction's; a
// top cell chosen among several is told in `warnings`.
Result<std::string> explained_extraction_text(const std::string& gds_path, std::int64_t tolerance_nm,
                                              std::optional<double> radius_um, formats::OutputFormat format,
                                              std::vector<std::string>* top_cell_warnings = nullptr);

// The texts: what a report shows beside an error, the whole explanation in
// one line (empty when the error has none).
std::string near_miss_text(const NearMiss& miss);
std::string trace_stop_text(const TraceStop& stop);
std::string explanation_text(const OpenError& error);
std::string explanation_text(const NetError& error);
std::string joint_warning_text(const JointWarning& warning);
// Each reason that kept a near miss apart, in a fixed order.
std::vector<std::string> near_miss_reasons(const NearMiss& miss);
// "open_port", "joined_elsewhere", ...: the report's key for a trace stop.
std::string_view trace_stop_kind_name(TraceStopKind kind);
// "width_mismatch", "cross_section_mismatch", "port_type_mismatch", "offset".
std::string_view joint_warning_kind_name(JointWarningKind kind);

}  // namespace plover::lvs
