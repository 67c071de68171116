// The connectivity comparison: tracing through routing pieces, net, instance,
// port and open errors.

#include <gtest/gtest.h>

#include "extract/instance_ports.hpp"
#include "lvs/compare.hpp"
#include "lvs/connectivity.hpp"
#include "lvs/schematic_net_pairs.hpp"
#include "lvs_test_support.hpp"

namespace plover::lvs {
namespace {

using testing::netlist_of;
using testing::port;
using testing::refs;

LvsResult compare(const std::string& schematic, const std::string& layout,
                  const std::vector<netlist::InstancePort>& open_ports = {},
                  const gds::ComponentPortTable& component_ports = {}) {
  return compare_with_opens(netlist_of(schematic), netlist_of(layout), open_ports, component_ports);
}

NetError net(NetErrorKind kind, std::initializer_list<const char*> ports) { return {kind, refs(ports)}; }
constexpr auto kLayout = NetErrorKind::MissingInLayout;
constexpr auto kSchematic = NetErrorKind::MissingInSchematic;

const gds::ComponentPortTable kPorts{
    {"wg", {"o1", "o2"}}, {"mmi", {"o1", "o2", "o3"}}, {"gc", {"o1"}}, {"pad", {}}};

TEST(TracePath, FollowsTwoPortPiecesTheSchematicDoesNotName) {
  const auto layout = netlist_of(R"(
instances: {a: mmi, s1: wg, s2: wg, b: mmi, t: wg, u: wg}
nets:
  - {p1: "a,o2", p2: "s1,o1"}
  - {p1: "s1,o2", p2: "s2,o2"}
  - {p1: "s2,o1", p2: "b,o1"}
  - {p1: "a,o3", p2: "t,o1"}
  - {p1: "b,o3", p2: "u,o1"}
ports: {out: "u,o2"}
)");
  const auto schematic = netlist_of("instances: {a: mmi, b: mmi}");
  const ConnectivityGraph graph(layout, schematic, kPorts);
  EXPECT_TRUE(graph.is_traversable("s1"));
  EXPECT_FALSE(graph.is_traversable("a"));        // three ports
  EXPECT_FALSE(graph.is_traversable("unknown"));  // no count

  auto through = graph.trace_path("a", "o2");
  ASSERT_TRUE(through);
  EXPECT_EQ(through->first, port("b,o1"));
  EXPECT_EQ(through->second, (std::vector<std::string>{"s1", "s2"}));
  // t's far port is in no net and no port: a dead end gives nothing.
  EXPECT_FALSE(graph.trace_path("a", "o3"));
  // u's far port is only an external port's target: the trace ends at the
  // port it entered u by.
  through = graph.trace_path("b", "o3");
  ASSERT_TRUE(through);
  EXPECT_EQ(through->first, port("u,o1"));
  EXPECT_FALSE(graph.trace_path("a", "o1"));  // in no net
}

TEST(ConnectivityGraph, PortCountsAreThoseOfCountInstancePorts) {
  // a and e count their table rows; b, c and d (not even an instance) count
  // the ports they show; f shows nothing and has no count.
  const auto layout = netlist_of(R"(
instances: {a: wg, b: thing, c: thing, e: mmi, f: thing}
nets:
  - {p1: "a,o1", p2: "b,x"}
  - {p1: "b,y", p2: "c,x"}
  - {p1: "c,y", p2: "d,x"}
  - {p1: "e,o1", p2: "d,y"}
ports: {p: "c,z", q: "e,o2"}
)");
  const ConnectivityGraph graph(layout, netlist_of("{}"), kPorts);
  const auto counts = extract::count_instance_ports(layout, kPorts);
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
    auto count = counts.find(name);
    EXPECT_EQ(graph.is_traversable(std::string_view(name)), count != counts.end() && count->second == 2) << name;
  }
  EXPECT_TRUE(graph.is_traversable(std::string_view("d")));
  EXPECT_FALSE(graph.is_traversable(std::string_view("c")));
}

TEST(TracePath, LoopsStopAndDeadPiecesGiveNothing) {
  // r1 and r2 form a ring hanging off a; d has two ports by the table but
  // shows only one in nets.
  const auto layout = netlist_of(R"(
instances: {a: mmi, r1: wg, r2: wg, d: wg}
nets:
  - {p1: "a,o1", p2: "r1,o1"}
  - {p1: "r1,o2", p2: "r2,o1"}
  - {p1: "r2,o2", p2: "r1,o1"}
  - {p1: "a,o2", p2: "d,o1"}
)");
  const ConnectivityGraph graph(layout, netlist_of("instances: {a: mmi}"), kPorts);
  auto loop = graph.trace_path("a", "o1");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->first, port("r1,o1"));  // where the ring closes
  EXPECT_EQ(loop->second, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_FALSE(graph.trace_path("a", "o2"));
}

TEST(CompareWithOpens, IdenticalNetlistsPass) {
  const char* netlist = R"(
instances: {a: mmi, b: wg}
nets: [{p1: "a,o2", p2: "b,o1"}]
ports: {in: "a,o1"}
)";
  const LvsResult result = compare(netlist, netlist, {}, kPorts);
  EXPECT_EQ(result, LvsResult{});
  EXPECT_TRUE(result.ok);
}

TEST(CompareWithOpens, RoutingPiecesAreTracedAndNotReported) {
  const char* schematic = R"(
instances: {a: mmi, b: mmi}
nets: [{p1: "a,o2", p2: "b,o1"}]
)";
  // s is two-port: realised, no error at all.
  LvsResult result = compare(schematic, R"(
instances: {a: mmi, s: wg, b: mmi}
nets: [{p1: "a,o2", p2: "s,o1"}, {p1: "s,o2", p2: "b,o1"}]
)", {}, kPorts);
  EXPECT_TRUE(result.ok) << result.net_errors.size() << " " << result.instance_errors.size();

  // s has three ports: the net is missing, s is an extra instance, and the
  // trace ends on s, so no layout-only net.
  result = compare(schematic, R"(
instances: {a: mmi, s: mmi, b: mmi}
nets: [{p1: "a,o2", p2: "s,o1"}, {p1: "s,o2", p2: "b,o1"}]
)", {}, kPorts);
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kLayout, {"a,o2", "b,o1"})}));
  EXPECT_EQ(result.instance_errors, (std::vector<InstanceError>{InstanceMissingInSchematic{"s", "mmi"}}));
  EXPECT_FALSE(result.ok);
}

TEST(CompareWithOpens, WrongConnectionGivesBothNetErrorsInSortedOrder) {
  // Layout-only connections come out sorted by port pair, not in net order,
  // each pair with its smaller port first.
  const LvsResult result = compare(R"(
instances: {a: mmi, b: wg, c: wg, d: wg}
nets: [{p1: "a,o2", p2: "b,o1"}]
)", R"(
instances: {a: mmi, b: wg, c: wg, d: wg}
nets: [{p1: "d,o1", p2: "c,o2"}, {p1: "c,o1", p2: "a,o2"}]
)", {}, kPorts);
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kLayout, {"a,o2", "b,o1"}),
                                                      net(kSchematic, {"a,o2", "c,o1"}),
                                                      net(kSchematic, {"c,o2", "d,o1"})}));
  EXPECT_TRUE(result.instance_errors.empty());
}

TEST(CompareWithOpens, SchematicGroupsAndMissingInstances) {
  // a-b and b-c in the schematic make a-c legitimate in the layout; both
  // schematic nets are still checked one by one. x is missing from the
  // layout and its net gives no net error.
  const LvsResult result = compare(R"(
instances: {a: gc, b: mmi, c: gc, x: gc}
nets: [{p1: "a,o1", p2: "b,o1"}, {p1: "b,o1", p2: "c,o1"}, {p1: "x,o1", p2: "b,o2"}]
)", R"(
instances: {a: gc, b: mmi, c: gc}
nets: [{p1: "a,o1", p2: "c,o1"}]
)", {}, kPorts);
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kLayout, {"a,o1", "b,o1"}),
                                                      net(kLayout, {"b,o1", "c,o1"})}));
  EXPECT_EQ(result.instance_errors, (std::vector<InstanceError>{InstanceMissingInLayout{"x", "gc"}}));
}

TEST(CompareWithOpens, DeadRoutingChainMeansMissingNet) {
  const LvsResult result = compare(R"(
instances: {a: mmi, b: mmi}
nets: [{p1: "a,o2", p2: "b,o1"}]
)", R"(
instances: {a: mmi, b: mmi, s: wg}
nets: [{p1: "a,o2", p2: "s,o1"}]
)", {}, kPorts);
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kLayout, {"a,o2", "b,o1"})}));
  EXPECT_TRUE(result.instance_errors.empty());  // s is routing
}

TEST(CompareWithOpens, InstanceAndPortErrorsInNetlistOrder) {
  const LvsResult result = compare(R"(
instances: {a: mmi, b: wg, gone: wg}
ports: {in: "a,o1", out: "b,o2", only_s: "a,o3"}
)", R"(
instances: {extra: mmi, a: mmi, b: bend, pad1: pad}
ports: {only_l: "b,o1", out: "a,o2", in: "a,o1"}
)", {port("a,o3"), port("b,o1")}, kPorts);
  EXPECT_EQ(result.instance_errors,
            (std::vector<InstanceError>{ComponentMismatch{"b", "wg", "bend"}, InstanceMissingInLayout{"gone", "wg"},
                                        InstanceMissingInSchematic{"extra", "mmi"},
                                        InstanceMissingInSchematic{"pad1", "pad"}}));
  EXPECT_EQ(result.port_errors,
            (std::vector<PortError>{PortMismatch{"out", port("b,o2"), port("a,o2")},
                                    PortMissingInLayout{"only_s", port("a,o3")},
                                    PortMissingInSchematic{"only_l", port("b,o1")}}));
  EXPECT_EQ(result.open_errors, (std::vector<OpenError>{{{port("a,o3")}}, {{port("b,o1")}}}));
  EXPECT_FALSE(result.ok);
}

TEST(SchematicNetPairs, ConnectedSetsWithoutTheirSquares) {
  const auto schematic = netlist_of(R"(
nets: [{p1: "a,o1", p2: "b,o1"}, {p1: "c,o1", p2: "b,o1"}, {p1: "d,o1", p2: "e,o1"}]
)");
  const SchematicNetPairs pairs = build_schematic_net_pairs(schematic.nets);
  EXPECT_TRUE(pairs.contains(port("a,o1"), port("c,o1")));
  EXPECT_TRUE(pairs.contains(port("c,o1"), port("a,o1")));
  EXPECT_FALSE(pairs.contains(port("a,o1"), port("a,o1")));  // distinct members only
  EXPECT_FALSE(pairs.contains(port("a,o1"), port("d,o1")));
  EXPECT_FALSE(pairs.contains(port("a,o1"), port("z,o1")));
}

}  // namespace
}  // namespace plover::lvs
