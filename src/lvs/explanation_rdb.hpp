#pragma once
// The explanations and joint warnings in the report database: the reason
// after an error's text, an edge from each open port to its nearest
// candidate, and one "LVS.warning.<kind>" item per joint warning.

#include <string>

#include "extract/port_geometry_table.hpp"
#include "lvs/explanation.hpp"
#include "lvs/lvs_result.hpp"
#include "rdb/report_database.hpp"

namespace plover::lvs {

// `text` with the error's explanation after it in parentheses; unchanged
// for an error without one.
std::string with_explanation(std::string text, const std::string& explanation);

// An edge from each explained open port to its nearest candidate, where
// both are positioned.
void add_near_miss_edges(rdb::Item& item, const OpenError& error, const extract::PortLocator* port_positions);

// "Instance 'x' (straight): settings differ from its layout cell's (length:
// schematic 10, layout 12; ...)".
std::string settings_mismatch_text(const SettingsMismatch& mismatch);

// "warning" ("Joint warnings") with one subcategory per kind.
rdb::Category joint_warning_category();

// The item of one warning: its text, and an edge between its two ports (a
// point where they coincide).
rdb::Item joint_warning_item(const JointWarning& warning, const std::string& top_cell,
                             const extract::PortLocator* port_positions);

}  // namespace plover::lvs
