#include "shorts/detect_shorts.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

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

// What the pairing needs of one merged layer: each shape's chain, box and
// points, chains ascending and each chain's shapes in the engine's order.
// The shapes themselves are dropped once summed up and merged again only
// for the chain pairs whose overlaps may count.
struct LayerSummary {
  std::size_t layer = 0;  // position in the run's LayerList
  std::vector<ChainIndex> owner;
  std::vector<GridBox> boxes;
  std::vector<std::uint64_t> points;       // outer ring plus holes
  std::vector<std::uint32_t> first_shape;  // by chain, and one past the last chain
  std::vector<char> present;               // by chain: the chain has polygons here
  bool any = false;

  bool has(ChainIndex chain) const { return chain < present.size() && present[chain]; }
};

struct ShapeFacts {
  GridBox box;
  std::uint64_t points = 0;
};

// Candidate shape pairs of one ordered chain pair: shapes of the first chain
// on side one and of the second on side two whose boxes touch, and a bound
// on the area of any piece of their overlap.
struct Candidates {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> second;
  double area_bound = 0.0;  // square grid units
};

using ChainPair = std::pair<ChainIndex, ChainIndex>;

// The boxes' common part, widened by two grid units each way (the engine
// rounds the crossing points it makes to the grid): every piece of the
// overlap of two shapes lies inside it. The sides are told in whole units
// (they fit: coordinates stay within 2^60), then as doubles.
double overlap_box_area(const GridBox& a, const GridBox& b) {
  const ClipperLib::cInt dx = std::min(a.max_x, b.max_x) - std::max(a.min_x, b.min_x);
  const ClipperLib::cInt dy = std::min(a.max_y, b.max_y) - std::max(a.min_y, b.min_y);
  return (static_cast<double>(std::max<ClipperLib::cInt>(dx, 0)) + 4.0) *
         (static_cast<double>(std::max<ClipperLib::cInt>(dy, 0)) + 4.0);
}

// Groups touching shape pairs by chain pair, shapes in list order.
std::map<ChainPair, Candidates> group_pairs(const BoxPairs& pairs, const LayerSummary& one, const LayerSummary& two,
                                            bool order_chains) {
  std::map<ChainPair, Candidates> groups;
  for (auto [p, q] : pairs) {
    ChainIndex a = one.owner[p];
    ChainIndex b = two.owner[q];
    if (a == b) continue;
    const double area = overlap_box_area(one.boxes[p], two.boxes[q]);
    if (order_chains && a > b) {
      std::swap(a, b);
      std::swap(p, q);
    }
    Candidates& group = groups[{a, b}];
    group.first.push_back(p);
    group.second.push_back(q);
    group.area_bound += area;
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

// One overlap to compute: the candidate shapes of chain `a` on side one and
// of chain `b` on side two.
struct OverlapJob {
  const LayerSummary* one = nullptr;
  const Candidates* group = nullptr;
  const LayerSummary* two = nullptr;
  ChainIndex a = 0;
  ChainIndex b = 0;
  std::vector<Ring> rings;
};

// The merged chains one batch of overlaps may hold at once (in points of
// their regions, 16 bytes each): a batch is merged, intersected and freed
// before the next begins.
constexpr std::uint64_t kOverlapBatchPoints = std::uint64_t{1} << 22;
// Overlaps whose budget is taken before they are computed together.
constexpr std::size_t kOverlapJobsPerChunk = 256;

class ShortFinder {
 public:
  ShortFinder(const ChainAssignment& chains, const ChainPlacements& placements, const LayerList& layers, double dbu,
              const PortFilter& filter)
      : chains_(chains), placements_(placements), by_chain_(placements, chains.size()), layers_(layers), scale_(dbu),
        filter_(filter) {
    const PlacedExtent extent = placed_extent(placements, dbu);
    frame_ = GridFrame::for_extent(extent.extent, dbu);
    box_comparisons_.emplace(kBaseBoxComparisons + kBoxComparisonsPerShape * placements.polygon_count);
    overlap_points_.emplace(kBaseOverlapPoints + kOverlapPointsPerPlacedPoint * extent.ring_points);
  }

  const LayerSummary& summary(LayerKey key) {
    auto it = summaries_.find(key);
    if (it == summaries_.end()) it = summaries_.emplace(key, summarise(key)).first;
    return it->second;
  }

  LayerSummary summarise(LayerKey key) const {
    LayerSummary out;
    out.layer = static_cast<std::size_t>(layer_index(layers_, key.layer, key.datatype));
    const std::size_t chain_count = chains_.size();
    out.present.assign(chain_count, 0);
    std::vector<std::vector<ShapeFacts>> facts(chain_count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chain_count, 16), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t c = r.begin(); c != r.end(); ++c) {
        if (cancel_requested()) return;  // the caller gives up
        const auto chain = static_cast<ChainIndex>(c);
        if (!chain_has_layer(placements_, by_chain_, chain, out.layer)) continue;
        out.present[c] = 1;
        for (const GridShape& shape : merge_chain(placements_, by_chain_, chain, out.layer, frame_, scale_)) {
          std::uint64_t points = shape.outer.size();
          for (const GridPath& hole : shape.holes) points += hole.size();
          facts[c].push_back({shape.box, points});
        }
      }
    });
    out.first_shape.assign(chain_count + 1, 0);
    for (std::size_t c = 0; c < chain_count; ++c) {
      out.any = out.any || out.present[c];
      out.first_shape[c] = static_cast<std::uint32_t>(out.boxes.size());
      for (const ShapeFacts& shape : facts[c]) {
        out.owner.push_back(static_cast<ChainIndex>(c));
        out.boxes.push_back(shape.box);
        out.points.push_back(shape.points);
      }
      std::vector<ShapeFacts>().swap(facts[c]);
    }
    out.first_shape[chain_count] = static_cast<std::uint32_t>(out.boxes.size());
    return out;
  }

  // Takes the points of a group's overlap from the budget, as computing it
  // would: false when they are more than is left.
  bool take_overlap_points(const LayerSummary& one, const LayerSummary& two, const Candidates& group) {
    std::uint64_t points = 0;
    for (std::uint32_t k : group.first) points += one.points[k];
    for (std::uint32_t k : group.second) points += two.points[k];
    return overlap_points_->take(points) && !cancel_requested();
  }

  PloverError overlap_failure(const std::string& where) const {
    return cancel_requested() ? cancelled_error() : too_many_overlap_points(overlap_points_->limit(), where);
  }

  // Whether a piece of the group's overlap may reach the area threshold;
  // when none can, the engine is not asked (the pieces would all be
  // dropped). The bound is halved twice against the rounding of areas.
  bool may_count(const Candidates& group) const {
    return frame_.to_um2(group.area_bound) >= kMinOverlapAreaUm2 / 4.0;
  }

  // The overlap rings of the jobs from `begin` on: area at least the
  // threshold, exterior rings closed, in the engine's output order. False
  // when the run is cancelled meanwhile.
  bool compute(std::vector<OverlapJob>& jobs, std::size_t begin) const {
    while (begin < jobs.size()) {
      std::map<std::pair<std::size_t, ChainIndex>, std::size_t> slot;
      std::vector<std::pair<const LayerSummary*, ChainIndex>> wanted;
      std::uint64_t points = 0;
      std::size_t end = begin;
      const auto want = [&](const LayerSummary* summary, ChainIndex chain) {
        if (!slot.try_emplace({summary->layer, chain}, wanted.size()).second) return;
        wanted.emplace_back(summary, chain);
        for (std::uint32_t k = summary->first_shape[chain]; k < summary->first_shape[chain + 1]; ++k)
          points += summary->points[k];
      };
      while (end < jobs.size() && (end == begin || points < kOverlapBatchPoints)) {
        want(jobs[end].one, jobs[end].a);
        want(jobs[end].two, jobs[end].b);
        ++end;
      }
      std::vector<std::vector<GridShape>> merged(wanted.size());
      tbb::parallel_for(std::size_t{0}, wanted.size(), [&](std::size_t w) {
        if (cancel_requested()) return;
        merged[w] = merge_chain(placements_, by_chain_, wanted[w].second, wanted[w].first->layer, frame_, scale_);
      });
      if (cancel_requested()) return false;
      tbb::parallel_for(begin, end, [&](std::size_t j) {
        if (cancel_requested()) return;
        OverlapJob& job = jobs[j];
        const auto shapes = [&](const LayerSummary& summary, ChainIndex chain, const std::vector<std::uint32_t>& list) {
          const std::vector<GridShape>& region = merged[slot.at({summary.layer, chain})];
          std::vector<const GridShape*> picked;
          for (std::uint32_t k : list) picked.push_back(&region[k - summary.first_shape[chain]]);
          return picked;
        };
        const std::vector<const GridShape*> a = shapes(*job.one, job.a, job.group->first);
        const std::vector<const GridShape*> b = shapes(*job.two, job.b, job.group->second);
        for (const GridShape& piece : intersect_regions(a, b))
          if (frame_.to_um2(piece.area()) >= kMinOverlapAreaUm2) job.rings.push_back(frame_.ring_of(piece.outer));
      });
      if (cancel_requested()) return false;
      begin = end;
    }
    return true;
  }

  // Computes the pending jobs once there are enough of them to share out,
  // so the budget is taken a chunk ahead of the work, as a run in one piece
  // would meet it (`done`: the jobs computed so far).
  bool compute_chunk(std::vector<OverlapJob>& jobs, std::size_t& done, bool last) const {
    if (!last && jobs.size() - done < kOverlapJobsPerChunk) return true;
    const bool finished = compute(jobs, done);
    done = jobs.size();
    return finished;
  }

  ShortError error(ChainIndex a, ChainIndex b, std::vector<Ring> rings) const {
    return {chains_.name_of(a), chains_.name_of(b), std::move(rings), chains_.ports_of(a), chains_.ports_of(b), {}};
  }

  Status same_layer(const std::vector<LayerKey>& short_layers, std::vector<ShortError>& out) {
    std::set<ChainPair> reported;
    for (const LayerKey& layer : short_layers) {
      const LayerSummary& shapes = summary(layer);
      if (cancel_requested()) return cancelled_error();
      if (!shapes.any) continue;
      const std::string where = "on layer " + layer_text(layer);
      const std::optional<BoxPairs> pairs = touching_pairs(shapes.boxes, {box_pairs_, *box_comparisons_});
      if (!pairs) return sweep_overflow(box_pairs_, *box_comparisons_, where);
      const auto groups = group_pairs(*pairs, shapes, shapes, true);
      // In ascending (i, j), i < j: the budget first, then the overlaps
      // that may count, then the shorts in that order.
      std::vector<ChainPair> checked;  // by job
      std::vector<OverlapJob> jobs;
      std::size_t done = 0;
      for (const auto& [pair, group] : groups) {
        if (reported.contains(pair)) continue;
        if (!take_overlap_points(shapes, shapes, group)) return overlap_failure(where);
        if (!may_count(group)) continue;
        checked.push_back(pair);
        jobs.push_back({&shapes, &group, &shapes, pair.first, pair.second, {}});
        if (!compute_chunk(jobs, done, false)) return cancelled_error();
      }
      if (!compute_chunk(jobs, done, true)) return cancelled_error();
      for (std::size_t job = 0; job < jobs.size(); ++job) {
        const ChainPair& pair = checked[job];
        std::vector<Ring>& rings = jobs[job].rings;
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
      const LayerSummary& one = summary(first_layer);
      const LayerSummary& two = summary(second_layer);
      if (cancel_requested()) return cancelled_error();
      if (!one.any || !two.any) continue;
      const std::string where = "across layers " + layer_text(first_layer) + " and " + layer_text(second_layer);
      const std::optional<BoxPairs> pairs = touching_pairs(one.boxes, two.boxes, {box_pairs_, *box_comparisons_});
      if (!pairs) return sweep_overflow(box_pairs_, *box_comparisons_, where);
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
      struct Visit {
        ChainPair key;
        std::vector<std::size_t> jobs;
      };
      std::vector<Visit> checked;
      std::vector<OverlapJob> jobs;
      std::size_t done = 0;
      for (const auto& [i, j] : visits) {
        const ChainPair key{std::min(i, j), std::max(i, j)};
        if (recorded.contains(key)) continue;
        Visit& visit = checked.emplace_back(Visit{key, {}});
        for (const ChainPair& directed : {ChainPair{i, j}, ChainPair{j, i}}) {
          const auto group = groups.find(directed);
          if (group == groups.end()) continue;
          if (!take_overlap_points(one, two, group->second)) return overlap_failure(where);
          if (!may_count(group->second)) continue;
          visit.jobs.push_back(jobs.size());
          jobs.push_back({&one, &group->second, &two, directed.first, directed.second, {}});
        }
        if (!compute_chunk(jobs, done, false)) return cancelled_error();
      }
      if (!compute_chunk(jobs, done, true)) return cancelled_error();
      for (Visit& visit : checked) {
        std::vector<Ring> rings;
        for (std::size_t job : visit.jobs)
          for (Ring& ring : jobs[job].rings) rings.push_back(std::move(ring));
        filter_.apply(rings);
        if (rings.empty()) continue;
        recorded.insert(visit.key);
        edges.push_back({std::move(rings), visit.key.first, visit.key.second});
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
  const ChainPlacements& placements_;
  CellsByChain by_chain_;
  const LayerList& layers_;
  double scale_;
  GridFrame frame_;
  const PortFilter& filter_;
  std::map<LayerKey, LayerSummary> summaries_;
  WorkBudget box_pairs_{kMaxOverlappingBoxPairs};
  std::optional<WorkBudget> box_comparisons_;
  std::optional<WorkBudget> overlap_points_;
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
  ChainPlacements placements;
  if (Status collected = collect_chain_polygons(input.layout, chains, input.cell_names, input.instance_mapping, cache,
                                                budget, placements);
      !collected)
    return collected.error();
  if (placements.empty()) return out;

  const PortFilter filter(input.port_positions, input.position_tolerance);
  ShortFinder finder(chains, placements, layers, input.layout.dbu, filter);
  if (Status found = finder.same_layer(input.short_layers, out); !found) return found.error();
  Result<std::vector<ShortFinder::Edge>> edges = finder.cross_layer(input.connected_layers);
  if (!edges) return edges.error();
  finder.transitive(*edges, out);
  return out;
}

}  // namespace plover::shorts
