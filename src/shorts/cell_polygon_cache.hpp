#pragma once
// Per-cell polygon extraction on the checked layers, each cell worked out
// once per run: a cell's polygons together with everything its structure
// references place, in the cell's own coordinates (database units).

#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/result.hpp"
#include "extract/port.hpp"
#include "gds/layout.hpp"
#include "shorts/layer_polygons.hpp"

namespace plover::shorts {

// Borrows the layout and the budget; both must outlive the cache.
class CellPolygonCache {
 public:
  CellPolygonCache(const gds::GdsData& layout, LayerList layers, PolygonBudget& budget);

  const LayerList& layers() const { return layers_; }

  // The polygons of the first library structure of that name on the checked
  // layers: its boundaries with 3 points or more, and, at each structure
  // reference's place in element order, the referenced cell's polygons
  // mirrored about x (when reflected), turned by the angle and moved to the
  // origin. Magnification is ignored, as are paths, boxes, texts, nodes and
  // array references. A name without a structure gives no polygons.
  //
  // A cell that is being extracted counts as empty where it is referenced
  // again below itself, so a structure that places itself, directly or
  // through others, still ends. Hierarchies deeper than the call stack are
  // walked with a stack of our own. Fails only when the placed points pass
  // the run's PolygonBudget.
  Result<const LayerPolygons*> extract_cell(std::string_view cell_name);

  // The structure's own boundaries on the checked layers, references not
  // followed (not cached: the top cell's are read once per run).
  Result<LayerPolygons> own_boundaries(std::string_view cell_name);

 private:
  const gds::GdsStructure* structure(std::string_view name) const;
  Status add_boundary(const gds::GdsShape& shape, std::string_view cell_name, LayerPolygons& out);

  const gds::GdsData& layout_;
  LayerList layers_;
  PolygonBudget& budget_;
  std::unordered_map<std::string_view, const gds::GdsStructure*> structures_;  // first of each name
  std::deque<LayerPolygons> entries_;  // stable addresses
  std::unordered_map<std::string_view, const LayerPolygons*> cached_;
  LayerPolygons empty_;
};

// Cosine and sine of an angle in degrees; exact for quarter turns, where the
// library's sine of pi would leave 1e-16 and move grid-aligned shapes off
// the grid.
void turn_of(double degrees, double& cos_r, double& sin_r);

// Places every polygon of `from` into `to` (same layer list): mirror about x
// when set, turn by the rotation, move by the origin. Quarter turns use exact
// cosines and sines, so axis-aligned shapes stay on whole database units.
Status place_polygons(const LayerPolygons& from, const extract::Placement& placement, LayerPolygons& to,
                      PolygonBudget& budget);

}  // namespace plover::shorts
