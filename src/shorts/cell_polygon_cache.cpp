/*
 * Collects, per requested layer, the polygons of a cell together with those of the cells it
 * references, in the cell's own coordinates. extract_cell walks the references depth first with a
 * stack of its own, taking shapes through add_boundary and copying finished children in through
 * place_polygons. Each finished cell is cached, so a cell placed many times is extracted once. All
 * points, read or copied, are charged to one shared budget, and running out of it ends the
 * extraction with an error.
 */
#include "shorts/cell_polygon_cache.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "shorts/self_crossings.hpp"

namespace plover::shorts {

// Quarter turns come from a table, so that grid coordinates stay exact where cos and sin would
// leave tiny remainders.
void turn_of(double degrees, double& cos_r, double& sin_r) {
  const double turns = degrees / 90.0;
  // The magnitude bound keeps the cast to an integer in range.
  if (std::isfinite(turns) && turns == std::floor(turns) && std::fabs(turns) < 1e15) {
    const auto quarter = static_cast<long long>(turns) % 4;
    static constexpr double kCos[4] = {1.0, 0.0, -1.0, 0.0};
    static constexpr double kSin[4] = {0.0, 1.0, 0.0, -1.0};
    // The remainder of a negative number is negative, hence the + 4: -90 degrees gives -1, then 3,
    // so cos 0 and sin -1; 450 degrees gives 5, then 1.
    const auto k = static_cast<std::size_t>((quarter + 4) % 4);
    cos_r = kCos[k];
    sin_r = kSin[k];
    return;
  }
  const double radians = degrees * (std::numbers::pi / 180.0);
  cos_r = std::cos(radians);
  sin_r = std::sin(radians);
}

// Mirrors about the x axis, then rotates, then shifts. Point (2, 1), mirrored, turned by 90
// degrees and placed at (10, 0), becomes (2, -1), then (1, 2), then (11, 2). `to` needs as many
// layers as `from` and must be a different object, as its lists grow while `from` is read.
Status place_polygons(const LayerPolygons& from, const extract::Placement& placement, LayerPolygons& to,
                      PolygonBudget& budget) {
  double cos_r = 1.0;
  double sin_r = 0.0;
  turn_of(placement.rotation, cos_r, sin_r);
  const double ox = static_cast<double>(placement.x);
  const double oy = static_cast<double>(placement.y);
  for (std::size_t layer = 0; layer < from.layers.size(); ++layer) {
    const PolygonList& source = from.layers[layer];
    if (source.empty()) continue;
    // Charged before the copy, so the budget also bounds memory. On failure the layers before this
    // one have already been added to `to`.
    if (Status taken = budget.take(source.points.size()); !taken) return taken;
    PolygonList& target = to.layers[layer];
    const std::size_t base = target.points.size();
    // Grown geometrically: a cell placing thousands of references would
    // otherwise copy its list once per reference.
    if (target.points.capacity() < base + source.points.size())
      target.points.reserve(std::max(base + source.points.size(), 2 * target.points.capacity()));
    for (const GeoPoint& point : source.points) {
      const double y = placement.mirrored ? -point.y : point.y;
      target.points.push_back({point.x * cos_r - y * sin_r + ox, point.x * sin_r + y * cos_r + oy});
    }
    // Each end is the index just past a polygon's last point, so it moves by the points already
    // there: ends 4 and 8 added to a list of 4 points become 8 and 12.
    for (std::size_t end : source.ends) target.ends.push_back(base + end);
  }
  return success();
}

CellPolygonCache::CellPolygonCache(const gds::GdsData& layout, LayerList layers, PolygonBudget& budget)
    : layout_(layout), layers_(std::move(layers)), budget_(budget) {
  // Gives an unknown cell a result with one empty list per layer, so callers can index it like any
  // other.
  empty_.layers.resize(layers_.size());
  for (const gds::GdsStructure& structure : layout_.library.structures) structures_.emplace(structure.name, &structure);
}

const gds::GdsStructure* CellPolygonCache::structure(std::string_view name) const {
  const auto found = structures_.find(name);
  return found == structures_.end() ? nullptr : found->second;
}

// Shapes that are no boundary, have fewer than 3 points or lie on a layer not asked for are passed
// over as success. The points are fetched only after those cheap tests.
Status CellPolygonCache::add_boundary(const gds::GdsShape& shape, std::string_view cell_name, LayerPolygons& out) {
  if (shape.kind != gds::ShapeKind::Boundary || shape.point_count < 3) return success();
  const int layer = layer_index(layers_, shape.layer, shape.datatype);
  if (layer < 0) return success();
  const std::vector<gds::GdsPoint> points = layout_.library.points(shape);
  if (points.size() < 3) return success();
  // Pays for the cell's own copy; each placement pays again. A 4-point square placed 100 times in
  // one parent costs 4 + 400 points.
  if (Status taken = budget_.take(points.size()); !taken) return taken;
  // Counted once per cell: placing a polygon changes none of its crossings.
  if (count_self_crossings(points, kMaxPolygonSelfCrossings) > kMaxPolygonSelfCrossings)
    return PloverError{GdsError{"a polygon of " + std::to_string(points.size()) + " points in cell '" +
                                std::string(cell_name) + "' on layer " + std::to_string(shape.layer) + "/" +
                                std::to_string(shape.datatype) + " crosses itself more than " +
                                std::to_string(kMaxPolygonSelfCrossings) + " times"}};
  PolygonList& list = out.layers[static_cast<std::size_t>(layer)];
  for (const gds::GdsPoint& point : points)
    list.points.push_back({static_cast<double>(point.x), static_cast<double>(point.y)});
  list.ends.push_back(list.points.size());
  return success();
}

// The cell's own shapes without its references. Nothing is cached, so each call reads the shapes
// and charges the budget again.
Result<LayerPolygons> CellPolygonCache::own_boundaries(std::string_view cell_name) {
  LayerPolygons out;
  out.layers.resize(layers_.size());
  const gds::GdsStructure* found = structure(cell_name);
  if (!found) return out;
  for (const gds::GdsElement& element : found->elements) {
    if (element.kind != gds::ElementKind::Shape) continue;
    if (Status added = add_boundary(found->shapes[element.index], cell_name, out); !added) return added.error();
  }
  return out;
}

Result<const LayerPolygons*> CellPolygonCache::extract_cell(std::string_view cell_name) {
  if (const auto hit = cached_.find(cell_name); hit != cached_.end()) return hit->second;
  const gds::GdsStructure* root = structure(cell_name);
  if (!root) return &empty_;

  // A frame per cell being extracted; a reference to a cell not yet cached
  // pushes that cell and leaves the parent at the same element, which then
  // finds the child in the cache.
  struct Frame {
    const gds::GdsStructure* structure;
    std::size_t next = 0;
    LayerPolygons polygons;
  };
  // The names of the cells on the stack, which is how a reference back to an open cell is noticed.
  std::unordered_set<std::string_view> extracting;
  std::vector<Frame> stack;
  const auto open = [&](const gds::GdsStructure* structure) {
    extracting.insert(structure->name);
    Frame& frame = stack.emplace_back();
    frame.structure = structure;
    frame.polygons.layers.resize(layers_.size());
  };
  open(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const gds::GdsStructure& current = *frame.structure;
    if (frame.next == current.elements.size()) {
      // cached_ keeps the address of this element, so entries_ must not move its elements as it
      // grows. `current` refers to the layout, not to the frame, and stays usable after the move.
      LayerPolygons& stored = entries_.emplace_back(std::move(frame.polygons));
      cached_.emplace(current.name, &stored);
      extracting.erase(current.name);
      stack.pop_back();
      continue;
    }
    const gds::GdsElement& element = current.elements[frame.next];
    if (element.kind == gds::ElementKind::Shape) {
      ++frame.next;
      if (Status added = add_boundary(current.shapes[element.index], current.name, frame.polygons); !added) return added.error();
      continue;
    }
    if (element.kind != gds::ElementKind::Reference) {
      ++frame.next;
      continue;
    }
    const gds::GdsReference& reference = current.references[element.index];
    // An array reference adds no polygons here.
    if (reference.is_array) {
      ++frame.next;
      continue;
    }
    if (const auto hit = cached_.find(reference.cell); hit != cached_.end()) {
      ++frame.next;
      const extract::Placement placement{reference.origin.x, reference.origin.y,
                                         reference.transform.angle.value_or(0.0), reference.transform.reflected};
      if (Status placed = place_polygons(*hit->second, placement, frame.polygons, budget_); !placed)
        return placed.error();
      continue;
    }
    const gds::GdsStructure* child = structure(reference.cell);
    // With A placing B and B placing A, the walk from A finishes B without A's polygons, then
    // places that B in A.
    if (!child || extracting.contains(reference.cell)) {
      ++frame.next;  // no such cell, or one already being extracted: nothing placed
      continue;
    }
    open(child);  // `frame` is invalid from here
  }
  // The root's frame is the last to finish, so its entry exists once the stack is empty.
  return cached_.at(cell_name);
}

}  // namespace plover::shorts
