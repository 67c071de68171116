#pragma once
// An LVS result as a report database: one item per error in a fixed category
// tree, with a readable text, a comment listing the port pairs of merged net
// errors, and markers at the layout (or schematic) positions of the problem.

#include <string>
#include <vector>

#include "extract/extraction_result.hpp"
#include "lvs/lvs_result.hpp"
#include "lvs/run_lvs.hpp"
#include "rdb/report_database.hpp"

namespace plover::lvs {

// Every item refers to the one cell `top_cell`. Without port positions (or
// placements) the items keep their texts and lose only their markers; ports
// missing from the map are skipped. Never fails.
rdb::ReportDatabase to_rdb_with_positions(const LvsResult& result, const std::string& top_cell,
                                          const extract::PortLocator* port_positions,
                                          const SchematicPlacements* placements);

// The "LVS.open" item of one open error: the text, then one box per
// positioned port (its width across when known, else 1; height 1).
rdb::Item open_error_item(std::string text, const std::string& top_cell, const std::vector<InstancePort>& ports,
                          const extract::PortLocator* port_positions);

// The ports a reference names: one for a single port, one per name of a group.
std::vector<InstancePort> expand_port_ref(const InstancePortRef& ref);

}  // namespace plover::lvs
