#pragma once
// The settings check: a paired instance whose schematic settings differ from
// those its layout cell was made with (a ring with another gap, a straight of
// another length) is an error no comparison of component names can see.

#include <string>
#include <utility>
#include <vector>

#include "extract/extraction_result.hpp"
#include "lvs/lvs_result.hpp"
#include "netlist/extracted_netlist.hpp"
#include "schematic/schematic_loader.hpp"

namespace plover::lvs {

using InstanceSettings = std::vector<std::pair<std::string, netlist::Settings>>;

// The settings of every instance the comparison netlist of `schematic` holds
// that has some, by its flattened name (parent~child, array elements
// base<column.row>), the top cell chosen as process_schematic chooses it.
InstanceSettings collect_instance_settings(const netlist::RecursiveSchematic& schematic,
                                           const std::optional<std::string>& top_name);

// Whether two setting values are one: numbers of any kind within a relative
// 1e-9, lists element by element, mappings over the keys both have (a key
// one side lacks is not compared), anything else exactly.
bool same_setting(const GenericValue& schematic, const GenericValue& layout);

// A settings_mismatch error for each schematic instance paired with a layout
// instance of its component whose cell carries settings that differ, in the
// order of `settings`; appended to the instance errors.
void check_settings(LvsResult& result, const InstanceSettings& settings, const netlist::ExtractedNetlist& schematic,
                    const extract::ExtractionResult& extraction);

// "length: schematic 10, layout 12": one difference, values as JSON text.
std::string setting_difference_text(const SettingDifference& difference);

}  // namespace plover::lvs
