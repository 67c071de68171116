// The k-d tree behind the pairing of array groups by position: its answer
// must be a full scan's, ties and removals included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "lvs/kd_tree.hpp"

namespace plover::lvs {
namespace {

using Choice = KdTree::Choice;

std::optional<Choice> nearest(const KdTree& tree, double x, double y, const std::vector<std::uint8_t>& taken,
                              std::optional<Choice> best = std::nullopt) {
  tree.nearest(x, y, taken, best);
  return best;
}

TEST(KdTree, NearestThenLowestRankAmongEquallyNear) {
  // The higher ranks come first, so a tie is not settled by the input order.
  KdTree tree({{5.0, 0.0, 1}, {3.0, 4.0, 0}, {1.0, 1.0, 2}, {-5.0, 0.0, 3}}, 4);
  std::vector<std::uint8_t> taken(4, 0);
  EXPECT_EQ(nearest(tree, 0.0, 0.0, taken), (Choice{std::sqrt(2.0), 2}));

  taken[2] = 1;
  tree.remove(2);
  EXPECT_EQ(nearest(tree, 0.0, 0.0, taken), (Choice{5.0, 0}));  // ranks 0, 1 and 3 all at 5
  taken[0] = 1;
  tree.remove(0);
  EXPECT_EQ(nearest(tree, 0.0, 0.0, taken), (Choice{5.0, 1}));

  // A choice made elsewhere stands unless a point is the lesser.
  EXPECT_EQ(nearest(tree, 0.0, 0.0, taken, Choice{0.0, 9}), (Choice{0.0, 9}));
  EXPECT_EQ(nearest(tree, 0.0, 0.0, taken, Choice{5.0, 0}), (Choice{5.0, 0}));
  EXPECT_EQ(nearest(tree, 0.0, 0.0, taken, Choice{std::numeric_limits<double>::infinity(), 0}), (Choice{5.0, 1}));

  taken.assign(4, 1);
  for (std::uint32_t rank = 0; rank < 4; ++rank) tree.remove(rank);
  EXPECT_EQ(nearest(tree, 0.0, 0.0, taken), std::nullopt);
}

TEST(KdTree, EmptyTreeAndRanksWithoutPoints) {
  const KdTree empty({}, 3);
  EXPECT_EQ(nearest(empty, 1.0, 2.0, std::vector<std::uint8_t>(3, 0)), std::nullopt);

  KdTree sparse({{2.0, 0.0, 4}}, 6);
  sparse.remove(1);  // a rank without a point changes nothing
  EXPECT_EQ(nearest(sparse, 0.0, 0.0, std::vector<std::uint8_t>(6, 0)), (Choice{2.0, 4}));
}

// Many points on a small grid (stacked and equally near ones everywhere),
// deep enough for several levels of leaves, taken one query at a time.
TEST(KdTree, EqualsAFullScanWhilePointsAreTaken) {
  std::mt19937 random(35);
  std::uniform_int_distribution<int> coordinate(-12, 12);
  constexpr std::uint32_t kRanks = 700;
  std::vector<std::optional<KdTree::Point>> by_rank(kRanks);
  std::vector<KdTree::Point> points;
  for (std::uint32_t rank = 0; rank < kRanks; ++rank) {
    if (rank % 7 == 3) continue;  // ranks without a point
    by_rank[rank] = KdTree::Point{coordinate(random) * 0.5, coordinate(random) * 0.25, rank};
    points.push_back(*by_rank[rank]);
  }
  std::shuffle(points.begin(), points.end(), random);
  KdTree tree(points, kRanks);
  std::vector<std::uint8_t> taken(kRanks, 0);
  for (std::size_t query = 0; query < points.size(); ++query) {
    const double x = coordinate(random) * 0.75;
    const double y = coordinate(random) * 0.5;
    std::optional<Choice> scanned;
    for (const auto& point : by_rank) {
      if (!point || taken[point->rank]) continue;
      const double dx = x - point->x;
      const double dy = y - point->y;
      const Choice choice{std::sqrt(dx * dx + dy * dy), point->rank};
      if (!scanned || choice < *scanned) scanned = choice;
    }
    const std::optional<Choice> found = nearest(tree, x, y, taken);
    ASSERT_EQ(found, scanned) << "query " << query << " at (" << x << ", " << y << ")";
    taken[found->second] = 1;
    tree.remove(found->second);
  }
  EXPECT_EQ(nearest(tree, 0.0, 0.0, taken), std::nullopt);
}

}  // namespace
}  // namespace plover::lvs
