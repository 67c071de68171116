/*
 * Snaps micrometre rings to an integer grid, runs Clipper unions and intersections there, and
 * finds touching bounding boxes with a sweep. A GridFrame fixes the scale, and paths combined with
 * each other must come from the same frame. union_region and intersect_regions both read their
 * Clipper result through add_tree, which also fills the boxes that the pair search can work on.
 * Both touching_pairs overloads share one sweep and draw on the caller's budgets; after an empty
 * optional, sweep_overflow turns those budgets into an error.
 */
#include "shorts/polygon_grid.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace plover::shorts {

namespace {

// Grid coordinates reach 2^60, so a difference reaches 2^61, a product 2^122 and the sum of two
// products 2^123: too wide for 64 bits, but within 128.
__extension__ typedef __int128 Wide;

using ClipperLib::cInt;

// Sign of the cross product of (b - a) and (c - b), exact for all grid values.
int turn(const GridPoint& a, const GridPoint& b, const GridPoint& c) {
  const Wide cross = static_cast<Wide>(b.X - a.X) * static_cast<Wide>(c.Y - b.Y) -
                     static_cast<Wide>(b.Y - a.Y) * static_cast<Wide>(c.X - b.X);
  return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

// GetNext walks the whole tree, nested levels included, so an island inside a hole turns up as an
// outer node and becomes its own shape. A hole is a direct child of the outer ring around it,
// which is why one level of Childs is enough.
void add_tree(const ClipperLib::PolyTree& tree, std::vector<GridShape>& out) {
  for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
    if (node->IsHole() || node->Contour.size() < 3) continue;
    GridShape& shape = out.emplace_back();
    shape.outer = node->Contour;
    for (const ClipperLib::PolyNode* child : node->Childs)
      if (child->IsHole() && child->Contour.size() >= 3) shape.holes.push_back(child->Contour);
    shape.box = GridBox::of(shape.outer);
  }
}

}  // namespace

GridBox GridBox::of(const GridPath& path) {
  GridBox box;
  // The default box has min 0 above max -1, and that inversion is the mark of an empty box which
  // include and the sweep test for.
  if (path.empty()) return box;
  box = {path[0].X, path[0].Y, path[0].X, path[0].Y};
  for (const GridPoint& point : path) {
    box.min_x = std::min(box.min_x, point.X);
    box.max_x = std::max(box.max_x, point.X);
    box.min_y = std::min(box.min_y, point.Y);
    box.max_y = std::max(box.max_y, point.Y);
  }
  return box;
}

void GridBox::include(const GridBox& other) {
  if (other.min_x > other.max_x) return;
  // An empty box must be replaced, not widened: taking the min and max with its 0 and -1 would
  // stretch the result to the origin.
  if (min_x > max_x) {
    *this = other;
    return;
  }
  min_x = std::min(min_x, other.min_x);
  min_y = std::min(min_y, other.min_y);
  max_x = std::max(max_x, other.max_x);
  max_y = std::max(max_y, other.max_y);
}

// Starts at 2^10 units per database unit and halves until the extent fits. With dbu 0.001, an
// extent of 1e6 um is 1e9 database units, about 1e12 on the grid, so the exponent stays 10 and the
// scale is 1,024,000 per um. An extent of 1e15 um is 1e18 database units, which fits under 2^60
// (about 1.15e18) only at exponent 0. An unusable dbu counts as 0.001, and a non-finite extent as
// 0.
GridFrame GridFrame::for_extent(double extent_um, double dbu) {
  const double units_per_dbu_um = (dbu > 0.0 && std::isfinite(dbu)) ? 1.0 / dbu : 1000.0;
  const double extent = std::isfinite(extent_um) ? std::fabs(extent_um) * units_per_dbu_um : 0.0;
  int exponent = 10;
  while (exponent > -1100 && std::ldexp(extent, exponent) > std::ldexp(1.0, 60)) --exponent;
  return {std::ldexp(units_per_dbu_um, exponent)};
}

GridPoint GridFrame::to_grid(const GeoPoint& point) const {
  return {static_cast<cInt>(std::llround(point.x * units_per_um)), static_cast<cInt>(std::llround(point.y * units_per_um))};
}

GridPath GridFrame::path_of(const Ring& ring) const {
  GridPath path;
  std::size_t count = ring.size();
  if (count > 1 && ring.front() == ring.back()) --count;
  path.reserve(count);
  for (std::size_t i = 0; i < count; ++i) path.push_back(to_grid(ring[i]));
  return path;
}

Ring GridFrame::ring_of(const GridPath& path) const {
  Ring ring;
  ring.reserve(path.size() + 1);
  for (const GridPoint& point : path) ring.push_back(to_um(point));
  if (!ring.empty()) ring.push_back(ring.front());
  return ring;
}

// Clipper's Area is signed by ring direction, so magnitudes are used and the result does not
// depend on how the rings are wound.
double GridShape::area() const {
  double total = std::fabs(ClipperLib::Area(outer));
  for (const GridPath& hole : holes) total -= std::fabs(ClipperLib::Area(hole));
  return std::fabs(total);
}

// Turning one way is not enough: a five-pointed star does so too, but winds twice and reverses in
// x four times. The second test therefore counts changes of x direction around the ring. A square
// goes right, then left, which is one change in the loop and one more where the last direction
// meets the first, so 2 passes. Points all on one line leave direction at 0 and fail.
bool is_convex_simple(const GridPath& path) {
  // Distinct consecutive points only.
  GridPath points;
  points.reserve(path.size());
  for (const GridPoint& point : path)
    if (points.empty() || !(points.back() == point)) points.push_back(point);
  while (points.size() > 1 && points.back() == points.front()) points.pop_back();
  const std::size_t n = points.size();
  if (n < 3) return false;
  int direction = 0;
  int x_changes = 0;
  int last_dx = 0;
  int first_dx = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const GridPoint& a = points[i];
    const GridPoint& b = points[(i + 1) % n];
    const GridPoint& c = points[(i + 2) % n];
    const int t = turn(a, b, c);
    if (t == 0) {
      // Collinear: going on is fine, turning back is not.
      const Wide dot = static_cast<Wide>(b.X - a.X) * static_cast<Wide>(c.X - b.X) +
                       static_cast<Wide>(b.Y - a.Y) * static_cast<Wide>(c.Y - b.Y);
      if (dot < 0) return false;
    } else if (direction == 0) {
      direction = t;
    } else if (t != direction) {
      return false;
    }
    const int dx = b.X > a.X ? 1 : (b.X < a.X ? -1 : 0);
    if (dx != 0) {
      if (first_dx == 0) first_dx = dx;
      if (last_dx != 0 && dx != last_dx) ++x_changes;
      last_dx = dx;
    }
  }
  if (first_dx != 0 && last_dx != first_dx) ++x_changes;
  // Turning one way and sweeping x forth and back once: one winding.
  return direction != 0 && x_changes <= 2;
}

std::vector<GridShape> union_region(std::span<const GridPath> polygons) {
  std::vector<GridShape> out;
  ClipperLib::Paths normalised;
  bool all_convex = true;
  for (const GridPath& polygon : polygons) {
    if (polygon.size() < 3) continue;
    if (is_convex_simple(polygon)) {
      GridPath& path = normalised.emplace_back(polygon);
      // Nonzero filling adds up windings, so a clockwise polygon over a counter-clockwise one
      // would sum to 0 and open a hole. With both counter-clockwise the overlap sums to 2 and
      // stays filled.
      if (!ClipperLib::Orientation(path)) ClipperLib::ReversePath(path);
      continue;
    }
    all_convex = false;
    // The polygon's own even-odd region as rings of consistent orientation
    // (outer counter-clockwise, holes clockwise): nonzero filling of the
    // whole set below is then the union of the regions.
    // (A plain union: strictly simple output, which SimplifyPolygon would
    // also ask for, is not needed here.)
    ClipperLib::Clipper own;
    own.AddPath(polygon, ClipperLib::ptSubject, true);
    ClipperLib::Paths region;
    own.Execute(ClipperLib::ctUnion, region, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    for (GridPath& ring : region) normalised.push_back(std::move(ring));
  }
  if (normalised.empty()) return out;
  // One convex polygon is its own union, so it is returned with its points as given, including
  // repeated or collinear ones.
  if (all_convex && normalised.size() == 1) {
    GridShape& shape = out.emplace_back();
    shape.outer = std::move(normalised[0]);
    shape.box = GridBox::of(shape.outer);
    return out;
  }
  ClipperLib::Clipper clipper;
  clipper.AddPaths(normalised, ClipperLib::ptSubject, true);
  ClipperLib::PolyTree tree;
  clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  add_tree(tree, out);
  return out;
}

// Even-odd filling makes a hole empty whatever its direction, since a point there lies inside two
// rings of its side. It also means shapes within one side must not overlap, or their common area
// would cancel.
std::vector<GridShape> intersect_regions(std::span<const GridShape* const> a, std::span<const GridShape* const> b) {
  ClipperLib::Clipper clipper;
  for (const GridShape* shape : a) {
    clipper.AddPath(shape->outer, ClipperLib::ptSubject, true);
    clipper.AddPaths(shape->holes, ClipperLib::ptSubject, true);
  }
  for (const GridShape* shape : b) {
    clipper.AddPath(shape->outer, ClipperLib::ptClip, true);
    clipper.AddPaths(shape->holes, ClipperLib::ptClip, true);
  }
  ClipperLib::PolyTree tree;
  clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  std::vector<GridShape> out;
  add_tree(tree, out);
  return out;
}

namespace {

// Sweep along x over the boxes of one or two sides; `side` says which side
// each box belongs to (all 0 for one side). Pairs are reported across sides
// only when two sides are given; the sweep stops when a report says false.
template <class Report>
bool sweep(std::span<const GridBox> boxes, std::span<const std::uint8_t> side, bool two_sided, WorkBudget& comparisons,
           Report report) {
  std::vector<std::uint32_t> order(boxes.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t p, std::uint32_t q) {
    // Ties go to the lower index, so the visiting order, and with it the budget use, is the same
    // on each run.
    return boxes[p].min_x != boxes[q].min_x ? boxes[p].min_x < boxes[q].min_x : p < q;
  });
  std::vector<std::uint32_t> active[2];
  for (std::uint32_t i : order) {
    const GridBox& box = boxes[i];
    if (box.min_x > box.max_x) continue;  // empty
    const int own = two_sided ? side[i] : 0;
    const int other = two_sided ? 1 - own : 0;
    for (int s = 0; s < (two_sided ? 2 : 1); ++s) {
      std::vector<std::uint32_t>& list = active[s];
      // The full list length is charged before the scan, ended boxes included. For x ranges 0..2,
      // 2..5 and 3..4 the charges are 0, 1 and 2: the second box meets the first at x = 2, the
      // third drops the first and is tested against the second.
      if (!comparisons.take(list.size())) return false;
      std::size_t kept = 0;
      for (std::size_t k = 0; k < list.size(); ++k) {
        const std::uint32_t j = list[k];
        // Boxes arrive by rising min_x, so one that ended before this box cannot reach a later one
        // and is dropped for good. The strict comparison keeps boxes that share just an edge.
        if (boxes[j].max_x < box.min_x) continue;  // ended before this box begins
        list[kept++] = j;
        if (s == other && boxes[j].min_y <= box.max_y && box.min_y <= boxes[j].max_y && !report(j, i))
          return false;
      }
      list.resize(kept);
    }
    active[own].push_back(i);
  }
  return true;
}

}  // namespace

std::optional<BoxPairs> touching_pairs(std::span<const GridBox> boxes, const SweepBudgets& budgets) {
  BoxPairs pairs;
  const bool done = sweep(boxes, {}, false, budgets.comparisons, [&](std::uint32_t p, std::uint32_t q) {
    // A spent budget stops the sweep, and the pairs found so far are discarded, so a caller does
    // not mistake a partial list for a full one.
    if (!budgets.pairs.take(1)) return false;
    pairs.emplace_back(std::min(p, q), std::max(p, q));
    return true;
  });
  if (!done) return std::nullopt;
  return pairs;
}

std::optional<BoxPairs> touching_pairs(std::span<const GridBox> a, std::span<const GridBox> b,
                                       const SweepBudgets& budgets) {
  std::vector<GridBox> boxes(a.begin(), a.end());
  boxes.insert(boxes.end(), b.begin(), b.end());
  std::vector<std::uint8_t> side(boxes.size(), 0);
  std::fill(side.begin() + static_cast<std::ptrdiff_t>(a.size()), side.end(), std::uint8_t{1});
  const auto first_b = static_cast<std::uint32_t>(a.size());
  BoxPairs pairs;
  const bool done = sweep(boxes, side, true, budgets.comparisons, [&](std::uint32_t p, std::uint32_t q) {
    if (!budgets.pairs.take(1)) return false;
    // The sweep reports the earlier-starting box first, whichever side it is from. Indices of a
    // lie below first_b, so ordering the two puts a's first: with 3 boxes in a, a report of (4, 2)
    // becomes (2, 1).
    if (p > q) std::swap(p, q);
    pairs.emplace_back(p, q - first_b);
    return true;
  });
  if (!done) return std::nullopt;
  return pairs;
}

PloverError sweep_overflow(const WorkBudget& pairs, const WorkBudget& comparisons, const std::string& where) {
  // exhausted() is set only by a refused take, so this is meaningful after a sweep that gave up;
  // if comparisons did not run out, the pairs did.
  if (comparisons.exhausted())
    return PloverError{GdsError{"the bounding boxes of the shapes " + where + " take more than " +
                                std::to_string(comparisons.limit()) + " comparisons to pair"}};
  return PloverError{GdsError{"the shapes " + where + " overlap in more than " + std::to_string(pairs.limit()) +
                              " pairs of bounding boxes"}};
}

}  // namespace plover::shorts
