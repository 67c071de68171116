#pragma once
// The chain geometry: where each chain's cells lie. The walk notes every
// placed cell with its placement and chain; the polygons themselves are
// placed (top-cell micrometres) only when a chain's region is merged, one
// chain at a time, so a run never holds every placed polygon at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "extract/extraction_result.hpp"
#include "extract/port.hpp"
#include "gds/layout.hpp"
#include "shorts/cell_polygon_cache.hpp"
#include "shorts/chain_assignment.hpp"
#include "shorts/layer_polygons.hpp"
#include "shorts/short_error.hpp"

namespace plover::shorts {

// Layout instance name -> schematic instance name, for the instances the
// LVS run renamed; the chains are keyed by the new names.
using InstanceNameMap = std::unordered_map<std::string, std::string>;

// The name of the chain that holds the top cell's own boundaries.
inline constexpr std::string_view kTopCellPolygonsChain = "top-cell polygons";

// A closed ring of the points (the first point appended when the last
// differs from it), or none for 2 points or fewer.
std::optional<Ring> make_geo_polygon(std::span<const GeoPoint> points);

// Database units in a cell to micrometres in the top cell: mirror about x
// when set, turn, move by the origin, scale.
struct PlacementTransform {
  PlacementTransform(const extract::Placement& placement, double scale);

  GeoPoint apply(const GeoPoint& point) const {
    const double y = mirrored ? -point.y : point.y;
    return {(point.x * cos_r - y * sin_r + ox) * scale, (point.x * sin_r + y * cos_r + oy) * scale};
  }

  double cos_r = 1.0;
  double sin_r = 0.0;
  double ox = 0.0;
  double oy = 0.0;
  bool mirrored = false;
  double scale = 1.0;
};

// One cell placed for a chain: its polygons on the checked layers (owned by
// the run's CellPolygonCache, or by ChainPlacements for the top cell's own).
struct PlacedCell {
  const LayerPolygons* cell = nullptr;
  extract::Placement placement;
  ChainIndex chain = 0;
};

struct ChainPlacements {
  std::vector<PlacedCell> cells;  // walk order; cells without polygons left out
  std::unique_ptr<LayerPolygons> top_own;  // the top cell's own boundaries, when it has some
  std::uint64_t polygon_count = 0;  // polygons placed, over all checked layers

  bool empty() const { return cells.empty(); }
};

// A placed polygon of 3 points or more as the ring the check works on:
// closed (the first point repeated when the last differs from it).
Ring placed_ring(const PlacedCell& placed, std::size_t layer, std::size_t k, double scale);

// What the walk over flattened cells needs, handed down unchanged.
struct ChainRunContext {
  const gds::GdsData& layout;
  const ChainAssignment& chains;
  const extract::FlattenSet& cell_names;  // components opened up into sub-instances
  const InstanceNameMap& instance_mapping;
  PolygonBudget& budget;
};

// The chain geometry of a whole layout: every instance of the top cell gives
// its cell's polygons to the chain of its (mapped) name; instances of
// flattened components are walked in turn (named prefix~name~...; a
// flattened cell met again inside itself is skipped, and the walk keeps its
// own stack, so no layout recurses without end). Then the top cell's own
// boundaries, as the chain "top-cell polygons" (appended to `chains` only
// when there are some). No top cell: nothing. The points of every placement
// are taken from the budget in walk order.
Status collect_chain_polygons(const gds::GdsData& layout, ChainAssignment& chains,
                              const extract::FlattenSet& cell_names, const InstanceNameMap& instance_mapping,
                              CellPolygonCache& cache, PolygonBudget& budget, ChainPlacements& out);

}  // namespace plover::shorts
