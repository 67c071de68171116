#pragma once
// A k-d tree over points in the plane, answering "the nearest point not yet
// taken, the lowest rank among equally near ones" without visiting every
// point: the pairing of array groups by position asks it once per group.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace plover::lvs {

// Points are removed as they are taken, and a subtree whose points are all
// gone is skipped. A subtree is skipped too when its bounding box lies
// strictly farther than the best found (the box's distance never exceeds the
// computed distance of a point inside, rounding included), so every answer
// equals that of a full scan in rank order.
class KdTree {
 public:
  struct Point {
    double x = 0.0;  // finite
    double y = 0.0;  // finite
    std::uint32_t rank = 0;  // below the tree's rank count, one point each
  };
  // (distance, rank): the lesser is the better choice.
  using Choice = std::pair<double, std::uint32_t>;

  // Ranks run below `rank_count`; a rank need not have a point.
  KdTree(std::vector<Point> points, std::size_t rank_count);

  // Replaces `best` (which may hold a choice made elsewhere) with the
  // nearest point to the finite (x, y) whose rank is not `taken`, should it
  // be the lesser choice.
  void nearest(double x, double y, const std::vector<std::uint8_t>& taken, std::optional<Choice>& best) const {
    if (!nodes_.empty()) search(0, x, y, taken, best);
  }

  // The point of `rank` is gone (nothing when the rank has none).
  void remove(std::uint32_t rank) {
    for (std::uint32_t node = leaf_of_[rank]; node != kNoNode; node = nodes_[node].parent) --nodes_[node].alive;
  }

 private:
  static constexpr std::uint32_t kNoNode = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint32_t kLeafSize = 8;
  struct Node {
    double lo_x, lo_y, hi_x, hi_y;
    std::uint32_t begin, end;
    std::uint32_t left = kNoNode;
    std::uint32_t right = kNoNode;
    std::uint32_t parent;
    std::uint32_t alive;
  };

  std::uint32_t build(std::uint32_t begin, std::uint32_t end, std::uint32_t parent);
  double box_distance(const Node& node, double x, double y) const;
  void search(std::uint32_t index, double x, double y, const std::vector<std::uint8_t>& taken,
              std::optional<Choice>& best) const;

  std::vector<Point> points_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> leaf_of_;  // per rank: the leaf holding its point
};

}  // namespace plover::lvs
