/*
 * Turns cell polygons into groups of port names, one cell at a time. Each cell's polygons become
 * closed rings with boxes; a box sweep proposes pairs, a layer table and an exact ring test
 * confirm them, and a union-find merges what touches. Ports are assigned only after all merging is
 * done, since a port is filed under its shape's final root. The work budgets and the polygon cache
 * are shared by the whole run, so any exceeded limit ends it with an error instead of partial
 * groups.
 */
#include "shorts/equivalent_ports.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "common/cell_name.hpp"
#include "common/union_find.hpp"
#include "shorts/cell_polygon_cache.hpp"
#include "shorts/chain_polygons.hpp"
#include "shorts/detect_shorts.hpp"
#include "shorts/polygon_grid.hpp"

namespace plover::shorts {

namespace {

// Wide enough for the cross product: coordinates below 2^62 differ by less than 2^63, the products
// stay below 2^126 and their difference below 2^127.
__extension__ typedef __int128 Wide;

struct Bounds {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
};

// Reads ring[0] first, so the ring must not be empty.
Bounds bounds_of(std::span<const GeoPoint> ring) {
  Bounds box{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
  for (const GeoPoint& point : ring) {
    box.min_x = std::min(box.min_x, point.x);
    box.max_x = std::max(box.max_x, point.x);
    box.min_y = std::min(box.min_y, point.y);
    box.max_y = std::max(box.max_y, point.y);
  }
  return box;
}

// Whole numbers this small multiply exactly in 128 bits.
bool small_whole(double value) { return value == std::floor(value) && std::fabs(value) < 0x1p62; }

// Sign of the cross product of (b - a) and (c - a): exact for whole
// coordinates (every unrotated layout), plain doubles otherwise.
int orientation(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c) {
  if (small_whole(a.x) && small_whole(a.y) && small_whole(b.x) && small_whole(b.y) && small_whole(c.x) &&
      small_whole(c.y)) {
    const auto w = [](double v) { return static_cast<Wide>(static_cast<long long>(v)); };
    const Wide cross = (w(b.x) - w(a.x)) * (w(c.y) - w(a.y)) - (w(b.y) - w(a.y)) * (w(c.x) - w(a.x));
    return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
  }
  const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

// Only a box test, so it means "on the segment" just for a p already known to be collinear with a
// and b; callers check for orientation 0 first.
bool on_segment(const GeoPoint& a, const GeoPoint& b, const GeoPoint& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool segments_meet(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c, const GeoPoint& d) {
  const int o1 = orientation(a, b, c);
  const int o2 = orientation(a, b, d);
  const int o3 = orientation(c, d, a);
  const int o4 = orientation(c, d, b);
  if (o1 != o2 && o3 != o4) return true;  // c, d on either side of ab and a, b of cd
  // Reached by collinear overlaps, where all four signs are 0: for (0,0)-(4,0) and (2,0)-(6,0), c
  // lies between a and b. An end touching the middle of the other segment already passes the test
  // above.
  if (o1 == 0 && on_segment(a, b, c)) return true;
  if (o2 == 0 && on_segment(a, b, d)) return true;
  if (o3 == 0 && on_segment(c, d, a)) return true;
  if (o4 == 0 && on_segment(c, d, b)) return true;
  return false;
}

// Even-odd containment of a point not on the ring.
bool inside(std::span<const GeoPoint> ring, const GeoPoint& p) {
  bool in = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const GeoPoint& a = ring[i];
    const GeoPoint& b = ring[j];
    // The strict comparison on both ends counts a vertex level with p for one side only, and rules
    // out horizontal edges, so b.y - a.y is not zero. In the square 0..4, p = (2,2) has only the
    // edge x = 4 to its right: one flip, inside.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

bool boxes_touch(const Bounds& a, const Bounds& b) {
  return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

// A whole-number box that holds the double box, for the sweep.
GridBox grid_box(const Bounds& box) {
  // Clamping keeps the cast to an integer defined for huge values. Rounding outwards may add pairs
  // but loses none.
  const auto down = [](double v) { return static_cast<ClipperLib::cInt>(std::clamp(std::floor(v), -0x1p62, 0x1p62)); };
  const auto up = [](double v) { return static_cast<ClipperLib::cInt>(std::clamp(std::ceil(v), -0x1p62, 0x1p62)); };
  return {down(box.min_x), down(box.min_y), up(box.max_x), up(box.max_y)};
}

struct Entry {
  std::size_t layer = 0;  // position in the layer list
  Ring ring;              // closed
  Bounds box;
};

}  // namespace

bool polygons_intersect(std::span<const GeoPoint> a, std::span<const GeoPoint> b) {
  if (a.empty() || b.empty()) return false;
  if (!boxes_touch(bounds_of(a), bounds_of(b))) return false;
  // There is no wrap-around edge here: both rings must repeat their first point at the end.
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    for (std::size_t j = 0; j + 1 < b.size(); ++j)
      if (segments_meet(a[i], a[i + 1], b[j], b[j + 1])) return true;
  // With no edges meeting, a ring lies wholly inside or wholly outside the other, so one vertex
  // decides. Both directions are needed because either ring may be the outer one.
  return inside(b, a[0]) || inside(a, b[0]);
}

Result<std::vector<DerivedPortGroup>> derive_equivalent_ports(const gds::GdsData& layout,
                                                              const std::vector<LayerKey>& short_layers,
                                                              const std::vector<ConnectedLayers>& connected_layers,
                                                              std::uint64_t point_limit) {
  std::vector<DerivedPortGroup> result;
  if (short_layers.empty() && connected_layers.empty()) return result;
  const LayerList layers = checked_layers(short_layers, connected_layers);
  const std::size_t n_layers = layers.size();
  // related[k * n + l]: shapes on layers k and l join when they touch.
  std::vector<bool> related(n_layers * n_layers, false);
  for (const LayerKey& key : short_layers) {
    const auto k = static_cast<std::size_t>(layer_index(layers, key.layer, key.datatype));
    // Shapes on a layer that appears only in connected pairs do not join each other directly, but
    // can still end up together through a shape on the partner layer.
    related[k * n_layers + k] = true;
  }
  for (const auto& [first, second] : connected_layers) {
    const auto k = static_cast<std::size_t>(layer_index(layers, first.layer, first.datatype));
    const auto l = static_cast<std::size_t>(layer_index(layers, second.layer, second.datatype));
    // Set both ways because a pair from the sweep may name its layers in either order.
    related[k * n_layers + l] = related[l * n_layers + k] = true;
  }

  // Created once, outside the loop, so the limits cover all cells together.
  PolygonBudget budget(point_limit);
  CellPolygonCache cache(layout, layers, budget);
  WorkBudget box_pairs(kMaxOverlappingBoxPairs);
  WorkBudget box_comparisons(kBaseBoxComparisons);
  WorkBudget edge_tests(kMaxShapeEdgeTests);
  std::vector<Entry> entries;
  for (const auto& [cell_name, ports] : layout.cell_ports) {
    if (ports.size() < 2) continue;
    Result<const LayerPolygons*> polygons = cache.extract_cell(cell_name);
    if (!polygons) return polygons.error();
    if ((*polygons)->empty()) continue;

    // Positions in this list are the union-find's element numbers, so each cell must start from an
    // empty list.
    entries.clear();
    for (std::size_t layer = 0; layer < n_layers; ++layer) {
      const PolygonList& list = (*polygons)->layers[layer];
      for (std::size_t k = 0; k < list.size(); ++k) {
        std::optional<Ring> ring = make_geo_polygon(list.polygon(k));
        if (!ring) continue;
        Entry& entry = entries.emplace_back();
        entry.layer = layer;
        // Taken before the ring is moved away below.
        entry.box = bounds_of(*ring);
        entry.ring = std::move(*ring);
      }
    }
    // Joining is the transitive closure of "related and touching", whatever
    // the order of the tests, so only pairs with touching boxes are tested.
    UnionFind forest(entries.size());
    std::vector<GridBox> boxes;
    boxes.reserve(entries.size());
    for (const Entry& entry : entries) boxes.push_back(grid_box(entry.box));
    std::optional<BoxPairs> pairs = touching_pairs(boxes, {box_pairs, box_comparisons});
    if (!pairs) return sweep_overflow(box_pairs, box_comparisons, "of cell '" + std::string(cell_name) + "'");
    // The joined shapes don't depend on order, but the edge tests spent do, since already joined
    // pairs are skipped. Sorting keeps the budget use repeatable.
    std::sort(pairs->begin(), pairs->end());
    for (const auto& [k, l] : *pairs) {
      const Entry& a = entries[k];
      const Entry& b = entries[l];
      if (!related[a.layer * n_layers + b.layer] || forest.same(k, l)) continue;
      // Rounded boxes can touch where the real ones don't: one ending at 1.2 and one starting at
      // 1.7 become 2 and 1. Dropping these here spends no edge tests.
      if (!boxes_touch(a.box, b.box)) continue;
      // Charged before the work, by point counts: two closed rectangles of 5 points cost 25.
      if (!edge_tests.take(static_cast<std::uint64_t>(a.ring.size()) * b.ring.size()))
        return PloverError{GdsError{"joining the shapes of cell '" + std::string(cell_name) + "' takes more than " +
                                    std::to_string(edge_tests.limit()) + " edge tests"}};
      if (polygons_intersect(a.ring, b.ring)) forest.unite(k, l);
    }

    // Roots in the order their first port arrives.
    std::vector<std::pair<std::size_t, std::vector<std::string>>> groups;
    // Maps a root to its place in groups, so output order follows the ports and not the hash.
    // Ports on roots 5, 2, 5 give group 0 with two names and group 1 with one, which is dropped
    // below.
    std::unordered_map<std::size_t, std::size_t> group_of_root;
    for (const gds::RawPort& port : ports) {
      const auto x = static_cast<double>(port.x);
      const auto y = static_cast<double>(port.y);
      // The first hit takes the port, so it joins at most one group; a port near no box is left
      // out. Only the box counts: a port in the notch of an L-shape is taken as on it.
      for (std::size_t k = 0; k < entries.size(); ++k) {
        const Bounds& box = entries[k].box;
        if (x < box.min_x - kPortShapeMargin || x > box.max_x + kPortShapeMargin ||
            y < box.min_y - kPortShapeMargin || y > box.max_y + kPortShapeMargin)
          continue;
        const std::size_t root = forest.find(k);
        auto [it, inserted] = group_of_root.try_emplace(root, groups.size());
        if (inserted) groups.emplace_back(root, std::vector<std::string>{});
        groups[it->second].second.push_back(port.name);
        break;
      }
    }
    const std::string component = simplify_cell_name(cell_name);
    for (auto& [root, names] : groups) {
      if (names.size() < 2) continue;
      std::stable_sort(names.begin(), names.end());
      result.push_back({component, std::move(names)});
    }
  }
  return result;
}

}  // namespace plover::shorts
