// Chains from netlists written out by hand: naming, ports, numbering.

#include <gtest/gtest.h>

#include "shorts/chain_assignment.hpp"

namespace plover::shorts {
namespace {

using netlist::InstancePort;
using Ports = std::vector<InstancePort>;

// The order of the instances matters, since chain numbers and the start of a walk follow it. A
// name listed twice keeps the later component.
netlist::ExtractedNetlist make_netlist(std::vector<std::pair<std::string, std::string>> instances,
                                       std::vector<netlist::Net> nets) {
  netlist::ExtractedNetlist netlist;
  for (auto& [name, component] : instances) netlist.instances.insert_or_assign(name, component);
  netlist.nets = std::move(nets);
  return netlist;
}

// A dev has three ports and ends a route, while straight and bend with two are walked through. The
// tests below rely on pad and mystery having no row.
const gds::ComponentPortTable kTable = [] {
  gds::ComponentPortTable table;
  table["dev"] = {"o1", "o2", "o3"};
  table["straight"] = {"o1", "o2"};
  table["bend"] = {"o1", "o2"};
  return table;
}();

TEST(ChainAssignment, RouteBetweenTwoDevicesIsOneChainNamedFromTheFirstDevice) {
  // A,o2 - w1 - b1 - w2 - B,o1
  const auto netlist = make_netlist(
      {{"A", "dev"}, {"w1", "straight"}, {"b1", "bend"}, {"w2", "straight"}, {"B", "dev"}},
      {{{"A", "o2"}, {"w1", "o1"}}, {{"w1", "o2"}, {"b1", "o1"}}, {{"b1", "o2"}, {"w2", "o1"}},
       {{"w2", "o2"}, {"B", "o1"}}});
  const ChainAssignment chains = build_chain_assignment(netlist, kTable);
  // Devices take the first numbers in listing order and routes come after them, so this route is
  // chain 2.
  ASSERT_EQ(chains.names, (std::vector<std::string>{"A", "B", "A,o2 -> B,o1"}));
  // A device holds all ports of its table row, even the unconnected o1 and o3 of A; the route
  // holds just the device ports at its two ends.
  EXPECT_EQ(chains.ports[0], (Ports{{"A", "o1"}, {"A", "o2"}, {"A", "o3"}}));
  EXPECT_EQ(chains.ports[2], (Ports{{"A", "o2"}, {"B", "o1"}}));
  for (const char* member : {"w1", "b1", "w2"}) EXPECT_EQ(chains.chain_of.at(member), 2u) << member;
  EXPECT_EQ(chains.chain_of.at("B"), 1u);

  // Listed the other way round, the walk starts at B.
  const auto reversed = make_netlist(
      {{"B", "dev"}, {"w2", "straight"}, {"b1", "bend"}, {"w1", "straight"}, {"A", "dev"}}, netlist.nets);
  EXPECT_EQ(build_chain_assignment(reversed, kTable).names[2], "B,o1 -> A,o2");
}

TEST(ChainAssignment, DanglingRoutesDirectNetsOrphansAndUncountedInstances) {
  // A,o1 - w1 - b1 (b1,o2 open); A,o2 - B,o2 directly; w9 - w8 reached from
  // no device; x has no port count (unknown component, no nets).
  const auto netlist = make_netlist(
      {{"A", "dev"}, {"w1", "straight"}, {"b1", "bend"}, {"B", "dev"}, {"w9", "straight"}, {"w8", "straight"},
       {"x", "mystery"}},
      {{{"A", "o1"}, {"w1", "o1"}}, {{"w1", "o2"}, {"b1", "o1"}}, {{"A", "o2"}, {"B", "o2"}},
       {{"w9", "o2"}, {"w8", "o1"}}});
  const ChainAssignment chains = build_chain_assignment(netlist, kTable);
  // The net from A,o2 to B,o2 has no instance in between and gives no chain. w9 and w8 share a net
  // but get a chain each, as no walk from a device reaches them.
  EXPECT_EQ(chains.names, (std::vector<std::string>{"A", "B", "A,o1 -> ...", "w9", "w8", "x"}));
  EXPECT_EQ(chains.ports[2], (Ports{{"A", "o1"}}));
  // An orphan lists the ports found on nets, so w9,o1 is missing although the table has it.
  EXPECT_EQ(chains.ports[3], (Ports{{"w9", "o2"}}));
  EXPECT_EQ(chains.ports[4], (Ports{{"w8", "o1"}}));
  EXPECT_TRUE(chains.ports[5].empty());
  EXPECT_EQ(chains.chain_of.at("b1"), 2u);
  // There are six chains, so 17 is out of range and gets a name made from the number.
  EXPECT_EQ(chains.name_of(17), "chain_17");
}

TEST(ChainAssignment, RouteRunningIntoATakenRouteEndsOpen) {
  // A,o1 - w1 - w2 - B,o1 and B,o2 - w3 - w2 (w2 already taken by A's walk).
  const auto netlist = make_netlist(
      {{"A", "dev"}, {"B", "dev"}, {"w1", "straight"}, {"w2", "straight"}, {"w3", "straight"}},
      {{{"A", "o1"}, {"w1", "o1"}}, {{"w1", "o2"}, {"w2", "o1"}}, {{"w2", "o2"}, {"B", "o1"}},
       {{"B", "o2"}, {"w3", "o1"}}, {{"w3", "o2"}, {"w2", "o1"}}});
  const ChainAssignment chains = build_chain_assignment(netlist, kTable);
  // The walk from A,o1 takes w1 and w2 and ends at B,o1, so no second chain starts there. The walk
  // from B,o2 takes w3, meets w2 and ends open.
  EXPECT_EQ(chains.names, (std::vector<std::string>{"A", "B", "A,o1 -> B,o1", "B,o2 -> ..."}));
}

TEST(ChainAssignment, TerminalsWithoutTableRowTakeTheirConnectedPorts) {
  // "pad" has no table row: counted by its distinct net ports (3), so terminal.
  const auto netlist = make_netlist({{"p", "pad"}, {"q", "pad"}},
                                    {{{"p", "e2"}, {"q", "e1"}}, {{"p", "e1"}, {"q", "e2"}}, {{"p", "e3"}, {"q", "e3"}}});
  const ChainAssignment chains = build_chain_assignment(netlist, kTable);
  EXPECT_EQ(chains.names, (std::vector<std::string>{"p", "q"}));
  // Ports come in the order in which the nets first name them, not sorted. All three nets join p
  // and q directly, so there is no route chain.
  EXPECT_EQ(chains.ports[0], (Ports{{"p", "e2"}, {"p", "e1"}, {"p", "e3"}}));
}

}  // namespace
}  // namespace plover::shorts

#include "shorts/chain_polygons.hpp"

namespace plover::shorts {
namespace {

TEST(MakeGeoPolygon, NeedsThreePointsAndClosesOnce) {
  EXPECT_FALSE(make_geo_polygon({}).has_value());
  const Ring two{{0, 0}, {1, 0}};
  EXPECT_FALSE(make_geo_polygon(two).has_value());
  const Ring open{{0, 0}, {1, 0}, {1, 1}};
  // An open ring gets its first point again at the end, so three points become four; a ring
  // already closed comes back unchanged.
  EXPECT_EQ(make_geo_polygon(open), (Ring{{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
  const Ring closed{{0, 0}, {1, 0}, {1, 1}, {0, 0}};
  EXPECT_EQ(make_geo_polygon(closed), closed);
}

}  // namespace
}  // namespace plover::shorts
