/*
 * Groups placed cells by chain, measures them, and unions one chain's polygons on one layer in
 * grid units. CellsByChain is built first, and its index lists feed both chain_has_layer and
 * merge_chain. placed_extent is a separate pass over the same cells, whose extent can size the
 * GridFrame that merge_chain later snaps with. Both passes place points through
 * PlacementTransform, so they need the same scale for the frame to fit the coordinates.
 */
#include "shorts/merge_chain_polygons.hpp"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace plover::shorts {

CellsByChain::CellsByChain(const ChainPlacements& placements, std::size_t chain_count)
    : begin(chain_count + 1, 0), order(placements.cells.size()) {
  // A stable counting sort; cell.chain must be below chain_count. Counts go one slot up so that
  // the running sum turns them into starts: cells on chains 1, 0, 1 give counts 0, 1, 2, then
  // begin 0, 1, 3 and order 1, 0, 2.
  for (const PlacedCell& cell : placements.cells) ++begin[cell.chain + 1];
  for (std::size_t c = 0; c < chain_count; ++c) begin[c + 1] += begin[c];
  // The fill advances a copy of the starts, because of() still needs begin unchanged.
  std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
  for (std::size_t i = 0; i < placements.cells.size(); ++i)
    order[next[placements.cells[i].chain]++] = static_cast<std::uint32_t>(i);
}

PlacedExtent placed_extent(const ChainPlacements& placements, double scale) {
  // Per block, then folded in block order. The maximum skips NaN (it never
  // compares greater), so the fold is the same whatever the blocks.
  constexpr std::size_t kBlock = 4096;
  // Rounded up so the last, partly filled block is counted: 5000 cells make 2 blocks, the second
  // ending at 5000 through the min below.
  const std::size_t blocks = (placements.cells.size() + kBlock - 1) / kBlock;
  std::vector<PlacedExtent> partial(blocks);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks), [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t b = range.begin(); b != range.end(); ++b) {
      // A block writes to its own slot alone, so the parallel loop needs no lock.
      PlacedExtent& part = partial[b];
      const std::size_t end = std::min(placements.cells.size(), (b + 1) * kBlock);
      for (std::size_t i = b * kBlock; i < end; ++i) {
        const PlacedCell& placed = placements.cells[i];
        const PlacementTransform transform(placed.placement, scale);
        for (const PolygonList& list : placed.cell->layers)
          for (std::size_t k = 0; k < list.size(); ++k) {
            const std::span<const GeoPoint> points = list.polygon(k);
            if (points.size() < 3) continue;
            GeoPoint first;
            GeoPoint last;
            for (std::size_t p = 0; p < points.size(); ++p) {
              const GeoPoint at = transform.apply(points[p]);
              part.extent = std::max({part.extent, std::fabs(at.x), std::fabs(at.y)});
              if (p == 0) first = at;
              last = at;
            }
            // Counts the ring as closed: a square given as 4 points or as 5 with the first
            // repeated adds 5 either way.
            part.ring_points += points.size() + (last == first ? 0 : 1);
          }
      }
    }
  });
  PlacedExtent total;
  for (const PlacedExtent& part : partial) {
    total.extent = std::max(total.extent, part.extent);
    total.ring_points += part.ring_points;
  }
  return total;
}

// True means the list has an entry, not that it covers area: merge_chain skips polygons under
// three points and may still return no shapes.
bool chain_has_layer(const ChainPlacements& placements, const CellsByChain& by_chain, ChainIndex chain,
                     std::size_t layer) {
  for (std::uint32_t i : by_chain.of(chain))
    if (!placements.cells[i].cell->layers[layer].empty()) return true;
  return false;
}

std::vector<GridShape> merge_chain(const ChainPlacements& placements, const CellsByChain& by_chain, ChainIndex chain,
                                   std::size_t layer, const GridFrame& frame, double scale) {
  std::vector<GridPath> paths;
  for (std::uint32_t i : by_chain.of(chain)) {
    const PlacedCell& placed = placements.cells[i];
    const PolygonList& list = placed.cell->layers[layer];
    if (list.empty()) continue;
    const PlacementTransform transform(placed.placement, scale);
    for (std::size_t k = 0; k < list.size(); ++k) {
      const std::span<const GeoPoint> points = list.polygon(k);
      if (points.size() < 3) continue;
      // The closed ring's path: its closing point dropped, so the last
      // point goes only when it lands where the first does.
      GridPath& path = paths.emplace_back();
      path.reserve(points.size());
      const GeoPoint first = transform.apply(points.front());
      const GeoPoint last = transform.apply(points.back());
      // Compared after placing but before snapping. A three-point list that repeats its first
      // point leaves a path of two, which union_region skips.
      const std::size_t count = last == first ? points.size() - 1 : points.size();
      for (std::size_t p = 0; p < count; ++p) path.push_back(frame.to_grid(transform.apply(points[p])));
    }
  }
  return union_region(paths);
}

}  // namespace plover::shorts
