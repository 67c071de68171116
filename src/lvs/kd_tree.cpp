/*
 * Finds the nearest point not yet taken, the lower rank winning among equal distances. The
 * constructor splits the points recursively into nodes with bounding boxes, reordering them so
 * that each node owns one contiguous range. A search goes down from a node, nearer child first,
 * and skips boxes that cannot improve on the best choice so far. It relies on both the caller's
 * taken flags and the nodes' alive counts, which must agree: a node at zero is passed over without
 * a look at the flags.
 */
#include "lvs/kd_tree.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace plover::lvs {

namespace {

// A distance as choices are ordered by it: one that is not a number counts
// as infinite.
double ordered_distance(double x1, double y1, double x2, double y2) {
  const double dx = x1 - x2;
  const double dy = y1 - y2;
  const double d = std::sqrt(dx * dx + dy * dy);
  return std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
}

}  // namespace

KdTree::KdTree(std::vector<Point> points, std::size_t rank_count) : points_(std::move(points)) {
  // Every point's rank must be below rank_count, since build uses it as an index here.
  leaf_of_.assign(rank_count, kNoNode);
  if (!points_.empty()) build(0, static_cast<std::uint32_t>(points_.size()), kNoNode);
}

std::uint32_t KdTree::build(std::uint32_t begin, std::uint32_t end, std::uint32_t parent) {
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  Node node{points_[begin].x, points_[begin].y, points_[begin].x, points_[begin].y, begin, end,
            kNoNode, kNoNode, parent, end - begin};
  for (std::uint32_t k = begin; k < end; ++k) {
    node.lo_x = std::min(node.lo_x, points_[k].x);
    node.lo_y = std::min(node.lo_y, points_[k].y);
    node.hi_x = std::max(node.hi_x, points_[k].x);
    node.hi_y = std::max(node.hi_y, points_[k].y);
  }
  // Pushed before the children, so the root is node 0. The recursion may reallocate nodes_, which
  // is why the child links are set through the index afterwards.
  nodes_.push_back(node);
  if (end - begin <= kLeafSize) {
    for (std::uint32_t k = begin; k < end; ++k) leaf_of_[points_[k].rank] = index;
    return index;
  }
  // Splits the longer side of the box at the median: a range from 10 to 17 has its middle at 13,
  // leaving 3 points left and 4 right.
  const bool by_x = node.hi_x - node.lo_x >= node.hi_y - node.lo_y;
  const std::uint32_t middle = begin + (end - begin) / 2;
  std::nth_element(points_.begin() + begin, points_.begin() + middle, points_.begin() + end,
                   [by_x](const Point& a, const Point& b) { return by_x ? a.x < b.x : a.y < b.y; });
  const std::uint32_t left = build(begin, middle, index);
  const std::uint32_t right = build(middle, end, index);
  nodes_[index].left = left;
  nodes_[index].right = right;
  return index;
}

// Zero inside the box, otherwise a lower bound for its points: for x 2 to 5 and y 0 to 1, the
// query (8, 5) gives 3 and 4, so 5.
double KdTree::box_distance(const Node& node, double x, double y) const {
  const double dx = x < node.lo_x ? node.lo_x - x : (x > node.hi_x ? x - node.hi_x : 0.0);
  const double dy = y < node.lo_y ? node.lo_y - y : (y > node.hi_y ? y - node.hi_y : 0.0);
  return std::sqrt(dx * dx + dy * dy);
}

void KdTree::search(std::uint32_t index, double x, double y, const std::vector<std::uint8_t>& taken,
                    std::optional<Choice>& best) const {
  const Node& node = nodes_[index];
  if (node.alive == 0) return;
  // Strictly greater, because a box at exactly the best distance may still hold a lower rank.
  if (best && box_distance(node, x, y) > best->first) return;
  if (node.left == kNoNode) {
    for (std::uint32_t k = node.begin; k < node.end; ++k) {
      const Point& point = points_[k];
      if (taken[point.rank]) continue;
      const Choice choice{ordered_distance(x, y, point.x, point.y), point.rank};
      if (!best || choice < *best) best = choice;
    }
    return;
  }
  std::uint32_t first = node.left;
  std::uint32_t second = node.right;
  // Visiting the nearer box first tightens best early, so the second is more often skipped.
  if (box_distance(nodes_[second], x, y) < box_distance(nodes_[first], x, y)) std::swap(first, second);
  search(first, x, y, taken, best);
  search(second, x, y, taken, best);
}

}  // namespace plover::lvs
