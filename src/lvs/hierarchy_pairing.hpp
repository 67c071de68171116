#pragma once
// Pairing inside the layout's opened instances of schematic cells, after the
// pairing at the top (instance_mapping.hpp).

#include "extract/extractor.hpp"
#include "lvs/instance_mapping.hpp"
#include "lvs/processed_schematic.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::lvs {

// Pairs what lies inside opened cells, after build_instance_mapping: the
// layout's opened instances with the schematic's instances of cells (by
// name below their parent's pairing, else by component and position), and
// inside each, unmatched instances by component and position, the
// schematic's placements composed through the placements above them. An
// opened instance paired under a new name takes the names flattened from
// it along (old~x becomes new~x). Adds to `mapping`, one to one. Tells
// whether it paired by position (or tried): the placements' turns and
// mirrors count then.
bool pair_inside_opened_cells(const SchematicHierarchy& hierarchy, const netlist::ExtractedNetlist& schematic,
                              const extract::LayoutInstances& layout, InstanceMapping& mapping);

}  // namespace plover::lvs
