#include "shorts/detect_shorts.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/cancellation.hpp"
#include "common/union_find.hpp"
#include "shorts/merge_chain_polygons.hpp"

namespace plover::shorts {

namespace {

using netlist::InstancePort;

// Port positions sorted by x, for the centroid test.
class PortFilter {
 public:
  PortFilter(const extract::PortGeometryTable& positions, double tolerance) : tolerance_(tolerance) {
    points_.reserve(positions.size());
    for (const extract::PortGeometryTable::Spot& spot : positions.spots()) points_.push_back({spot.x, spot.y});
    std::sort(points_.begin(), points_.end(), [](const GeoPoint& a, const GeoPoint& b) { return a.x < b.x; });
  }

  // Whether some port lies within the tolerance of the point in x and y.
  bool near_port(const GeoPoint& point) const {
    // A widened window by x, then the exact test of the rule.
    const double reach = std::fabs(tolerance_) * 2.0 + 1e-9 * (1.0 + std::fabs(point.x));
    auto it = std::lower_bound(points_.begin(), points_.end(), point.x - reach,
                               [](const GeoPoint& p, double x) { return p.x < x; });
    for (; it != points_.end() && it->x <= point.x + reach; ++it)
      if (std::fabs(point.x - it->x) <= tolerance_ && std::fabs(point.y - it->y) <= tolerance_) return true;
    return false;
  }

  // Drops the rings whose point centroid (closing point included) is near a
  // port; rings without points stay.
  void apply(std::vector<Ring>& rings) const {
    std::erase_if(rings, [&](const Ring& ring) {
      if (ring.empty()) return false;
      GeoPoint sum;
      for (const GeoPoint& point : ring) {
        sum.x += point.x;
        sum.y += point.y;
      }
      const auto n = static_cast<double>(ring.size());
      return near_port({sum.x / n, sum.y / n});
    });
  }

 private:
  double tolerance_;
  std::vector<GeoPoint> points_;
};

// The shapes of one merged layer, flattened, with their chain and box.
struct LayerShapes {
  std::vector<const GridShape*> shapes;
  std::vector<ChainIndex> owner;
  std::vector<GridBox> boxes;
  std::vector<bool> present;  // by chain index: the chain has polygons here

  LayerShapes(const MergedLayer& merged, std::size_t chain_count) : present(chain_count, false) {
    for (const ChainGeometry& chain : merged) {
      if (chain.chain < present.size()) present[chain.chain] = true;
      for (const GridShape& shape : chain.shapes) {
        shapes.push_back(&shape);
        owner.push_back(chain.chain);
        boxes.push_back(shape.box);
      }
    }
  }
  bool has(ChainIndex chain) const { return chain < present.size() && present[chain]; }
};

// Candidate shape pairs of one ordered chain pair: shapes of the first chain
// on side one and of the second on side two whose boxes touch.
struct Candidates {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> second;
};

using ChainPair = std::pair<ChainIndex, ChainIndex>;

// Groups touching shape pairs by chain pair, shapes in list order.
std::map<ChainPair, Candidates> group_pairs(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs,
    const LayerShapes& one, const LayerShapes& two, bool order_chains) {
  std::map<ChainPair, Candidates> groups;
  for (auto [p, q] : pairs) {
    ChainIndex a = one.owner[p];
    ChainIndex b = two.owner[q];
    if (a == b) continue;
    if (order_chains && a > b) {
      std::swap(a, b);
      std::swap(p, q);
    }
    Candidates& group = groups[{a, b}];
    group.first.push_back(p);
    group.second.push_back(q);
  }
  for (auto& [key, group] : groups) {
    for (std::vector<std::uint32_t>* list : {&group.first, &group.second}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
  }
  return groups;
}

std::string layer_text(const LayerKey& layer) {
  return std::to_string(layer.layer) + "/" + std::to_string(layer.datatype);
}

PloverError too_many_overlap_points(std::uint64_t limit, const std::string& where) {
  return PloverError{GdsError{"the overlaps of the shapes " + where + " take more than " +
                              std::to_string(limit) + " polygon points to compute"}};
}

// What the overlap computations may hand the engine: in proportion to the
// placed geometry (see kOverlapPointsPerPlacedPoint).
std::uint64_t overlap_point_limit(const std::vector<ChainedPolygon>& polygons) {
  std::uint64_t placed = 0;
  for (const ChainedPolygon& polygon : polygons) placed += polygon.polygon.size();
  return kBaseOverlapPoints + kOverlapPointsPerPlacedPoint * placed;
}

class ShortFinder {
 public:
  ShortFinder(const ChainAssignment& chains, std::vector<ChainedPolygon>&& polygons, double dbu,
              const PortFilter& filter)
      : chains_(chains), polygons_(std::move(polygons)),
        frame_(GridFrame::for_extent(polygon_extent(polygons_), dbu)), filter_(filter),
        box_comparisons_(kBaseBoxComparisons + kBoxComparisonsPerShape * polygons_.size()),
        overlap_points_(overlap_point_limit(polygons_)) {}

  const MergedLayer& merged(LayerKey layer) {
    auto it = merged_.find(layer);
    if (it == merged_.end()) it = merged_.emplace(layer, merge_chain_polygons_for_layer(polygons_, layer, frame_)).first;
    return it->second;
  }

  // Overlap rings of the candidate shapes: area at least the threshold,
  // exterior rings closed, in the engine's output order. False when their
  // points are more than the budget has left.
  bool overlap_rings(const LayerShapes& one, const std::vector<std::uint32_t>& first, const LayerShapes& two,
                     const std::vector<std::uint32_t>& second, std::vector<Ring>& rings) {
    std::vector<const GridShape*> a;
    std::vector<const GridShape*> b;
    std::uint64_t points = 0;
    const auto add = [&points](std::vector<const GridShape*>& side, const GridShape* shape) {
      side.push_back(shape);
      points += shape->outer.size();
      for (const GridPath& hole : shape->holes) points += hole.size();
    };
    for (std::uint32_t k : first) add(a, one.shapes[k]);
    for (std::uint32_t k : second) add(b, two.shapes[k]);
    if (!overlap_points_.take(points) || cancel_requested()) return false;
    for (const GridShape& piece : intersect_regions(a, b))
      if (frame_.to_um2(piece.area()) >= kMinOverlapAreaUm2) rings.push_back(frame_.ring_of(piece.outer));
    return true;
  }

  ShortError error(ChainIndex a, ChainIndex b, std::vector<Ring> rings) const {
    return {chains_.name_of(a), chains_.name_of(b), std::move(rings), chains_.ports_of(a), chains_.ports_of(b), {}};
  }

  Status same_layer(const std::vector<LayerKey>& short_layers, std::vector<ShortError>& out) {
    std::set<ChainPair> reported;
    for (const LayerKey& layer : short_layers) {
      const MergedLayer& layer_chains = merged(layer);
      if (layer_chains.empty()) continue;
      const LayerShapes shapes(layer_chains, chains_.size());
      const std::string where = "on layer " + layer_text(layer);
      const std::optional<BoxPairs> pairs = touching_pairs(shapes.boxes, {box_pairs_, box_comparisons_});
      if (!pairs) return sweep_overflow(box_pairs_, box_comparisons_, where);
      const auto groups = group_pairs(*pairs, shapes, shapes, true);
      for (const auto& [pair, group] : groups) {  // ascending (i, j), i < j
        if (reported.contains(pair)) continue;
        std::vector<Ring> rings;
        if (!overlap_rings(shapes, group.first, shapes, group.second, rings))
          return cancel_requested() ? cancelled_error() : too_many_overlap_points(overlap_points_.limit(), where);
        filter_.apply(rings);
        if (rings.empty()) continue;
        reported.insert(pair);
        out.push_back(error(pair.first, pair.second, std::move(rings)));
      }
    }
    return success();
  }

  struct Edge {
    std::vector<Ring> rings;
    ChainIndex low = 0;
    ChainIndex high = 0;
  };

  Result<std::vector<Edge>> cross_layer(const std::vector<ConnectedLayers>& connected_layers) {
    std::set<ChainPair> recorded;
    std::vector<Edge> edges;
    for (const auto& [first_layer, second_layer] : connected_layers) {
      const MergedLayer& m1 = merged(first_layer);
      const MergedLayer& m2 = merged(second_layer);
      if (m1.empty() || m2.empty()) continue;
      const LayerShapes one(m1, chains_.size());
      const LayerShapes two(m2, chains_.size());
      const std::string where = "across layers " + layer_text(first_layer) + " and " + layer_text(second_layer);
      const std::optional<BoxPairs> pairs = touching_pairs(one.boxes, two.boxes, {box_pairs_, box_comparisons_});
      if (!pairs) return sweep_overflow(box_pairs_, box_comparisons_, where);
      const auto groups = group_pairs(*pairs, one, two, false);
      // Each unordered pair is met first as (i, j) with i on the first layer
      // and j on the second, taking i ascending, then j: (low, high) when the
      // first layer holds low and the second high, else (high, low).
      std::set<ChainPair> visits;
      for (const auto& [pair, group] : groups) {
        const ChainIndex low = std::min(pair.first, pair.second);
        const ChainIndex high = std::max(pair.first, pair.second);
        visits.insert(one.has(low) && two.has(high) ? ChainPair{low, high} : ChainPair{high, low});
      }
      for (const auto& [i, j] : visits) {
        const ChainPair key{std::min(i, j), std::max(i, j)};
        if (recorded.contains(key)) continue;
        std::vector<Ring> rings;
        for (const ChainPair& directed : {ChainPair{i, j}, ChainPair{j, i}}) {
          const auto group = groups.find(directed);
          if (group != groups.end() && !overlap_rings(one, group->second.first, two, group->second.second, rings))
            return cancel_requested() ? cancelled_error()
                                      : too_many_overlap_points(overlap_points_.limit(), where);
        }
        filter_.apply(rings);
        if (rings.empty()) continue;
        recorded.insert(key);
        edges.push_back({std::move(rings), key.first, key.second});
      }
    }
    return edges;
  }

  // Chains joined by cross-layer edges form components; the chains with
  // ports in a component are shorted to one another through the portless
  // ones. Components come in the order of their first edge; chains within
  // one in ascending index.
  void transitive(const std::vector<Edge>& edges, std::vector<ShortError>& out) const {
    if (edges.empty()) return;
    UnionFind forest(chains_.size());
    for (const Edge& edge : edges) forest.unite(edge.low, edge.high);
    struct Component {
      std::set<ChainIndex> members;
      std::vector<const Edge*> edges;
    };
    std::vector<Component> components;
    std::unordered_map<std::size_t, std::size_t> component_of_root;
    for (const Edge& edge : edges) {
      const std::size_t root = forest.find(edge.low);
      auto [it, inserted] = component_of_root.try_emplace(root, components.size());
      if (inserted) components.emplace_back();
      Component& component = components[it->second];
      component.members.insert(edge.low);
      component.members.insert(edge.high);
      component.edges.push_back(&edge);
    }
    for (const Component& component : components) {
      std::vector<ChainIndex> ended;
      std::vector<std::string> through;
      for (ChainIndex member : component.members) {
        if (!chains_.ports_of(member).empty())
          ended.push_back(member);
        else
          through.push_back(chains_.name_of(member));
      }
      if (ended.size() >= 2) {
        std::vector<Ring> rings;
        for (const Edge* edge : component.edges) rings.insert(rings.end(), edge->rings.begin(), edge->rings.end());
        for (std::size_t a = 0; a < ended.size(); ++a)
          for (std::size_t b = a + 1; b < ended.size(); ++b) {
            ShortError short_error = error(ended[a], ended[b], rings);
            short_error.through_chains = through;
            out.push_back(std::move(short_error));
          }
      } else {
        for (const Edge* edge : component.edges) out.push_back(error(edge->low, edge->high, edge->rings));
      }
    }
  }

 private:
  const ChainAssignment& chains_;
  std::vector<ChainedPolygon> polygons_;
  GridFrame frame_;
  const PortFilter& filter_;
  std::map<LayerKey, MergedLayer> merged_;
  WorkBudget box_pairs_{kMaxOverlappingBoxPairs};
  WorkBudget box_comparisons_;
  WorkBudget overlap_points_;
};

}  // namespace

LayerList checked_layers(const std::vector<LayerKey>& short_layers,
                         const std::vector<ConnectedLayers>& connected_layers) {
  LayerList layers;
  const auto add = [&](const LayerKey& key) {
    if (std::find(layers.begin(), layers.end(), key) == layers.end()) layers.push_back(key);
  };
  for (const LayerKey& key : short_layers) add(key);
  for (const auto& [first, second] : connected_layers) {
    add(first);
    add(second);
  }
  return layers;
}

Result<std::vector<ShortError>> detect_shorts(const ShortCheckInput& input) {
  std::vector<ShortError> out;
  if (input.short_layers.empty() && input.connected_layers.empty()) return out;
  const LayerList layers = checked_layers(input.short_layers, input.connected_layers);
  ChainAssignment chains = build_chain_assignment(input.netlist, input.component_ports, input.ends);

  PolygonBudget budget(input.point_limit);
  CellPolygonCache cache(input.layout, layers, budget);
  std::vector<ChainedPolygon> polygons;
  if (Status collected = collect_chain_polygons(input.layout, chains, input.cell_names, input.instance_mapping, cache,
                                                budget, polygons);
      !collected)
    return collected.error();
  if (polygons.empty()) return out;

  const PortFilter filter(input.port_positions, input.position_tolerance);
  ShortFinder finder(chains, std::move(polygons), input.layout.dbu, filter);
  if (Status found = finder.same_layer(input.short_layers, out); !found) return found.error();
  Result<std::vector<ShortFinder::Edge>> edges = finder.cross_layer(input.connected_layers);
  if (!edges) return edges.error();
  finder.transitive(*edges, out);
  return out;
}

}  // namespace plover::shorts
