/*
 * Counts the pairs of non-neighbouring edges of a closed outline that meet, stopping once a limit
 * is passed. The outline is first reduced to distinct consecutive points, then its edges are swept
 * by rising lowest y against a list of edges still open at that height. Pairs that survive the
 * neighbour and x-range tests go to segments_meet, which decides in exact integer arithmetic.
 * Touching and overlapping edges count as well as true crossings.
 */
#include "shorts/self_crossings.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

namespace plover::shorts {

namespace {

__extension__ typedef __int128 Wide;

struct Point {
  std::int64_t x;
  std::int64_t y;
  bool operator==(const Point&) const = default;
};

// Sign of the cross product of (b - a) and (c - a), exact.
int orientation(const Point& a, const Point& b, const Point& c) {
  const Wide cross = static_cast<Wide>(b.x - a.x) * (c.y - a.y) - static_cast<Wide>(b.y - a.y) * (c.x - a.x);
  return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

// Whether c, collinear with a and b, lies within their box.
bool within(const Point& a, const Point& b, const Point& c) {
  return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
         c.y <= std::max(a.y, b.y);
}

bool segments_meet(const Point& a, const Point& b, const Point& c, const Point& d) {
  const int o1 = orientation(a, b, c);
  const int o2 = orientation(a, b, d);
  const int o3 = orientation(c, d, a);
  const int o4 = orientation(c, d, b);
  // The segments meet when each one's ends are not on the same side of the other. Collinear
  // overlaps escape this test, as all four signs are 0, and are caught by the box checks: for
  // (0,0)-(4,0) and (2,0)-(6,0), c lies within a and b.
  if (o1 != o2 && o3 != o4) return true;
  return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) || (o3 == 0 && within(c, d, a)) ||
         (o4 == 0 && within(c, d, b));
}

}  // namespace

std::uint64_t count_self_crossings(std::span<const gds::GdsPoint> outline, std::uint64_t limit) {
  std::vector<Point> points;
  points.reserve(outline.size());
  for (const gds::GdsPoint& point : outline) {
    const Point next{point.x, point.y};
    if (points.empty() || !(points.back() == next)) points.push_back(next);
  }
  while (points.size() > 1 && points.back() == points.front()) points.pop_back();
  const std::size_t n = points.size();
  if (n < 4) return 0;  // a triangle's edges are all neighbours

  // Edge i runs from point i to point i + 1 (the last back to the first).
  const auto start = [&](std::size_t i) -> const Point& { return points[i]; };
  const auto end = [&](std::size_t i) -> const Point& { return points[(i + 1) % n]; };
  const auto low_y = [&](std::size_t i) { return std::min(start(i).y, end(i).y); };
  const auto high_y = [&](std::size_t i) { return std::max(start(i).y, end(i).y); };
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return low_y(a) < low_y(b); });

  std::uint64_t crossings = 0;
  std::vector<std::size_t> active;
  for (const std::size_t edge : order) {
    const std::int64_t y = low_y(edge);
    // The strict comparison keeps an edge whose top is exactly at y, since it can still touch the
    // new one.
    std::erase_if(active, [&](std::size_t other) { return high_y(other) < y; });
    const std::int64_t min_x = std::min(start(edge).x, end(edge).x);
    const std::int64_t max_x = std::max(start(edge).x, end(edge).x);
    for (const std::size_t other : active) {
      const std::size_t gap = edge > other ? edge - other : other - edge;
      // The gap n - 1 is the closing pair, edge 0 and the last edge. In the bow tie (0,0), (4,4),
      // (4,0), (0,4) that leaves edges 0 and 2, which cross, and 1 and 3, which are apart in x, so
      // the count is 1.
      if (gap == 1 || gap == n - 1) continue;  // neighbours share a point
      if (std::max(start(other).x, end(other).x) < min_x || std::min(start(other).x, end(other).x) > max_x) continue;
      if (segments_meet(start(edge), end(edge), start(other), end(other)) && ++crossings > limit) return crossings;
    }
    active.push_back(edge);
  }
  return crossings;
}

}  // namespace plover::shorts
