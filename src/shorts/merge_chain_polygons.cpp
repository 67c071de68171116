/*
 * Computes the region each chain covers on one layer key by sorting the indices of the matching
 * polygons by chain and passing each run of equal chains to union_region in a single call.
 */
#include "shorts/merge_chain_polygons.hpp"

#include <algorithm>
#include <cmath>

namespace plover::shorts {

double polygon_extent(std::span<const ChainedPolygon> polygons) {
  double extent = 0.0;
  for (const ChainedPolygon& polygon : polygons)
    for (const GeoPoint& point : polygon.polygon) extent = std::max({extent, std::fabs(point.x), std::fabs(point.y)});
  return extent;
}

MergedLayer merge_chain_polygons_for_layer(std::span<const ChainedPolygon> polygons, LayerKey layer,
                                           const GridFrame& frame) {
  // The layer's polygons grouped by chain, list order kept within a chain.
  std::vector<std::uint32_t> picked;
  for (std::size_t i = 0; i < polygons.size(); ++i)
    if (polygons[i].layer == layer) picked.push_back(static_cast<std::uint32_t>(i));
  std::stable_sort(picked.begin(), picked.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return polygons[a].chain < polygons[b].chain; });
  MergedLayer merged;
  std::vector<GridPath> paths;
  // Each pass consumes one run of equal chains: sorted chains 1, 3, 3 give two passes and two
  // entries, in ascending order.
  for (std::size_t begin = 0; begin < picked.size();) {
    const ChainIndex chain = polygons[picked[begin]].chain;
    std::size_t end = begin;
    paths.clear();
    while (end < picked.size() && polygons[picked[end]].chain == chain)
      paths.push_back(frame.path_of(polygons[picked[end++]].polygon));
    // Pushed even when the union is empty, so a chain whose polygons have no area still has an
    // entry.
    merged.push_back({chain, union_region(paths)});
    begin = end;
  }
  return merged;
}

}  // namespace plover::shorts
