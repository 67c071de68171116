// The nearest-port search for open ports and the joint clues, on hand-built
// placed ports.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <tbb/task_arena.h>

#include "common/limits.hpp"
#include "extract/matching.hpp"
#include "extract/port_clues.hpp"

namespace plover::extract {
namespace {

// Checks the clue search on small layouts whose answers can be worked out by hand, and on a large
// random one against a plain scan. A test fills the ports of a Layout, then calls facts(), which
// derives the per-port types and identities and hands the result to nearest_port_clues,
// joint_clues or clue_of. The ports must be complete before facts() runs, and the Layout must
// outlive what it returns, since a later write to its types still shows there. Positions are in
// micrometres, while tolerances and clue offsets are in nanometres.
PlacedPort placed(std::uint32_t instance, std::uint32_t name, double x, double y, double orientation,
                  std::uint32_t cross_section = 7, std::uint32_t width = 0) {
  return {.instance = instance, .name = name, .kind = cross_section, .width = width,
          .x = x, .y = y, .orientation = orientation};
}

struct Layout {
  PlacedPorts ports;
  std::vector<std::uint32_t> types;
  // The width given to placed() is an index here: 0 selects 0.5 and 1 selects 0.45.
  std::vector<PortWidth> widths{PortWidth(0.5), PortWidth(0.45)};
  std::vector<std::uint32_t> identity;

  PlacedPortFacts facts() {
    // Only missing entries become 9, so ports share one type unless a test sets another.
    types.resize(ports.size(), 9);
    identity = identify_instance_ports(ports);
    return {ports, types, widths, identity};
  }
};

TEST(NearestPortClues, NearestFirstThenPlacedOrderWithinTheRadius) {
  Layout layout;
  layout.ports = {placed(0, 1, 0.0, 0.0, 0.0),       // the open port
                  placed(1, 1, 0.003, 0.0, 180.0),   // 3 nm
                  placed(2, 1, 0.0, 0.002, 180.0),   // 2 nm: nearest
                  placed(3, 1, -0.002, 0.0, 180.0),  // 2 nm too, placed later
                  placed(4, 1, 2.0, 0.0, 180.0)};    // exactly on the radius
  auto clues = nearest_port_clues(layout.facts(), {0, 4}, 1, 2.0);
  ASSERT_TRUE(clues);
  // Ports 2 and 3 tie at 2 nm, and the lower index wins.
  EXPECT_EQ((*clues)[0].other.instance, 2u);
  EXPECT_EQ((*clues)[0].dx_nm, 0);
  EXPECT_EQ((*clues)[0].dy_nm, 2);
  EXPECT_EQ((*clues)[0].differences, kFartherThanTolerance);
  EXPECT_EQ((*clues)[1].other.instance, 1u);  // from 4: the port 3 nm from the origin is nearest

  // Port 1, the nearest to port 4, is 1.997 away and so outside 1.0. The open port still gets its
  // clue, with no instance on the other side.
  auto narrow = nearest_port_clues(layout.facts(), {4}, 1, 1.0);
  ASSERT_TRUE(narrow);
  EXPECT_EQ((*narrow)[0].other.instance, kNoClueInstance);
  EXPECT_EQ((*narrow)[0].port.instance, 4u);
}

TEST(NearestPortClues, AnotherPlacingOfTheSamePortIsNoCandidate) {
  Layout layout;
  // The first two ports share instance and name, hence identity, and are skipped at distance 0.
  // The third differs in name, so it stays a candidate although its instance is the same.
  layout.ports = {placed(0, 1, 0.0, 0.0, 0.0), placed(0, 1, 0.0, 0.0, 0.0), placed(0, 2, 0.5, 0.0, 180.0)};
  auto clues = nearest_port_clues(layout.facts(), {0}, 1, 2.0);
  ASSERT_TRUE(clues);
  EXPECT_EQ((*clues)[0].other.name, 2u);
  EXPECT_EQ((*clues)[0].differences, kFartherThanTolerance | kSameInstance);
}

TEST(NearestPortClues, PortsPiledOnOneSpotStopPastTheLimit) {
  Layout layout;
  const std::size_t count = 20000;  // 20000 open ports on one spot: 4e8 comparisons
  std::vector<std::uint32_t> open;
  for (std::uint32_t k = 0; k < count; ++k) {
    layout.ports.push_back(placed(k, 1, 0.0, 0.0, 0.0));
    open.push_back(k);
  }
  // Raising the limit past this count breaks the build rather than leaving the error path
  // untested.
  static_assert(20000ull * 20000ull > kMaxNearestPortComparisons);
  auto clues = nearest_port_clues(layout.facts(), open, 1, 2.0);
  ASSERT_FALSE(clues);
  EXPECT_NE(clues.error().display().find("comparisons"), std::string::npos);
}

// Many ports on few spots, so that distances tie often: each open port's
// nearest candidate is the first placed among the nearest, whichever
// threads scanned which ports.
TEST(NearestPortClues, FirstOfTheNearestOnAnyThreadCount) {
  Layout layout;
  std::mt19937 random(35);
  std::uniform_int_distribution<int> spot(0, 80);
  // Multiples of 0.5 are exact in binary, so equal distances compare equal. With 81 x 81 spots for
  // 100000 ports, about 15 share a spot.
  for (std::uint32_t k = 0; k < 100000; ++k)
    layout.ports.push_back(placed(k / 2, k % 2, 0.5 * spot(random), 0.5 * spot(random), 0.0));
  std::vector<std::uint32_t> open;
  for (std::uint32_t k = 0; k < layout.ports.size(); k += 97) open.push_back(k);
  const PlacedPortFacts facts = layout.facts();
  const auto clues_on = [&](int threads) {
    // The arena caps how many threads the search inside execute() can use.
    tbb::task_arena arena(threads);
    return arena.execute([&] { return nearest_port_clues(facts, open, 1, 2.0).value(); });
  };
  const std::vector<PortClue> one = clues_on(1);
  for (const int threads : {2, 8}) {
    const std::vector<PortClue> many = clues_on(threads);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t k = 0; k < one.size(); ++k) {
      EXPECT_EQ(many[k].other.instance, one[k].other.instance) << k << ", " << threads << " threads";
      EXPECT_EQ(many[k].other.name, one[k].other.name) << k << ", " << threads << " threads";
    }
  }
  // A scan in one piece by hand, for some of them.
  for (std::size_t k = 0; k < open.size(); k += 50) {
    const PlacedPort& from = layout.ports[open[k]];
    // Distances stay squared, so the radius 2.0 becomes 4.0 and no root can blur a tie.
    double best = 2.0 * 2.0;
    std::uint32_t nearest = kNoClueInstance;
    for (std::uint32_t p = 0; p < layout.ports.size(); ++p) {
      if (layout.identity[p] == layout.identity[open[k]]) continue;
      const double dx = layout.ports[p].x - from.x;
      const double dy = layout.ports[p].y - from.y;
      const double distance = dx * dx + dy * dy;
      // Strict less keeps the first placed among equals. The second clause admits a port exactly
      // on the radius: at 4.0 it is not below best, but is taken while nothing has been found.
      if (distance < best || (distance == best && nearest == kNoClueInstance)) {
        best = distance;
        nearest = p;
      }
    }
    ASSERT_NE(nearest, kNoClueInstance);
    EXPECT_EQ(one[k].other.instance, layout.ports[nearest].instance) << k;
    EXPECT_EQ(one[k].other.name, layout.ports[nearest].name) << k;
  }
}

TEST(JointClues, DifferencesOfConnectedPorts) {
  Layout layout;
  layout.ports = {placed(0, 1, 0.0, 0.0, 0.0, 7, 0), placed(1, 1, 0.0, 0.0, 180.0, 7, 1),  // widths
                  placed(2, 1, 5.0, 0.0, 0.0, kNoCrossSection), placed(3, 1, 5.0, 0.0, 180.0),  // one cross-section
                  placed(4, 1, 9.0, 0.0, 0.0), placed(5, 1, 9.0, 0.001, 180.0),                  // 1 nm apart
                  placed(6, 1, 20.0, 0.0, 0.0), placed(7, 1, 20.0, 0.0, 180.0)};                 // alike
  PlacedPortFacts facts = layout.facts();
  // Set after facts(), which reads the same vector, so joint 0 compares no type with type 9.
  layout.types[0] = kNoPortType;  // optical beside nothing counts only at joints
  const std::vector<Connection> connections = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
  const std::vector<PortClue> clues = joint_clues(facts, connections, 1);
  // The fourth pair agrees in everything and yields no clue.
  ASSERT_EQ(clues.size(), 3u);
  EXPECT_EQ(clues[0].differences, kWidthsDiffer | kPortTypesDiffer);
  EXPECT_EQ(clues[1].differences, kCrossSectionsDiffer);
  // An offset of 1 nm counts at a joint even though it is within the tolerance of 1.
  EXPECT_EQ(clues[2].differences, kOffset);
  EXPECT_EQ(clues[2].dy_nm, 1);
  // For a near miss only values given on both sides differ.
  EXPECT_EQ(clue_of(facts, 0, 1, 1).differences, kWidthsDiffer);
}

TEST(DefaultClueRadius, LargerOfTenTolerancesAndTwoMicrometres) {
  EXPECT_DOUBLE_EQ(default_clue_radius_um(1), 2.0);
  // The two bounds meet here: ten times 200 nm is 2 micrometres.
  EXPECT_DOUBLE_EQ(default_clue_radius_um(200), 2.0);
  EXPECT_DOUBLE_EQ(default_clue_radius_um(500), 5.0);
}

}  // namespace
}  // namespace plover::extract
