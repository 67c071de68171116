#pragma once
// Flattening a cell hierarchy into one extracted netlist whose instance
// names join the path with "~" (mzi1~bend2), and restoring the leaf
// instances' settings afterwards.

#include <cstddef>
#include <string_view>

#include "common/limits.hpp"
#include "common/result.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::netlist {

// The cell `name` with every instance of another cell of `cells` opened up,
// depth first; nets naming a sub-cell's port are rewired to the internal
// port it exposes. A name that is not a cell gives the empty netlist. A cell
// that contains itself, a hierarchy deeper than kMaxHierarchyDepth or a
// result above kMaxFlattenedEntries is a ParseError.
Result<ExtractedNetlist> flatten_recursive(const RecursiveNetlist& cells, std::string_view name);

// For each instance named by a "~" path from `top`, copies the settings and
// the virtual flag of the leaf instance the path reaches; others are left as
// they are.
void patch_settings(CellMap<std::string, Instance>& instances, const RecursiveNetlist& cells,
                    std::string_view top);

// One netlist for a loaded schematic: with fewer than two cells the first
// cell converted (or the empty netlist), otherwise the first cell flattened.
Result<ExtractedNetlist> flat_view(const RecursiveNetlist& cells);

}  // namespace plover::netlist
