// Port placement, the grid index and the matching rules, on hand-built ports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include <tbb/task_arena.h>

#include "common/angles.hpp"
#include "common/rounding.hpp"
#include "extract/instance_ports.hpp"
#include "extract/matching.hpp"
#include "extract/port_index.hpp"
#include "extract/port_kinds.hpp"
#include "extract/transform.hpp"

namespace plover::extract {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

gds::RawPort raw(const char* name, std::int64_t x, std::int64_t y, std::int32_t rotation) {
  gds::RawPort port;
  port.name = name;
  port.x = x;
  port.y = y;
  port.rotation = rotation;
  return port;
}

// A port at a nanometre position (x, y); instance and names are ids.
PlacedPort at(std::uint32_t instance, std::uint32_t name, double x_nm, double y_nm, double orientation,
              std::uint32_t cross_section = 0) {
  return {.instance = instance,
          .name = name,
          .kind = cross_section,
          .x = x_nm / 1000.0,
          .y = y_nm / 1000.0,
          .orientation = orientation};
}

std::vector<Connection> connect(const PlacedPorts& ports, std::int64_t tolerance) {
  return find_connections(ports, PortIndex(ports, tolerance), tolerance).value();
}

TEST(Rounding, HalvesGoAwayFromZeroAndHugeValuesSaturate) {
  EXPECT_EQ(round_to_int64(2.5), 3);
  EXPECT_EQ(round_to_int64(-2.5), -3);
  EXPECT_EQ(round_to_int64(1e300), kMax);
  EXPECT_EQ(round_to_int64(-1e300), kMin);
  EXPECT_EQ(round_to_int64(std::nan("")), 0);
  EXPECT_TRUE(exceeds_tolerance(1e300, kMax));
  EXPECT_TRUE(exceeds_tolerance(0.0015, 1));  // 1.5 nm rounds to 2
  EXPECT_FALSE(exceeds_tolerance(-0.0014, 1));
  EXPECT_EQ(floor_div(-1, 10), -1);
  EXPECT_EQ(floor_div(-10, 10), -1);
  EXPECT_EQ(floor_div(-11, 10), -2);
  EXPECT_EQ(floor_div(kMin, 1), kMin);
}

// The library-free fast paths against std::round and std::fmod, across
// halves, the 2^52 and 2^63 edges, signed zeros and non-finite values.
TEST(Rounding, FastPathsAgreeWithTheLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 0.49999999999999994, 1.5, -1.5, 2.5000000000000004,
                                4503599627370495.5, -4503599627370495.5, 4503599627370497.0, 9223372036854774784.0,
                                -9223372036854775808.0, 9223372036854775808.0, inf, -inf};
  for (int k = -2000; k <= 2000; ++k) values.push_back(k * 0.37);
  for (const double value : values) {
    const double rounded = std::round(value);
    const std::int64_t expected = rounded >= 9223372036854775808.0 ? kMax : rounded < -9223372036854775808.0 ? kMin
                                                                                  : static_cast<std::int64_t>(rounded);
    EXPECT_EQ(round_to_int64(value), expected) << value;
  }
  std::vector<double> angles = {0.0, -0.0, 360.0, -360.0, 719.999, 720.0, -720.0, 1080.5, -0.25, 359.75, 1e20,
                                std::nan(""), inf, -inf};
  for (int k = -1500; k <= 1500; ++k) angles.push_back(k * 0.5 + 0.125);
  for (const double angle : angles) {
    const double expected = std::fmod(angle, 360.0);
    const double got = fmod_360(angle);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << angle;
      continue;
    }
    EXPECT_EQ(got, expected) << angle;
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << angle;
  }
}

TEST(TransformPorts, MirroredQuarterTurnIsTheWorkedExample) {
  gds::RawPort port = raw("o1", 10, 5, 0);
  port.width = 500;
  port.cross_section = "xs_sc";
  const std::vector<Port> placed = transform_ports({port}, {100, 200, 90.0, true}, 0.001);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_DOUBLE_EQ(placed[0].x, 0.105);
  EXPECT_DOUBLE_EQ(placed[0].y, 0.210);
  EXPECT_EQ(placed[0].orientation, 90.0);
  EXPECT_DOUBLE_EQ(*placed[0].width, 0.5);
  EXPECT_EQ(placed[0].name, "o1");
  EXPECT_EQ(placed[0].cross_section, "xs_sc");
}

TEST(TransformPorts, RotationsMirrorsAndFacing) {
  struct Case {
    Placement placement;
    gds::RawPort port;
    double x, y, orientation;
  };
  const Case cases[] = {
      {{0, 0, 90.0, false}, raw("a", 10, 5, 0), -5, 10, 90},
      {{0, 0, 180.0, false}, raw("a", 10, 5, 90), -10, -5, 270},
      {{7, -3, 0.0, true}, raw("a", 10, 5, 90), 17, -8, 270},  // mirrored facing: 360 - 90
      {{0, 0, 270.0, true}, raw("a", 0, 0, 180), 0, 0, 90},    // (270 + 180) mod 360
      {{0, 0, -90.0, false}, raw("a", 0, 0, 0), 0, 0, -90},    // remainder keeps the sign
      {{0, 0, 45.0, false}, raw("a", 3, 0, 0), 2, 2, 45},      // 2.12 rounds to whole units
  };
  for (const Case& c : cases) {
    const std::vector<Port> placed = transform_ports({c.port}, c.placement, 1.0);
    EXPECT_EQ(placed[0].x, c.x) << c.placement.rotation;
    EXPECT_EQ(placed[0].y, c.y) << c.placement.rotation;
    EXPECT_EQ(placed[0].orientation, c.orientation) << c.placement.rotation;
    EXPECT_FALSE(placed[0].width.has_value());
  }
}

TEST(TransformPorts, CoordinatesAtTheLimitsSaturateInsteadOfOverflowing) {
  const std::vector<gds::RawPort> ports = {raw("a", kMax, kMin, 90), raw("b", kMin, kMax, 0)};
  for (const Placement& placement : {Placement{kMax, kMin, 90.0, true}, Placement{kMin, kMax, 33.3, false}}) {
    for (const Port& port : transform_ports(ports, placement, 1e6)) {
      EXPECT_TRUE(std::isfinite(port.x));
      EXPECT_TRUE(std::isfinite(port.y));
    }
  }
  // Sums beyond the range stop at its ends.
  EXPECT_EQ(compose_placement({kMax, kMin, 0.0, false}, {kMax, kMin, 0.0, false}), (Placement{kMax, kMin, 0.0, false}));
  EXPECT_EQ(transform_ports({raw("a", kMax, kMin, 0)}, {kMax, 5, 0.0, true}, 1.0)[0].y, static_cast<double>(kMax));
  // Ports far apart at the limits never match, whatever the tolerance.
  const PlacedPorts far = {at(0, 0, -9e30, 0, 0), at(1, 0, 9e30, 0, 180)};
  EXPECT_TRUE(connect(far, kMax).empty());
}

TEST(ComposePlacement, ChildPlacementsNestInTheParentFrame) {
  EXPECT_EQ(compose_placement({100, 0, 90.0, false}, {10, 0, 30.0, false}), (Placement{100, 10, 120.0, false}));
  EXPECT_EQ(compose_placement({0, 0, 90.0, true}, {10, 5, 30.0, false}), (Placement{5, 10, 60.0, true}));
  EXPECT_EQ(compose_placement({0, 0, 0.0, true}, {0, 0, 0.0, true}), (Placement{0, 0, 0.0, false}));
  EXPECT_EQ(compose_placement({0, 0, 300.0, false}, {0, 0, 90.0, false}).rotation, 30.0);
}

TEST(PortIndex, CandidatesComeColumnByColumnThenRowByRow) {
  // Tolerance 1 gives 1 nm cells; ports listed out of grid order.
  const PlacedPorts ports = {
      at(0, 0, 1, 1, 0),  at(0, 0, -1, -1, 0), at(0, 0, 0, 0, 0), at(0, 0, -1, 1, 0),
      at(0, 0, 1, -1, 0), at(0, 0, 0, 1, 0),   at(0, 0, 0, 0, 0), at(0, 0, 2, 0, 0),
  };
  const PortIndex index(ports, 1);
  std::vector<std::uint32_t> found;
  index.candidates(0, 0, found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{1, 3, 2, 6, 5, 4, 0}));
  found.clear();
  PortIndex(PlacedPorts{}, 1).candidates(0, 0, found);
  EXPECT_TRUE(found.empty());
}

TEST(PortIndex, NegativeCoordinatesFloorIntoTheLowerCell) {
  // 10 nm cells: -1 nm lies in column -1, which is not next to column 1.
  const PlacedPorts ports = {at(0, 0, -1, 0, 0), at(0, 0, 0, 0, 0), at(0, 0, -10, -10, 0)};
  const PortIndex index(ports, 10);
  EXPECT_EQ(index.cell_size(), 10);
  std::vector<std::uint32_t> found;
  index.candidates(15, 0, found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{1}));
  found.clear();
  index.candidates(-11, -5, found);  // column -2, row -1
  EXPECT_EQ(found, (std::vector<std::uint32_t>{2, 0}));
  EXPECT_EQ(PortIndex(ports, 0).cell_size(), 1);
  EXPECT_EQ(PortIndex(ports, -5).cell_size(), 1);
}

// A grid spanning fewer than 2^32 cells each way is kept in compact entries
// counted from its first cell, a wider one in full ones: both must give the
// same candidates and nets. A far port added last makes the same ports a
// wide grid; the ports at the edges of the compact range must still pair.
TEST(PortIndex, CompactAndWideGridsAgree) {
  const double edge = 4294967294.0;  // 2^32 - 1 cells from the first column, -1
  PlacedPorts ports = {
      at(0, 0, 0, 0, 0),    at(1, 0, 0, 1, 180),   at(2, 0, -1, 0, 180), at(3, 0, edge, 5, 90),
      at(4, 0, edge, 5, 270), at(5, 0, edge - 1, 6, 270), at(6, 0, 7, -3, 0),  at(7, 0, 8, -3, 180),
  };
  const std::vector<std::pair<std::int64_t, std::int64_t>> points = {
      {0, 0}, {-1, 1}, {4294967293, 5}, {4294967294, 5}, {4294967295, 5}, {8, -2}, {-5000000000, 0}};
  const auto candidates_at = [&](const PlacedPorts& list) {
    const PortIndex index(list, 1);
    std::vector<std::vector<std::uint32_t>> all;
    for (const auto& [x, y] : points) {
      all.emplace_back();
      index.candidates(x, y, all.back());
    }
    return all;
  };
  const std::vector<Connection> nets = connect(ports, 1);
  // Port 0's partners by neighbouring cell: column -1 before its own.
  EXPECT_EQ(nets, (std::vector<Connection>{{0, 2}, {0, 1}, {3, 5}, {3, 4}, {6, 7}}));
  EXPECT_TRUE(PortIndex(ports, 1).compact());
  PlacedPorts one_more = ports;
  one_more.push_back(at(9, 0, edge + 1, 0, 0));  // 2^32 cells across
  EXPECT_FALSE(PortIndex(one_more, 1).compact());
  const auto compact = candidates_at(ports);
  EXPECT_EQ(compact[0], (std::vector<std::uint32_t>{2, 0, 1}));
  EXPECT_EQ(compact[3], (std::vector<std::uint32_t>{5, 3, 4}));
  EXPECT_TRUE(compact[6].empty());
  ports.push_back(at(8, 0, -5e9, 0, 0));  // 5e9 cells left of the rest
  EXPECT_FALSE(PortIndex(ports, 1).compact());
  EXPECT_EQ(connect(ports, 1), nets);
  auto wide = candidates_at(ports);
  EXPECT_EQ(wide[6], (std::vector<std::uint32_t>{8}));
  wide[6].clear();
  EXPECT_EQ(wide, compact);
}

TEST(FindConnections, MatchingRules) {
  struct Case {
    const char* what;
    PlacedPort a, b;
    std::int64_t tolerance;
    bool connects;
  };
  const Case cases[] = {
      {"0/180", at(0, 0, 0, 0, 0), at(1, 0, 0, 0, 180), 1, true},
      {"90/270", at(0, 0, 0, 0, 90), at(1, 0, 0, 0, 270), 1, true},
      {"10/190.5", at(0, 0, 0, 0, 10), at(1, 0, 0, 0, 190.5), 1, true},
      {"-90/90", at(0, 0, 0, 0, -90), at(1, 0, 0, 0, 90), 1, true},
      {"0/181", at(0, 0, 0, 0, 0), at(1, 0, 0, 0, 181), 1, false},
      {"same way", at(0, 0, 0, 0, 90), at(1, 0, 0, 0, 90), 1, false},
      {"same instance", at(0, 0, 0, 0, 0), at(0, 1, 0, 0, 180), 1, false},
      {"other cross-section", at(0, 0, 0, 0, 0, 1), at(1, 0, 0, 0, 180, 2), 1, false},
      {"one cross-section missing", at(0, 0, 0, 0, 0, 1), at(1, 0, 0, 0, 180, kNoCrossSection), 1, true},
      {"1 nm apart, tolerance 1", at(0, 0, 0, 0, 0), at(1, 0, 1, -1, 180), 1, true},
      {"1 nm apart, tolerance 0", at(0, 0, 0, 0, 0), at(1, 0, 1, 0, 180), 0, false},
      {"0.4 nm apart, tolerance 0", at(0, 0, 0, 0, 0), at(1, 0, 0, 0.4, 180), 0, true},
      {"1.5 nm apart, tolerance 1", at(0, 0, 0, 0, 0), at(1, 0, 1.5, 0, 180), 1, false},
      {"25 nm apart, tolerance 30", at(0, 0, 0, 0, 0), at(1, 0, 25, -25, 180), 30, true},
      {"one point, tolerance -1", at(0, 0, 0, 0, 0), at(1, 0, 0, 0, 180), -1, false},
  };
  for (const Case& c : cases) {
    const std::vector<Connection> nets = connect({c.a, c.b}, c.tolerance);
    EXPECT_EQ(nets.size(), c.connects ? 1u : 0u) << c.what;
    if (c.connects && !nets.empty()) {
      EXPECT_EQ(nets[0], (Connection{0, 1})) << c.what;
    }
  }
}

// Port types and cross-sections as the extraction interns them together,
// under the standard rules and with electrical ports that connect wherever
// they coincide.
TEST(FindConnections, PortTypesAndTheElectricalRule) {
  PortKinds kinds;
  const std::uint32_t optical = kinds.intern("optical", 0);
  const std::uint32_t optical_bare = kinds.intern("optical", kNoCrossSection);
  const std::uint32_t electrical = kinds.intern("electrical", 1);
  const std::uint32_t electrical_other_xs = kinds.intern("electrical", 2);
  const std::uint32_t untyped = kinds.intern(std::nullopt, 1);
  const std::uint32_t placement = kinds.intern("placement", 1);
  EXPECT_EQ(kinds.intern(std::nullopt, kNoCrossSection), kNoCrossSection);
  EXPECT_EQ(kinds.intern("optical", 0), optical);
  struct Case {
    const char* what;
    std::uint32_t a_kind, b_kind;
    double a_turn, b_turn;
    bool standard, electrical_coincide;
  };
  const Case cases[] = {
      {"optical facing", optical, optical, 0, 180, true, true},
      {"optical same way", optical, optical, 90, 90, false, false},
      {"optical to a bare optical", optical, optical_bare, 0, 180, true, true},
      {"optical to electrical, one cross-section id", optical, electrical, 0, 180, false, false},
      {"electrical facing", electrical, electrical, 0, 180, true, true},
      {"electrical same way", electrical, electrical, 90, 90, false, true},
      {"electrical across", electrical, electrical, 0, 90, false, true},
      {"electrical, other cross-sections", electrical, electrical_other_xs, 90, 90, false, true},
      {"electrical and another electrical type", electrical, placement, 0, 180, false, false},
      {"electrical and an untyped port", electrical, untyped, 0, 180, true, true},
      {"electrical and an untyped port, same way", electrical, untyped, 90, 90, false, false},
      {"no kind at all", kNoCrossSection, electrical, 0, 180, true, true},
  };
  for (const Case& c : cases) {
    const PlacedPorts ports = {at(0, 0, 0, 0, c.a_turn, c.a_kind), at(1, 0, 0, 0, c.b_turn, c.b_kind)};
    for (const bool coincide : {false, true}) {
      const MatchingRules rules{.kinds = &kinds, .electrical_coincide = coincide};
      const auto nets = find_connections(ports, PortIndex(ports, 1), 1, rules).value();
      EXPECT_EQ(nets.size(), (coincide ? c.electrical_coincide : c.standard) ? 1u : 0u) << c.what << coincide;
    }
  }
  // In a crowded cell (ports sorted by direction there) the rule holds too.
  PlacedPorts crowd;
  for (std::uint32_t k = 0; k < 100; ++k) crowd.push_back(at(k, 0, 0, 0, 90, electrical));
  EXPECT_TRUE(find_connections(crowd, PortIndex(crowd, 1), 1, {.kinds = &kinds}).value().empty());
  EXPECT_EQ(find_connections(crowd, PortIndex(crowd, 1), 1, {.kinds = &kinds, .electrical_coincide = true})
                .value()
                .size(),
            100u * 99u / 2u);
}

// A top port of a type takes instance ports of its type or of none.
TEST(TopPorts, TakeOnlyInstancePortsOfTheirType) {
  PortKinds kinds;
  const std::uint32_t optical = kinds.intern("optical", 0);
  const std::uint32_t electrical = kinds.intern("electrical", 1);
  const std::uint32_t untyped = kinds.intern(std::nullopt, 0);
  // Open ports at one spot; the later candidate would win without types.
  const PlacedPorts ports = {at(0, 0, 0, 0, 180, optical), at(1, 0, 0, 0, 0, electrical),
                                         at(2, 0, 9, 0, 0, untyped)};
  const PortIndex index(ports, 1);
  const std::vector<std::uint32_t> identity = identify_instance_ports(ports);
  const std::vector<std::uint8_t> connected(ports.size(), 0);
  gds::RawPort o1 = raw("o1", 0, 0, 180);
  o1.port_type = "optical";
  gds::RawPort e1 = raw("e1", 0, 0, 0);
  e1.port_type = "electrical";
  gds::RawPort any = raw("any", 0, 0, 0);  // of no type: the last candidate
  gds::RawPort rf = raw("rf", 9, 0, 0);
  rf.port_type = "rf";  // a type no instance port has: the untyped one only
  const TopPortMap attached =
      find_top_ports({o1, e1, any, rf}, ports, index, identity, connected, 1, 0.001, &kinds);
  EXPECT_EQ(attached.at("o1"), 0u);
  EXPECT_EQ(attached.at("e1"), 1u);
  EXPECT_EQ(attached.at("any"), 1u);
  EXPECT_EQ(attached.at("rf"), 2u);
}

// The matching rule applied to every pair, in the result order of the grid
// (by lower index, then neighbouring cell, then higher index).
std::vector<Connection> every_pair(const PlacedPorts& ports, std::int64_t tolerance) {
  const std::int64_t cell = tolerance >= 2 ? tolerance : 1;
  std::vector<Connection> expected;
  for (std::uint32_t i = 0; i < ports.size(); ++i) {
    std::vector<std::tuple<std::int64_t, std::int64_t, std::uint32_t>> partners;
    const std::int64_t ci = floor_div(to_nanometres(ports[i].x), cell);
    const std::int64_t ri = floor_div(to_nanometres(ports[i].y), cell);
    for (std::uint32_t j = i + 1; j < ports.size(); ++j) {
      const PlacedPort& a = ports[i];
      const PlacedPort& b = ports[j];
      if (a.instance == b.instance || exceeds_tolerance(a.x - b.x, tolerance) ||
          exceeds_tolerance(a.y - b.y, tolerance))
        continue;
      if (!(std::fabs(std::fmod(std::fabs(a.orientation - b.orientation), 360.0) - 180.0) < 1.0)) continue;
      if (a.kind != kNoCrossSection && b.kind != kNoCrossSection &&
          a.kind != b.kind)
        continue;
      partners.emplace_back(floor_div(to_nanometres(b.x), cell) - ci, floor_div(to_nanometres(b.y), cell) - ri, j);
    }
    std::sort(partners.begin(), partners.end());
    for (const auto& partner : partners) expected.push_back({i, std::get<2>(partner)});
  }
  return expected;
}

// Thousands of clustered ports, some far out, against the rule applied to
// every pair: the grid (its sort included) must find the same nets in the
// same order.
TEST(FindConnections, AgreesWithEveryPairOnRandomLayouts) {
  std::mt19937 random(7);
  for (const std::int64_t tolerance : {0, 1, 3, 25}) {
    PlacedPorts ports;
    for (std::uint32_t k = 0; k < 3000; ++k) {
      const double spread = k % 500 == 0 ? 4e15 : 40.0;  // a few ports stretch the key far
      std::uniform_real_distribution<double> place(-spread, spread);
      const double x = k % 3 == 0 && k > 0 ? ports[k - 1].x * 1000.0 + (random() % 3) : std::round(place(random));
      const double y = k % 3 == 0 && k > 0 ? ports[k - 1].y * 1000.0 - (random() % 2) : std::round(place(random));
      ports.push_back(at(static_cast<std::uint32_t>(random() % 700), 0, x, y, 90.0 * (random() % 4),
                         random() % 5 == 0 ? kNoCrossSection : static_cast<std::uint32_t>(random() % 2)));
    }
    const std::vector<Connection> expected = every_pair(ports, tolerance);
    if (tolerance > 0) {
      EXPECT_GT(expected.size(), 200u) << tolerance;
    }
    EXPECT_EQ(connect(ports, tolerance), expected) << "tolerance " << tolerance;
  }
}

// Crowded grid cells (hundreds of ports on a few nanometres) take the
// direction index: orientations near the one-degree edge, on both sides of
// 0/360, far beyond one turn, huge and not finite, with runs of one
// instance, must give exactly the nets of the every-pair rule.
TEST(FindConnections, CrowdedCellsAgreeWithEveryPair) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> orientations = {0.0,   180.0, 179.0, 179.001, 180.999, 181.0, 0.5,    359.5,  -0.75,
                                            -180.0, 540.0, 720.3, 1e12,    1e12 + 180.0, -1e12, 90.0, 270.0,
                                            std::nan(""), inf, -inf, 1.0, 358.999};
  std::mt19937 random(11);
  for (const std::int64_t tolerance : {0, 1, 4}) {
    PlacedPorts ports;
    for (std::uint32_t k = 0; k < 2500; ++k) {
      // Runs of a few ports share an instance, as a cell's ports do.
      const auto instance = static_cast<std::uint32_t>(k / 4 % 90);
      ports.push_back(at(instance, k % 3, static_cast<double>(random() % 5), static_cast<double>(random() % 3),
                         orientations[random() % orientations.size()],
                         random() % 7 == 0 ? kNoCrossSection : static_cast<std::uint32_t>(random() % 2)));
    }
    const std::vector<Connection> expected = every_pair(ports, tolerance);
    EXPECT_GT(expected.size(), 1000u) << tolerance;
    EXPECT_EQ(connect(ports, tolerance), expected) << "tolerance " << tolerance;
  }
}

// A layout large enough that two cores share the grid walk and the sort:
// far-apart clusters of ports, whose indices are scattered over the whole
// list, against the every-pair rule applied to each cluster. The pairs of one
// port come from its own cluster, so they are the cluster's, in its order.
TEST(FindConnections, LargeLayoutsAgreeWithEveryPairPerCluster) {
  constexpr std::uint32_t kClusters = 2000;
  constexpr std::uint32_t kPerCluster = 48;
  std::mt19937 random(13);
  std::vector<std::uint32_t> slots(kClusters * kPerCluster);
  for (std::uint32_t k = 0; k < slots.size(); ++k) slots[k] = k;
  std::shuffle(slots.begin(), slots.end(), random);
  for (const std::int64_t tolerance : {1, 3}) {
    PlacedPorts ports(slots.size());
    std::vector<std::vector<std::uint32_t>> members(kClusters);  // each cluster's ports, ascending
    for (std::uint32_t c = 0; c < kClusters; ++c) {
      // Clusters on a few rows and many columns, a micrometre apart.
      const double x0 = 1e6 * (c / 5), y0 = 1e6 * (c % 5) - 2e6;
      for (std::uint32_t k = 0; k < kPerCluster; ++k) {
        const std::uint32_t slot = slots[c * kPerCluster + k];
        ports[slot] = at(static_cast<std::uint32_t>(random() % 20000), 0, x0 + static_cast<double>(random() % 6),
                         y0 + static_cast<double>(random() % 4), 90.0 * (random() % 4),
                         random() % 5 == 0 ? kNoCrossSection : static_cast<std::uint32_t>(random() % 2));
        members[c].push_back(slot);
      }
      std::sort(members[c].begin(), members[c].end());
    }
    std::vector<Connection> expected;
    for (const std::vector<std::uint32_t>& cluster : members) {
      PlacedPorts local;
      for (const std::uint32_t slot : cluster) local.push_back(ports[slot]);
      for (const Connection& pair : every_pair(local, tolerance))
        expected.push_back({cluster[pair.first], cluster[pair.second]});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Connection& a, const Connection& b) { return a.first < b.first; });
    EXPECT_GT(expected.size(), 20000u) << tolerance;
    EXPECT_EQ(connect(ports, tolerance), expected) << "tolerance " << tolerance;
  }
}

TEST(FindConnections, ThreePortsAtOnePointGiveTwoNetsInCellOrder) {
  const PlacedPorts three = {at(0, 0, 0, 0, 0), at(1, 0, 0, 0, 180), at(2, 0, 0, 0, 180)};
  EXPECT_EQ(connect(three, 1), (std::vector<Connection>{{0, 1}, {0, 2}}));
  // Port 0's partners come by neighbouring cell (column -1 before column 1),
  // not by index; the pairs of port 1 follow those of port 0.
  const PlacedPorts spread = {at(0, 0, 0, 0, 0), at(1, 0, 1, 0, 180), at(2, 0, -1, 0, 180),
                                          at(3, 0, 1, 0, 0)};
  EXPECT_EQ(connect(spread, 1), (std::vector<Connection>{{0, 2}, {0, 1}, {1, 3}}));
}

TEST(InstancePorts, DuplicatesShareOneIdentity) {
  // Instance 0 is placed twice (two runs); instance 2 names one port twice.
  const PlacedPorts ports = {at(0, 5, 0, 0, 0), at(0, 6, 0, 0, 0), at(1, 5, 0, 0, 0),
                                         at(0, 5, 9, 9, 0), at(2, 7, 0, 0, 0), at(2, 7, 0, 0, 0)};
  EXPECT_EQ(identify_instance_ports(ports), (std::vector<std::uint32_t>{0, 1, 2, 0, 4, 4}));
  PlacedPorts long_run;
  for (std::uint32_t k = 0; k < 40; ++k) long_run.push_back(at(0, k % 20, 0, 0, 0));
  const std::vector<std::uint32_t> identity = identify_instance_ports(long_run);
  EXPECT_EQ(identity[25], 5u);
  EXPECT_EQ(identity[19], 19u);
}

// n ports piled on n facing ones pair into n^2 nets: past the limits, which
// grow with the port count, matching stops with an error instead of running
// on for minutes.
TEST(Matching, PortsPiledOnOneSpotStopAtTheLimits) {
  PlacedPorts ports;
  const std::uint32_t piled = 1100;  // 1.21 million pairs from 2200 ports
  for (std::uint32_t i = 0; i < piled; ++i) {
    ports.push_back(at(2 * i, 0, 0, 0, 0));
    ports.push_back(at(2 * i + 1, 0, 0, 0, 180));
  }
  auto facing = find_connections(ports, PortIndex(ports, 1), 1);
  ASSERT_FALSE(facing.ok());
  EXPECT_EQ(facing.error().display(), "GDS file error: the layout's 2200 ports form more than 1057376 connections");
  // Ports of crossing cross-sections never connect, but each is compared.
  ports.resize(2 * 3000);
  for (std::uint32_t i = 0; i < 2 * 3000; ++i) ports[i] = at(i, 0, 0, 0, i % 2 ? 180.0 : 0.0, 1 + i % 2);
  auto crossing = find_connections(ports, PortIndex(ports, 1), 1);
  ASSERT_FALSE(crossing.ok());
  EXPECT_EQ(crossing.error().message(), "the layout piles up ports that would need more than 16873216 comparisons to match");
  // A pile large enough that two cores share the walk stops with the error
  // the walk in one piece meets first.
  PlacedPorts large(70000);
  for (std::uint32_t i = 0; i < large.size(); ++i) large[i] = at(i, 0, 0, 0, i % 2 ? 180.0 : 0.0, 1 + i % 2);
  auto large_crossing = find_connections(large, PortIndex(large, 1), 1);
  ASSERT_FALSE(large_crossing.ok());
  EXPECT_EQ(large_crossing.error().message(),
            "the layout piles up ports that would need more than 17897216 comparisons to match");
  for (PlacedPort& port : large) port.kind = 0;
  auto large_facing = find_connections(large, PortIndex(large, 1), 1);
  ASSERT_FALSE(large_facing.ok());
  EXPECT_EQ(large_facing.error().message(), "the layout's 70000 ports form more than 1328576 connections");
  // Below the limits nothing changes: 250 x 250 facing ports give their
  // 62500 nets.
  ports.resize(500);
  for (std::size_t k = 0; k < ports.size(); ++k) ports[k].kind = 0;
  EXPECT_EQ(connect(ports, 1).size(), 250u * 250u);
}

// Adds `piles` piles of n ports facing n others, each pile on a spot of its
// own past the ports there are: of one cross-section (n^2 nets a pile) or of
// crossing ones (no net, but every facing pair compared).
void add_piles(PlacedPorts& ports, std::size_t piles, std::uint32_t n, bool crossing) {
  for (std::size_t pile = 0; pile < piles; ++pile) {
    const double x = 10.0 * static_cast<double>(ports.size());
    for (std::uint32_t k = 0; k < 2 * n; ++k) {
      const auto instance = static_cast<std::uint32_t>(ports.size());
      ports.push_back(at(instance, 0, x, 0, k % 2 ? 180.0 : 0.0, crossing ? 1 + k % 2 : 0));
    }
  }
}

// A large grid is walked in chunks on the arena's threads; when no chunk
// meets a limit on its own but several together do, the error is still the
// one a walk in one piece meets first, on one thread as on eight.
TEST(Matching, ChunksWalkedApartMeetTheLimitOfTheWalkInOnePiece) {
  struct Case {
    const char* what;
    PlacedPorts ports;
    std::string error;
  };
  std::vector<Case> cases(3);
  cases[0].what = "each half 0.7 million nets, 1.4 million together";
  add_piles(cases[0].ports, 875, 40, false);
  cases[0].error = "the layout's 70000 ports form more than 1328576 connections";
  cases[1].what = "each half 10.4 million comparisons, 20.9 million together";
  add_piles(cases[1].ports, 116, 300, true);
  cases[1].error = "the layout piles up ports that would need more than 17890816 comparisons to match";
  // The lower half: 17 million comparisons and 1 million nets; the upper
  // half's 1.25 million nets would take 2.5 million comparisons, more than
  // the 1.38 million left, but the 0.45 million nets left come first.
  cases[2].what = "the comparisons of both halves over, the nets first";
  add_piles(cases[2].ports, 30, 500, true);
  add_piles(cases[2].ports, 100, 100, false);
  add_piles(cases[2].ports, 500, 50, false);
  cases[2].error = "the layout's 100000 ports form more than 1448576 connections";
  for (const int threads : {1, 8}) {
    tbb::task_arena arena(threads);
    for (const Case& c : cases) {
      ASSERT_GE(c.ports.size(), 2 * kEntriesPerWalk) << c.what;
      auto found = arena.execute([&] { return find_connections(c.ports, PortIndex(c.ports, 1), 1); });
      ASSERT_FALSE(found.ok()) << c.what;
      EXPECT_EQ(found.error().message(), c.error) << c.what << ", " << threads << " threads";
    }
  }
  // Below both limits the chunks find every net: 1000 piles of 35 x 35.
  PlacedPorts below;
  add_piles(below, 1000, 35, false);
  EXPECT_EQ(connect(below, 1).size(), 1000u * 35u * 35u);
}

// Scattered ports on a few spots per grid cell, facing every way, some of
// one instance: the nets and their order are the same on any thread count.
TEST(Matching, SameNetsInTheSameOrderOnAnyThreadCount) {
  std::mt19937 random(35);
  std::uniform_int_distribution<int> spot(0, 400);
  std::uniform_int_distribution<int> quarter(0, 3);
  PlacedPorts ports;
  for (std::uint32_t k = 0; k < 120000; ++k)
    ports.push_back(at(k / 3, k % 3, spot(random), spot(random), 90.0 * quarter(random)));
  const auto connect_on = [&](int threads) {
    tbb::task_arena arena(threads);
    return arena.execute([&] { return find_connections(ports, PortIndex(ports, 2), 2).value(); });
  };
  const std::vector<Connection> one = connect_on(1);
  ASSERT_GT(one.size(), 2 * kEntriesPerWalk);
  EXPECT_TRUE(std::is_sorted(one.begin(), one.end(),
                             [](const Connection& a, const Connection& b) { return a.first < b.first; }));
  EXPECT_EQ(connect_on(8), one);
  EXPECT_EQ(connect_on(3), one);
}

TEST(TopPorts, AttachToUnconnectedPortsTheLastCandidateWinning) {
  // Ports 0 and 1 form a net at the origin; ports 2 and 3 sit open at 5 nm.
  const PlacedPorts ports = {at(0, 0, 0, 0, 0), at(1, 0, 0, 0, 180), at(2, 0, 5, 0, 0),
                                         at(3, 0, 5, 0, 0)};
  const PortIndex index(ports, 1);
  const std::vector<Connection> nets = find_connections(ports, index, 1).value();
  ASSERT_EQ(nets.size(), 1u);
  const std::vector<std::uint32_t> identity = identify_instance_ports(ports);
  const std::vector<std::uint8_t> connected = connected_instance_ports(nets, identity);
  // dbu 0.001: database units are nanometres. Facing plays no part.
  const std::vector<gds::RawPort> top = {raw("on_net", 0, 0, 0), raw("in", 5, 1, 90), raw("nowhere", 50, 0, 0),
                                         raw("first", 6, 0, 0), raw("in", 4, 0, 0)};
  const TopPortMap attached = find_top_ports(top, ports, index, identity, connected, 1, 0.001);
  ASSERT_EQ(attached.size(), 2u);
  EXPECT_EQ(attached.begin()->first, "in");  // first position, later value
  EXPECT_EQ(attached.at("in"), 3u);
  EXPECT_EQ(attached.at("first"), 3u);
  EXPECT_EQ(find_open_ports(ports, identity, connected, attached), (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(find_top_ports(top, ports, index, identity, connected, -1, 0.001).empty());
}

TEST(OpenPorts, AnInstancePortOnANetIsNotOpenInAnyOfItsCopies) {
  // Instance 0 is placed twice under one name: its second o1 (index 2) is
  // the same instance port as the connected index 0.
  const PlacedPorts ports = {at(0, 0, 0, 0, 0), at(1, 0, 0, 0, 180), at(0, 0, 99, 0, 0),
                                         at(0, 1, 99, 0, 0), at(0, 1, 199, 0, 0)};
  const PortIndex index(ports, 1);
  const std::vector<std::uint32_t> identity = identify_instance_ports(ports);
  const std::vector<std::uint8_t> connected =
      connected_instance_ports(find_connections(ports, index, 1).value(), identity);
  EXPECT_EQ(find_open_ports(ports, identity, connected, {}), (std::vector<std::uint32_t>{3, 4}));
}

TEST(CountInstancePorts, TableRowsFirstThenDistinctUsedPorts) {
  netlist::ExtractedNetlist extracted;
  extracted.instances = {{"s1", "straight"}, {"m1", "mmi"}, {"lone", "mystery"}};
  // Neither m1 nor ghost has a table row; m1 shows up in the nets first.
  extracted.nets = {{{"s1", "o2"}, {"m1", "o1"}}, {{"m1", "o2"}, {"ghost", "a"}}, {{"m1", "o2"}, {"ghost", "b"}}};
  extracted.ports = {{"in", {"m1", "o3"}}, {"out", {"ghost", "a"}}};
  gds::ComponentPortTable table;
  table["straight"] = {"o1", "o2"};
  const auto counts = count_instance_ports(extracted, table);
  // Table rows first in instance order, then the others as they first show up.
  using Counts = std::vector<std::pair<std::string, std::size_t>>;
  EXPECT_EQ(Counts(counts.begin(), counts.end()), (Counts{{"s1", 2}, {"m1", 3}, {"ghost", 2}}));
  EXPECT_FALSE(counts.contains("lone"));
}

}  // namespace
}  // namespace plover::extract
