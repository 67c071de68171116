#pragma once
// The chain geometry: the polygons of the checked layers placed in top-cell
// coordinates (micrometres) and tagged with the chain of the instance that
// drew them.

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

struct ChainedPolygon {
  Ring polygon;  // closed, micrometres, top-cell coordinates, no holes
  ChainIndex chain = 0;
  LayerKey layer;
};

// A closed ring of the points (the first point appended when the last
// differs from it), or none for 2 points or fewer.
std::optional<Ring> make_geo_polygon(std::span<const GeoPoint> points);

// Appends every polygon of a cell placed by `placement`, scaled from
// database units to micrometres by `scale`, as a ring of `chain`. Fails only
// beyond the run's PolygonBudget.
Status add_polygons_to_chain(const LayerPolygons& cell, const LayerList& layers, const extract::Placement& placement,
                             ChainIndex chain, std::vector<ChainedPolygon>& out, double scale, PolygonBudget& budget);

// What the walk over flattened cells needs, handed down unchanged.
struct ChainRunContext {
  const gds::GdsData& layout;
  const ChainAssignment& chains;
  const extract::FlattenSet& cell_names;  // components opened up into sub-instances
  const InstanceNameMap& instance_mapping;
  double scale = 0.0;  // micrometres per database unit
  PolygonBudget& budget;
};

// The instances of a flattened cell placed by `placement`: those of further
// flattened components are walked in turn (named prefix~name~...), the others
// give their cell's polygons to the chain of their (mapped) name. The cell's
// own boundaries are not collected. A flattened cell met again inside itself
// is skipped, and the walk keeps its own stack, so no layout recurses
// without end.
Status collect_chain_polygons_recursive(const ChainRunContext& context, std::string_view cell_name,
                                        std::string_view prefix, const extract::Placement& placement,
                                        CellPolygonCache& cache, std::vector<ChainedPolygon>& out);

// The chain geometry of a whole layout: every instance of the top cell (as
// above, with the instance's own placement), then the top cell's own
// boundaries as the chain "top-cell polygons" (appended to `chains` only when
// there are some). No top cell: nothing.
Status collect_chain_polygons(const gds::GdsData& layout, ChainAssignment& chains,
                              const extract::FlattenSet& cell_names, const InstanceNameMap& instance_mapping,
                              CellPolygonCache& cache, PolygonBudget& budget, std::vector<ChainedPolygon>& out);

}  // namespace plover::shorts
