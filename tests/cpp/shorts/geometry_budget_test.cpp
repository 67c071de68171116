// The bounds on the short check's geometry work: a polygon's crossings with
// itself, counted before the boolean engine sees it, and the pairs of
// overlapping boxes, taken from a budget that stops the sweep.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "shorts/layer_polygons.hpp"
#include "shorts/polygon_grid.hpp"
#include "shorts/self_crossings.hpp"

namespace plover::shorts {
namespace {

using Outline = std::vector<gds::GdsPoint>;

// The star polygon {n / step}: its points on a circle, each joined to the
// one `step` further on.
Outline star(int n, int step) {
  Outline points;
  for (int k = 0; k < n; ++k) {
    const double angle = 2 * std::numbers::pi * k * step / n;
    points.push_back({static_cast<std::int32_t>(std::lround(10000 * std::cos(angle))),
                      static_cast<std::int32_t>(std::lround(10000 * std::sin(angle)))});
  }
  return points;
}

TEST(SelfCrossings, CountsMeetingEdgesThatAreNotNeighbours) {
  struct Case {
    const char* name;
    Outline outline;
    std::uint64_t crossings;
  };
  const Case cases[] = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0},
      {"square closed as GDS writes it", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 0},
      {"repeated points", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}}, 0},
      {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 1},
      {"pentagram", star(5, 2), 5},
      {"heptagram", star(7, 3), 14},
      {"comb, edges side by side", {{0, 0}, {1, 0}, {1, 100}, {2, 100}, {2, 0}, {3, 0}, {3, 100}, {4, 100}, {4, -1},
                                    {0, -1}}, 0},
      {"two corners on one point: four edge pairs meet", {{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}}, 4},
      {"triangle", {{0, 0}, {10, 0}, {0, 10}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(count_self_crossings(c.outline, 1000), c.crossings) << c.name;
}

TEST(SelfCrossings, StopsPastTheLimit) {
  const Outline big_star = star(1001, 500);
  EXPECT_EQ(count_self_crossings(big_star, 4096), 4097u);
  EXPECT_EQ(count_self_crossings(star(7, 3), 13), 14u);
  EXPECT_EQ(count_self_crossings(star(7, 3), 14), 14u);
}

TEST(TouchingPairs, TakesEachPairFromTheBudget) {
  WorkBudget comparisons(1000);
  const std::vector<GridBox> pile(4, GridBox{0, 0, 10, 10});  // 6 pairs
  WorkBudget enough(6);
  const std::optional<BoxPairs> all = touching_pairs(pile, {enough, comparisons});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 6u);
  WorkBudget short_by_one(5);
  EXPECT_FALSE(touching_pairs(pile, {short_by_one, comparisons}));
  EXPECT_TRUE(short_by_one.exhausted());
  const std::vector<GridBox> other(3, GridBox{5, 5, 20, 20});  // 4 x 3 pairs across
  WorkBudget across(11);
  EXPECT_FALSE(touching_pairs(pile, other, {across, comparisons}));
  WorkBudget across_enough(12);
  EXPECT_EQ(touching_pairs(pile, other, {across_enough, comparisons})->size(), 12u);
}

TEST(TouchingPairs, TakesEachComparisonFromTheBudget) {
  // A column: every box meets every other in x and none in y, so the sweep
  // compares each with all before it (45 comparisons) and pairs none.
  std::vector<GridBox> column;
  for (int k = 0; k < 10; ++k) column.push_back({0, 20 * k, 10, 20 * k + 10});
  WorkBudget pairs(100);
  WorkBudget enough(45);
  EXPECT_EQ(touching_pairs(column, {pairs, enough})->size(), 0u);
  WorkBudget short_by_one(44);
  EXPECT_FALSE(touching_pairs(column, {pairs, short_by_one}));
  EXPECT_TRUE(short_by_one.exhausted());
  EXPECT_FALSE(pairs.exhausted());
}

}  // namespace
}  // namespace plover::shorts
