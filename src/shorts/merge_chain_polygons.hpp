#pragma once
// Each chain's polygons on one layer key, merged into one region.

#include <span>
#include <vector>

#include "shorts/chain_polygons.hpp"
#include "shorts/polygon_grid.hpp"

namespace plover::shorts {

// The region of one chain on one layer key.
struct ChainGeometry {
  ChainIndex chain = 0;
  std::vector<GridShape> shapes;  // disjoint; empty when every polygon had no area
};

// Every chain with polygons on the layer key, in ascending chain index.
using MergedLayer = std::vector<ChainGeometry>;

// The largest absolute coordinate (micrometres) of the polygons, for
// choosing the grid.
double polygon_extent(std::span<const ChainedPolygon> polygons);

// Per chain, the union of its polygons on `layer` (each filled by the
// even-odd rule on its own), computed in one boolean operation per chain.
// It is the region that folding the polygons one by one into a union gives.
MergedLayer merge_chain_polygons_for_layer(std::span<const ChainedPolygon> polygons, LayerKey layer,
                                           const GridFrame& frame);

}  // namespace plover::shorts
