/*
 * Walks the top cell's instances and notes, for each one whose name has a chain, which cell lies
 * where, without moving any polygon. Flattened components are opened on an explicit stack until
 * instances that are not flattened are reached; both paths end in add_instance and place_cell,
 * which charge the shared budget. The top cell's own boundaries come last, as an extra chain.
 * placed_ring later turns a noted cell's polygon into a closed ring in the top cell's scaled
 * coordinates.
 */
#include "shorts/chain_polygons.hpp"

#include <unordered_set>

#include "common/cell_name.hpp"
#include "extract/transform.hpp"

namespace plover::shorts {

namespace {

extract::Placement placement_of(const gds::GdsInstanceRef& instance) {
  // Magnification is recorded by the loader but never applied.
  return {instance.x, instance.y, instance.rotation, instance.mirrored};
}

// The cached component name of each cell name, and whether it is opened up.
class Components {
 public:
  explicit Components(const extract::FlattenSet& cell_names) : cell_names_(cell_names) {}
  // The name is simplified and looked up once per distinct cell. The map keeps views, so the cell
  // names must outlive this object.
  bool flattened(std::string_view cell) {
    auto [it, inserted] = flattened_.try_emplace(cell, false);
    if (inserted) it->second = cell_names_.contains(simplify_cell_name(cell));
    return it->second;
  }

 private:
  const extract::FlattenSet& cell_names_;
  std::unordered_map<std::string_view, bool> flattened_;
};

// Takes a placed cell's points from the budget and notes it.
Status place_cell(const LayerPolygons& cell, const extract::Placement& placement, ChainIndex chain,
                  PolygonBudget& budget, ChainPlacements& out) {
  bool any = false;
  for (const PolygonList& list : cell.layers) {
    if (list.empty()) continue;
    // Every point in the list is charged, including those of polygons too short to be counted
    // below.
    if (Status taken = budget.take(list.points.size()); !taken) return taken;
    for (std::size_t k = 0; k < list.size(); ++k)
      if (list.polygon(k).size() >= 3) {
        ++out.polygon_count;
        any = true;
      }
  }
  // Only the cell's address is kept, so the cell must stay in place for as long as `out` is used.
  if (any) out.cells.push_back({&cell, placement, chain});
  return success();
}

// Gives the polygons of a non-flattened instance to the chain of its name.
Status add_instance(const ChainRunContext& context, std::string_view name, std::string_view cell,
                    const extract::Placement& placement, CellPolygonCache& cache, ChainPlacements& out) {
  std::string key(name);
  if (!context.instance_mapping.empty())
    if (const auto mapped = context.instance_mapping.find(key); mapped != context.instance_mapping.end())
      key = mapped->second;
  const auto chain = context.chains.chain_of.find(key);
  // The chain is looked up before the cell is extracted, so an instance without a chain costs no
  // budget.
  if (chain == context.chains.chain_of.end()) return success();
  Result<const LayerPolygons*> polygons = cache.extract_cell(cell);
  if (!polygons) return polygons.error();
  return place_cell(**polygons, placement, chain->second, context.budget, out);
}

// Visits sub-instances depth first. Names grow along the way: bend inside arm inside the top
// instance mzi is looked up as "mzi~arm~bend".
Status walk_flattened(const ChainRunContext& context, Components& components, std::string_view cell_name,
                      std::string_view prefix, const extract::Placement& placement, CellPolygonCache& cache,
                      ChainPlacements& out) {
  const gds::GdsCellData* root = context.layout.get_cell(cell_name);
  if (!root) return success();
  struct Opening {
    const gds::GdsCellData* cell;
    std::string path;
    extract::PlacementFrame frame;
    std::size_t next = 0;
  };
  // Holds the cells on the current path only. A cell leaves the set when its entry is popped, so
  // it can be opened again beside itself but not inside itself.
  std::unordered_set<std::string_view> opening{root->name};
  std::vector<Opening> stack;
  stack.push_back({root, std::string(prefix), extract::PlacementFrame(placement)});
  while (!stack.empty()) {
    Opening& top = stack.back();
    if (top.next == top.cell->instances.size()) {
      opening.erase(top.cell->name);
      stack.pop_back();
      continue;
    }
    // The cursor moves before anything is pushed, so the parent resumes at the next child.
    const gds::GdsInstanceRef& child = top.cell->instances[top.next++];
    std::string path = top.path + "~" + std::string(child.name);
    // The frame already carries all placements above, so the result is in top-cell coordinates at
    // any depth.
    const extract::Placement composed = extract::compose_placement(top.frame, placement_of(child));
    if (components.flattened(child.cell)) {
      const gds::GdsCellData* cell = context.layout.get_cell(child.cell);
      if (!cell || opening.contains(cell->name)) continue;
      opening.insert(cell->name);
      stack.push_back({cell, std::move(path), extract::PlacementFrame(composed)});  // `top` is invalid from here
      continue;
    }
    if (Status added = add_instance(context, path, child.cell, composed, cache, out); !added) return added;
  }
  return success();
}

}  // namespace

// For a turn of 90, origin (100, 0), mirroring and scale 0.001, the point (10, 5) becomes (10,
// -5), then (5, 10), then (105, 10), and ends at (0.105, 0.01).
PlacementTransform::PlacementTransform(const extract::Placement& placement, double scale_)
    : ox(static_cast<double>(placement.x)), oy(static_cast<double>(placement.y)), mirrored(placement.mirrored),
      scale(scale_) {
  turn_of(placement.rotation, cos_r, sin_r);
}

std::optional<Ring> make_geo_polygon(std::span<const GeoPoint> points) {
  // The points are counted before closing, so a triangle of 3 points passes and comes back with 4.
  if (points.size() <= 2) return std::nullopt;
  Ring ring(points.begin(), points.end());
  if (!(ring.back() == ring.front())) ring.push_back(ring.front());
  return ring;
}

Ring placed_ring(const PlacedCell& placed, std::size_t layer, std::size_t k, double scale) {
  const PlacementTransform transform(placed.placement, scale);
  const std::span<const GeoPoint> points = placed.cell->layers[layer].polygon(k);
  Ring ring;
  ring.reserve(points.size() + 1);
  for (const GeoPoint& point : points) ring.push_back(transform.apply(point));
  // Equal points stay equal under the transform, so a ring that was already closed gets no second
  // closing point.
  if (!ring.empty() && !(ring.back() == ring.front())) ring.push_back(ring.front());
  return ring;
}

Status collect_chain_polygons(const gds::GdsData& layout, ChainAssignment& chains,
                              const extract::FlattenSet& cell_names, const InstanceNameMap& instance_mapping,
                              CellPolygonCache& cache, PolygonBudget& budget, ChainPlacements& out) {
  const std::optional<std::string_view> top_name = layout.top_cell_name();
  if (!top_name) return success();
  const gds::GdsCellData* top = layout.get_cell(*top_name);
  if (!top) return success();
  const ChainRunContext context{layout, chains, cell_names, instance_mapping, budget};
  Components components(cell_names);
  for (const gds::GdsInstanceRef& instance : top->instances) {
    const extract::Placement placement = placement_of(instance);
    Status added = components.flattened(instance.cell)
                       ? walk_flattened(context, components, instance.cell, instance.name, placement, cache, out)
                       : add_instance(context, instance.name, instance.cell, placement, cache, out);
    if (!added) return added;
  }

  Result<LayerPolygons> own = cache.own_boundaries(*top_name);
  if (!own) return own.error();
  if (own->empty()) return success();
  // The boundaries move to `out` before they are placed, because the placed cell keeps a pointer
  // to them and `own` ends with this function.
  out.top_own = std::make_unique<LayerPolygons>(std::move(own).value());
  // Added after the walk, so it takes the last index and leaves the others unchanged. It has no
  // entry in chain_of and no end ports.
  const ChainIndex chain = chains.add(std::string(kTopCellPolygonsChain), {});
  return place_cell(*out.top_own, extract::Placement{}, chain, budget, out);
}

}  // namespace plover::shorts
