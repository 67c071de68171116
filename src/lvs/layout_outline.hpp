#pragma once
// What a map of the layout's top cell draws under the error markers: each
// placed instance's outline (its cell's polygon bounding box, or its ports'
// extent for a cell without polygons) and the routing as thin lines from
// port to port. Read from the layout file on its own, so the run keeps
// nothing for it.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/result.hpp"

namespace plover::lvs {

struct OutlineBox {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;  // micrometres
  std::uint32_t cell = 0;                          // into LayoutOutline::cells
};

struct OutlineRoute {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

struct LayoutOutline {
  std::string top_cell;
  std::vector<std::string> cells;          // the placed cells' names, first placed first
  std::vector<OutlineBox> instances;       // the top cell's placements that are no routing
  std::vector<std::string> instance_names; // the same, by their layout names
  std::vector<OutlineRoute> routes;        // two-port routing pieces
};

// `schematic_components`: a placed cell whose component is none of these
// and that has two ports is routing.
Result<LayoutOutline> read_layout_outline(const std::string& layout_path,
                                          const std::unordered_set<std::string>& schematic_components);

}  // namespace plover::lvs
