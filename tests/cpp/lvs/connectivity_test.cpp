// The layout's connections as a graph: which instances are routing pieces
// and where a trace through them ends.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extract/instance_ports.hpp"
#include "lvs/connectivity.hpp"
#include "lvs_test_support.hpp"

namespace plover::lvs {
namespace {

using testing::netlist_of;
using testing::port;

// Whether the named instance is a routing piece.
bool routing_piece(const ConnectivityGraph& graph, std::string_view instance) {
  const std::uint32_t id = graph.instance_id_of(instance);
  return id != kNoPort && graph.is_traversable(id);
}

// Where a trace from (instance, port) ends, and the pieces it passed by name.
std::optional<std::pair<netlist::InstancePort, std::vector<std::string>>> trace_path(const ConnectivityGraph& graph,
                                                                                    std::string_view instance,
                                                                                    std::string_view port) {
  std::vector<std::uint32_t> through;
  TraceMarks marks;
  const std::uint32_t end = graph.trace(graph.port_id({instance, port}), through, marks);
  if (end == kNoPort) return std::nullopt;
  std::vector<std::string> names;
  for (const std::uint32_t piece : through) names.emplace_back(graph.instance_name(piece));
  const PortView reached = graph.port(end);
  return std::pair{netlist::InstancePort{std::string(reached.instance), std::string(reached.port)}, std::move(names)};
}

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
  EXPECT_TRUE(routing_piece(graph, "s1"));
  EXPECT_FALSE(routing_piece(graph, "a"));        // three ports
  EXPECT_FALSE(routing_piece(graph, "unknown"));  // no count

  auto through = trace_path(graph, "a", "o2");
  ASSERT_TRUE(through);
  EXPECT_EQ(through->first, port("b,o1"));
  EXPECT_EQ(through->second, (std::vector<std::string>{"s1", "s2"}));
  // t's far port is in no net and no port: a dead end gives nothing.
  EXPECT_FALSE(trace_path(graph, "a", "o3"));
  // u's far port is only an external port's target: the trace ends at the
  // port it entered u by.
  through = trace_path(graph, "b", "o3");
  ASSERT_TRUE(through);
  EXPECT_EQ(through->first, port("u,o1"));
  EXPECT_FALSE(trace_path(graph, "a", "o1"));  // in no net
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
    EXPECT_EQ(routing_piece(graph, name), count != counts.end() && count->second == 2) << name;
  }
  EXPECT_TRUE(routing_piece(graph, "d"));
  EXPECT_FALSE(routing_piece(graph, "c"));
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
  auto loop = trace_path(graph, "a", "o1");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->first, port("r1,o1"));  // where the ring closes
  EXPECT_EQ(loop->second, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_FALSE(trace_path(graph, "a", "o2"));
}

}  // namespace
}  // namespace plover::lvs
