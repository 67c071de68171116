/*
 * Places cell polygons in top-cell coordinates and tags each ring with a chain.
 * collect_chain_polygons goes through the top cell's instances: an instance of a flattened cell is
 * opened by walk_flattened, any other goes straight to add_instance, which turns its name into a
 * chain. Both routes end in add_polygons_to_chain, which charges the shared budget, transforms the
 * points and appends to one output vector. The chain assignment must be built beforehand, because
 * instances are looked up in it by name. A failure stops the collection and leaves the rings
 * appended so far in the output.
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
  bool flattened(std::string_view cell) {
    // The name is simplified and looked up once per distinct cell; later calls reuse the stored
    // answer.
    auto [it, inserted] = flattened_.try_emplace(cell, false);
    if (inserted) it->second = cell_names_.contains(simplify_cell_name(cell));
    return it->second;
  }

 private:
  const extract::FlattenSet& cell_names_;
  // The keys are views into the layout's cell names, so the layout must outlive this object.
  std::unordered_map<std::string_view, bool> flattened_;
};

// Gives the polygons of a non-flattened instance to the chain of its name.
Status add_instance(const ChainRunContext& context, std::string_view name, std::string_view cell,
                    const extract::Placement& placement, CellPolygonCache& cache, std::vector<ChainedPolygon>& out) {
  std::string key(name);
  if (const auto mapped = context.instance_mapping.find(key); mapped != context.instance_mapping.end())
    key = mapped->second;
  const auto chain = context.chains.chain_of.find(key);
  // An instance without a chain is skipped without error, before the cache is asked for its cell.
  if (chain == context.chains.chain_of.end()) return success();
  Result<const LayerPolygons*> polygons = cache.extract_cell(cell);
  if (!polygons) return polygons.error();
  return add_polygons_to_chain(**polygons, cache.layers(), placement, chain->second, out, context.scale,
                               context.budget);
}

Status walk_flattened(const ChainRunContext& context, Components& components, std::string_view cell_name,
                      std::string_view prefix, const extract::Placement& placement, CellPolygonCache& cache,
                      std::vector<ChainedPolygon>& out) {
  const gds::GdsCellData* root = context.layout.get_cell(cell_name);
  if (!root) return success();
  struct Opening {
    const gds::GdsCellData* cell;
    std::string path;
    extract::PlacementFrame frame;
    // Index of the next instance to visit, so a parent resumes where it left off once a child cell
    // is finished.
    std::size_t next = 0;
  };
  // Names of the cells now on the stack. A name is erased when its cell is popped, so a cell may
  // be opened again by a sibling but not inside itself.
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
    const gds::GdsInstanceRef& child = top.cell->instances[top.next++];
    // With prefix "a", child "b" gets "a~b", and an instance "c" inside it "a~b~c"; this is the
    // name looked up in the mapping and the chains.
    std::string path = top.path + "~" + std::string(child.name);
    const extract::Placement composed = extract::compose_placement(top.frame, placement_of(child));
    if (components.flattened(child.cell)) {
      const gds::GdsCellData* cell = context.layout.get_cell(child.cell);
      // Only this instance is passed over; the walk goes on with its next sibling.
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

std::optional<Ring> make_geo_polygon(std::span<const GeoPoint> points) {
  if (points.size() <= 2) return std::nullopt;
  Ring ring(points.begin(), points.end());
  // Points a, b, c become a, b, c, a, while a, b, c, a stays as it is.
  if (!(ring.back() == ring.front())) ring.push_back(ring.front());
  return ring;
}

Status add_polygons_to_chain(const LayerPolygons& cell, const LayerList& layers, const extract::Placement& placement,
                             ChainIndex chain, std::vector<ChainedPolygon>& out, double scale, PolygonBudget& budget) {
  double cos_r = 1.0;
  double sin_r = 0.0;
  turn_of(placement.rotation, cos_r, sin_r);
  const double ox = static_cast<double>(placement.x);
  const double oy = static_cast<double>(placement.y);
  for (std::size_t layer = 0; layer < cell.layers.size(); ++layer) {
    const PolygonList& list = cell.layers[layer];
    if (list.empty()) continue;
    // Charged for every placement of the cell and before anything of this layer is appended;
    // points of polygons skipped below count too.
    if (Status taken = budget.take(list.points.size()); !taken) return taken;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const std::span<const GeoPoint> points = list.polygon(k);
      if (points.size() < 3) continue;
      ChainedPolygon& polygon = out.emplace_back();
      polygon.polygon.reserve(points.size() + 1);
      for (const GeoPoint& point : points) {
        // Mirroring comes before rotation, then the offset, then the scale. Mirrored point (10, 5)
        // with cos_r 0, sin_r 1, origin (100, 200) and scale 0.001 has y = -5, giving (105, 210)
        // and finally (0.105, 0.21).
        const double y = placement.mirrored ? -point.y : point.y;
        polygon.polygon.push_back({(point.x * cos_r - y * sin_r + ox) * scale, (point.x * sin_r + y * cos_r + oy) * scale});
      }
      if (!(polygon.polygon.back() == polygon.polygon.front())) polygon.polygon.push_back(polygon.polygon.front());
      polygon.chain = chain;
      // Entry k of the cell's layers belongs to entry k of the layer list, so both must keep the
      // same order.
      polygon.layer = layers[layer];
    }
  }
  return success();
}

Status collect_chain_polygons_recursive(const ChainRunContext& context, std::string_view cell_name,
                                        std::string_view prefix, const extract::Placement& placement,
                                        CellPolygonCache& cache, std::vector<ChainedPolygon>& out) {
  Components components(context.cell_names);
  return walk_flattened(context, components, cell_name, prefix, placement, cache, out);
}

Status collect_chain_polygons(const gds::GdsData& layout, ChainAssignment& chains,
                              const extract::FlattenSet& cell_names, const InstanceNameMap& instance_mapping,
                              CellPolygonCache& cache, PolygonBudget& budget, std::vector<ChainedPolygon>& out) {
  const std::optional<std::string_view> top_name = layout.top_cell_name();
  if (!top_name) return success();
  const gds::GdsCellData* top = layout.get_cell(*top_name);
  if (!top) return success();
  const ChainRunContext context{layout, chains, cell_names, instance_mapping, layout.dbu, budget};
  // Shared by the whole loop, so a cell name met under several top instances is checked once.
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
  // Added after the walk and without an entry in chain_of, so no instance name can resolve to it.
  // With 7 chains present it gets index 7, and its empty port list makes it a portless chain.
  const ChainIndex chain = chains.add(std::string(kTopCellPolygonsChain), {});
  return add_polygons_to_chain(*own, cache.layers(), extract::Placement{}, chain, out, layout.dbu, budget);
}

}  // namespace plover::shorts
