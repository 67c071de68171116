// Ports joined by the shapes of their cell (fixtures/ports.gds).

#include <gtest/gtest.h>

#include <filesystem>

#include "shorts/equivalent_ports.hpp"

namespace plover::shorts {
namespace {

using Groups = std::vector<DerivedPortGroup>;

const LayerKey kL1{1, 0};
const LayerKey kL2{2, 0};

gds::GdsData ports_layout() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "ports.gds";
  Result<gds::GdsData> layout = gds::GdsData::load(path.string());
  EXPECT_TRUE(layout.ok());
  return std::move(layout).value();
}

TEST(DeriveEquivalentPorts, PortsOnOneJoinedShapeFormAGroup) {
  const gds::GdsData layout = ports_layout();
  Result<Groups> groups = derive_equivalent_ports(layout, {kL1}, {});
  ASSERT_TRUE(groups.ok());
  // apart: two shapes, one port each; margin11: o2 is 11 units off the band;
  // single: one port; two_layers: the layer-2 shape is not checked.
  EXPECT_EQ(*groups, (Groups{{"one_rect", {"o1", "o2"}},
                             {"touching", {"o1", "o2"}},
                             {"margin8", {"o1", "o2"}},
                             {"sorted", {"e1", "o1", "o2"}},
                             {"nested", {"a", "b"}},
                             {"first_box", {"p", "q"}}}));
}

TEST(DeriveEquivalentPorts, LayersJoinOnlyAcrossAConnectedPair) {
  const gds::GdsData layout = ports_layout();
  const auto has_two_layers = [](const Groups& groups) {
    for (const DerivedPortGroup& group : groups)
      if (group.component == "two_layers") return true;
    return false;
  };
  Result<Groups> separate = derive_equivalent_ports(layout, {kL1, kL2}, {});
  ASSERT_TRUE(separate.ok());
  EXPECT_FALSE(has_two_layers(*separate));
  for (const std::vector<ConnectedLayers>& pairs :
       {std::vector<ConnectedLayers>{{kL1, kL2}}, std::vector<ConnectedLayers>{{kL2, kL1}}}) {
    Result<Groups> joined = derive_equivalent_ports(layout, {}, pairs);
    ASSERT_TRUE(joined.ok());
    EXPECT_TRUE(has_two_layers(*joined));
    // first_box: p and q lie in the boxes of both of its shapes and go to the
    // first in layer-list order; r only in the long layer-2 one. Joined
    // across the pair, all three are one group.
    bool seen = false;
    for (const DerivedPortGroup& group : *joined)
      if (group.component == "first_box") {
        seen = true;
        EXPECT_EQ(group.ports, (std::vector<std::string>{"p", "q", "r"}));
      }
    EXPECT_TRUE(seen);
  }
}

TEST(DeriveEquivalentPorts, NothingWithoutLayers) {
  Result<Groups> none = derive_equivalent_ports(ports_layout(), {}, {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST(PolygonsIntersect, TouchingCountsApartDoesNot) {
  const Ring square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const struct {
    Ring other;
    bool meets;
  } cases[] = {
      {{{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 0}}, true},      // shared edge
      {{{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}, true},   // shared corner
      {{{11, 0}, {20, 0}, {20, 10}, {11, 10}, {11, 0}}, false},     // 1 apart
      {{{2, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 2}}, true},             // inside
      {{{-5, -5}, {15, -5}, {15, 15}, {-5, 15}, {-5, -5}}, true},   // around
      {{{12, 5}, {20, -20}, {20, 30}, {12, 5}}, false},             // box touches only
      {{{10, 5}, {20, -20}, {20, 30}, {10, 5}}, true},              // vertex on an edge
  };
  for (const auto& c : cases) {
    EXPECT_EQ(polygons_intersect(square, c.other), c.meets) << c.other[0].x << "," << c.other[0].y;
    EXPECT_EQ(polygons_intersect(c.other, square), c.meets);
  }
}

}  // namespace
}  // namespace plover::shorts
