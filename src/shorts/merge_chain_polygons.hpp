#pragma once
// Each chain's polygons on one layer key, merged into one region, a chain
// at a time: the polygons are placed and snapped to the grid as they are
// merged and dropped after it.

#include <cstdint>
#include <span>
#include <vector>

#include "shorts/chain_polygons.hpp"
#include "shorts/polygon_grid.hpp"

namespace plover::shorts {

// The placed cells of each chain, in walk order: chain c's are
// `order[begin[c]] .. order[begin[c + 1] - 1]` (indices into the cells).
struct CellsByChain {
  std::vector<std::uint32_t> begin;
  std::vector<std::uint32_t> order;

  CellsByChain(const ChainPlacements& placements, std::size_t chain_count);
  std::span<const std::uint32_t> of(ChainIndex chain) const {
    return {order.data() + begin[chain], begin[chain + 1] - begin[chain]};
  }
};

// The largest absolute coordinate (micrometres) of the placed polygons, for
// choosing the grid, and the points of their closed rings.
struct PlacedExtent {
  double extent = 0.0;
  std::uint64_t ring_points = 0;
};
PlacedExtent placed_extent(const ChainPlacements& placements, double scale);

// Whether the chain has polygons on the layer (its position in the run's
// LayerList).
bool chain_has_layer(const ChainPlacements& placements, const CellsByChain& by_chain, ChainIndex chain,
                     std::size_t layer);

// The union of one chain's polygons on the layer (each filled by the
// even-odd rule on its own) in one boolean operation: the region that
// folding them one by one into a union gives. Polygons go to the engine in
// walk order, each cell's in list order, so the result is the same whoever
// computes it.
std::vector<GridShape> merge_chain(const ChainPlacements& placements, const CellsByChain& by_chain, ChainIndex chain,
                                   std::size_t layer, const GridFrame& frame, double scale);

}  // namespace plover::shorts
