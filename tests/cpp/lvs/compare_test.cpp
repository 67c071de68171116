// The connectivity comparison: net, instance, port and open errors, with
// connections traced through routing pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>

#include <tbb/task_arena.h>

#include "extract/instance_ports.hpp"
#include "lvs/compare.hpp"
#include "lvs/result_rules.hpp"
#include "lvs/connectivity.hpp"
#include "lvs/schematic_net_pairs.hpp"
#include "lvs_test_support.hpp"

namespace plover::lvs {
namespace {

using testing::netlist_of;
using testing::port;
using testing::refs;

// Both netlists are given as text. By default there are no open ports and the component port table
// is empty.
LvsResult compare(const std::string& schematic, const std::string& layout,
                  const std::vector<netlist::InstancePort>& open_ports = {},
                  const gds::ComponentPortTable& component_ports = {}) {
  return compare_with_opens(netlist_of(schematic), netlist_of(layout), component_ports, {.open_ports = open_ports});
}

// The order of the two ports matters in a comparison: a net missing from the layout keeps the
// order of the schematic net, while a layout-only connection has its smaller port first.
NetError net(NetErrorKind kind, std::initializer_list<const char*> ports) { return {kind, refs(ports)}; }
constexpr auto kLayout = NetErrorKind::MissingInLayout;
constexpr auto kSchematic = NetErrorKind::MissingInSchematic;

// The number of ports decides what counts as a routing piece: wg has two and can be traced
// through, while mmi, gc and pad cannot. The components bend and thing, used further down, have no
// entry.
const gds::ComponentPortTable kPorts{
    {"wg", {"o1", "o2"}}, {"mmi", {"o1", "o2", "o3"}}, {"gc", {"o1"}}, {"pad", {}}};

TEST(CompareWithOpens, IdenticalNetlistsPass) {
  const char* netlist = R"(
instances: {a: mmi, b: wg}
nets: [{p1: "a,o2", p2: "b,o1"}]
ports: {in: "a,o1"}
)";
  const LvsResult result = compare(netlist, netlist, {}, kPorts);
  // Comparing with a default LvsResult shows that every list is empty, and that a result without
  // errors starts out as ok.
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
  // The layout writes c,o1 before a,o2 and d,o1 before c,o2, and both pairs come out turned round.
  // c and d are wg but are listed in the schematic, so they are ends of connections and not
  // routing pieces.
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
  // The net from x to b,o2 is left out because its instance is already reported, so one fault is
  // not counted twice.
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
  // The path from a enters s at o1, but no net leaves s,o2, so b,o1 is not reached from either
  // side.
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
  // Errors found from the schematic's instances come first, then the layout-only ones. pad1 is
  // reported because a pad has no ports and so is no two-port routing piece.
  EXPECT_EQ(result.instance_errors,
            (std::vector<InstanceError>{ComponentMismatch{"b", "wg", "bend"}, InstanceMissingInLayout{"gone", "wg"},
                                        InstanceMissingInSchematic{"extra", "mmi"},
                                        InstanceMissingInSchematic{"pad1", "pad"}}));
  // The port "in" agrees and gives nothing. The schematic's ports are gone through first, and
  // names known just to the layout follow.
  EXPECT_EQ(result.port_errors,
            (std::vector<PortError>{PortMismatch{"out", port("b,o2"), port("a,o2")},
                                    PortMissingInLayout{"only_s", port("a,o3")},
                                    PortMissingInSchematic{"only_l", port("b,o1")}}));
  // Open ports are handed in by the caller, not found by the comparison. Each becomes one error,
  // in the order given.
  EXPECT_EQ(result.open_errors, (std::vector<OpenError>{{{port("a,o3")}}, {{port("b,o1")}}}));
  EXPECT_FALSE(result.ok);
}

TEST(SchematicNetPairs, ConnectedSetsWithoutTheirSquares) {
  const auto schematic = netlist_of(R"(
nets: [{p1: "a,o1", p2: "b,o1"}, {p1: "c,o1", p2: "b,o1"}, {p1: "d,o1", p2: "e,o1"}]
)");
  // The nets form two groups, {a, b, c} and {d, e}. No net names a and c together; they are
  // connected through b.
  const SchematicNetPairs pairs = build_schematic_net_pairs(schematic.nets);
  EXPECT_TRUE(pairs.contains(port("a,o1"), port("c,o1")));
  EXPECT_TRUE(pairs.contains(port("c,o1"), port("a,o1")));
  EXPECT_FALSE(pairs.contains(port("a,o1"), port("a,o1")));  // distinct members only
  EXPECT_FALSE(pairs.contains(port("a,o1"), port("d,o1")));
  // A port that is in no net is answered with false, not treated as a failure.
  EXPECT_FALSE(pairs.contains(port("a,o1"), port("z,o1")));
}


// The comparison's rules done the plain way: string-keyed maps, a trace with
// a visited set, and every schematic pair materialised. The numbered graph
// must give exactly what this gives.
LvsResult reference_compare(const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout,
                            const std::vector<netlist::InstancePort>& open_ports,
                            const gds::ComponentPortTable& component_ports) {
  using netlist::InstancePort;
  // Holds one far end per port, and a later net overwrites an earlier one. After the nets a-b and
  // a-c, a leads to c, while b still leads back to a.
  std::map<InstancePort, InstancePort> adjacency;
  std::map<std::string, std::vector<std::string>> connected;  // in order of appearance
  const auto note = [&](const InstancePort& p) {
    std::vector<std::string>& names = connected[p.instance];
    if (std::find(names.begin(), names.end(), p.port) == names.end()) names.push_back(p.port);
  };
  std::map<InstancePort, std::vector<InstancePort>> partners;  // every net's far end, in net order
  for (const netlist::Net& net : layout.nets) {
    adjacency[net.p1] = net.p2;
    adjacency[net.p2] = net.p1;
    partners[net.p1].push_back(net.p2);
    partners[net.p2].push_back(net.p1);
    note(net.p1);
    note(net.p2);
  }
  // The target of a top-level port counts as a connected port of its instance although no net need
  // touch it. A trace may therefore choose it as the way out of a piece and find no far end there.
  for (const auto& [name, target] : layout.ports) note(target);
  // Junctions: the ports joined by the nets that touch a port in several.
  std::map<InstancePort, InstancePort> junction_parent;
  // Walks up to the port that is its own parent. The port must have been entered before, since
  // at() throws for an unknown one.
  const auto junction_root = [&](InstancePort p) {
    while (junction_parent.at(p) != p) p = junction_parent.at(p);
    return p;
  };
  for (const netlist::Net& net : layout.nets) {
    // With the nets a-b, b-c and d-e, port b has two partners, so the first two nets join a, b and
    // c, while d-e is passed over and stays out of the map. A repeated net, or one from a port to
    // itself, also gives its port two partners and makes a junction.
    if (partners[net.p1].size() < 2 && partners[net.p2].size() < 2) continue;
    // try_emplace leaves a port that is already in a group with its parent; plain assignment would
    // cut it loose from that group.
    junction_parent.try_emplace(net.p1, net.p1);
    junction_parent.try_emplace(net.p2, net.p2);
    const InstancePort a = junction_root(net.p1);
    const InstancePort b = junction_root(net.p2);
    if (a != b) junction_parent[b] = a;
  }
  // nullopt means the port is at no junction. Callers must test for it, because two such ports
  // would otherwise compare equal and look joined.
  const auto junction = [&](const InstancePort& p) -> std::optional<InstancePort> {
    if (!junction_parent.contains(p)) return std::nullopt;
    return junction_root(p);
  };
  const auto counts = extract::count_instance_ports(layout, component_ports);
  // A piece needs exactly two ports and must be absent from the schematic. An instance the
  // schematic names ends a trace even if it has two ports, and so does one that has no port count.
  const auto traversable = [&](const std::string& instance) {
    auto count = counts.find(instance);
    return count != counts.end() && count->second == 2 && !schematic.instances.contains(instance);
  };
  // Follows the layout from start, with the first far end given, and returns the port where it
  // stops and the pieces it went through. For a,o2 to s,o1 and s,o2 to b,o1 that is b,o1 with {s}.
  // A piece that shows no port but the entered one gives nullopt; a way out without a net stops
  // the trace on the piece itself.
  const auto trace_via = [&](const InstancePort& start,
                             const InstancePort& first) -> std::optional<std::pair<InstancePort, std::set<std::string>>> {
    std::set<InstancePort> visited{start};
    std::set<std::string> through;
    InstancePort current = first;
    // Without the visited set a ring of routing pieces would keep this loop running forever.
    while (traversable(current.instance) && !visited.contains(current)) {
      visited.insert(current);
      through.insert(current.instance);
      const std::vector<std::string>& names = connected[current.instance];
      // The way out is the first port seen on the piece other than the one entered, so the order
      // of appearance kept in connected matters.
      auto other = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return n != current.port; });
      if (other == names.end()) return std::nullopt;
      auto far = adjacency.find({current.instance, *other});
      if (far == adjacency.end()) break;
      current = far->second;
    }
    return std::pair{current, through};
  };
  // Leaves start by the net that adjacency kept, which is the last one written there. A port
  // without a net gives nullopt.
  const auto trace = [&](const InstancePort& start) -> std::optional<std::pair<InstancePort, std::set<std::string>>> {
    auto next = adjacency.find(start);
    if (next == adjacency.end()) return std::nullopt;
    return trace_via(start, next->second);
  };

  LvsResult result;
  // The order in which errors are appended is part of the result, since the tests compare whole
  // results. Each loop here must keep its place.
  for (const auto& [name, component] : schematic.instances) {
    auto found = layout.instances.find(name);
    if (found == layout.instances.end()) {
      result.instance_errors.emplace_back(InstanceMissingInLayout{std::string(name), std::string(component)});
    } else if (found->second != component) {
      result.instance_errors.emplace_back(
          ComponentMismatch{std::string(name), std::string(component), std::string(found->second)});
    }
  }
  std::set<std::string> used;
  for (const netlist::Net& net : schematic.nets) {
    // An absent instance already has its own error, so its nets are not reported as well.
    if (!layout.instances.contains(net.p1.instance) || !layout.instances.contains(net.p2.instance)) continue;
    bool realised = false;
    // Both directions are tried because a trace depends on its start. With the layout nets a-b and
    // a-c, the trace from a ends on c, but the one from b ends on a and shows that a-b is there.
    for (const auto& [from, to] : {std::pair{net.p1, net.p2}, std::pair{net.p2, net.p1}}) {
      auto traced = trace(from);
      if (traced && traced->first == to) {
        used.insert(traced->second.begin(), traced->second.end());
        realised = true;
        break;
      }
    }
    // At a junction every net counts: a trace leaves by any, and arrives on
    // the sought port's junction.
    for (const auto& [from, to] : {std::pair{net.p1, net.p2}, std::pair{net.p2, net.p1}}) {
      // This pass is for nets the plain trace missed. It needs at least one junction in the layout
      // and a net at both ports; without them there is nothing more to find.
      if (realised || junction_parent.empty() || !partners.contains(from) || !partners.contains(to)) continue;
      const std::optional<InstancePort> target = junction(to);
      // Ports on the same junction are joined directly, so no trace is needed.
      if (target && junction(from) == target) {
        realised = true;
        continue;
      }
      std::vector<InstancePort> firsts = partners[from];
      if (firsts.size() < 2) firsts = {adjacency[from]};
      for (const InstancePort& first : firsts) {
        auto traced = trace_via(from, first);
        // Arriving on another port of the junction that holds the sought port is as good as
        // arriving on the port itself.
        if (!traced || (traced->first != to && (!target || junction(traced->first) != target))) continue;
        used.insert(traced->second.begin(), traced->second.end());
        realised = true;
        break;
      }
    }
    if (!realised)
      result.net_errors.push_back(
          {NetErrorKind::MissingInLayout, {netlist::InstancePortRef{net.p1}, netlist::InstancePortRef{net.p2}}});
  }
  // Pairs are stored in both orders, so a lookup need not sort its ports. A group of three ports
  // gives six pairs, and a port is not paired with itself.
  std::set<std::pair<InstancePort, InstancePort>> known;
  {
    std::map<InstancePort, InstancePort> parent;
    const auto root = [&](InstancePort p) {
      while (parent.at(p) != p) p = parent.at(p);
      return p;
    };
    for (const netlist::Net& net : schematic.nets) {
      parent.try_emplace(net.p1, net.p1);
      parent.try_emplace(net.p2, net.p2);
      // Joining the roots and not the ports themselves keeps groups whole: the nets a-b and c-b
      // end in one group of three.
      const InstancePort a = root(net.p1);
      const InstancePort b = root(net.p2);
      if (a != b) parent[b] = a;
    }
    std::map<InstancePort, std::vector<InstancePort>> groups;
    for (const auto& [p, up] : parent) groups[root(p)].push_back(p);
    for (const auto& [r, members] : groups)
      for (const InstancePort& p : members)
        for (const InstancePort& q : members)
          if (p != q) known.insert({p, q});
  }
  // The set both sorts and removes repeats. A connection a-s, s-b through a piece s is met once
  // from a and once from b, and is reported once.
  std::set<std::pair<InstancePort, InstancePort>> extra;
  for (const netlist::Net& net : layout.nets) {
    InstancePort start;
    InstancePort first;
    // The trace starts from an end that the schematic knows. A net between two routing pieces has
    // no such end and is skipped; the path it belongs to is followed from its outer nets.
    if (schematic.instances.contains(net.p1.instance)) {
      start = net.p1;
      first = net.p2;
    } else if (schematic.instances.contains(net.p2.instance)) {
      start = net.p2;
      first = net.p1;
    } else {
      continue;
    }
    // The far end of this very net is passed on, so each net at a shared port is followed and not
    // just the last one written there.
    auto traced = trace_via(start, first);
    // A connection that ends on an instance the schematic lacks, or on a dead piece, gives no net
    // error here.
    if (!traced || !schematic.instances.contains(traced->first.instance)) continue;
    if (known.contains({start, traced->first})) continue;
    // Puts the smaller port first so that both directions fall on the same set element. A net from
    // a port to itself is kept as a pair of equal ports, since known holds no such pair.
    extra.insert(std::min(start, traced->first) == start ? std::pair{start, traced->first}
                                                          : std::pair{traced->first, start});
  }
  for (const auto& [p, q] : extra)
    result.net_errors.push_back(
        {NetErrorKind::MissingInSchematic, {netlist::InstancePortRef{p}, netlist::InstancePortRef{q}}});
  for (const auto& [name, target] : schematic.ports) {
    auto found = layout.ports.find(name);
    if (found == layout.ports.end()) {
      result.port_errors.emplace_back(PortMissingInLayout{name, target});
    } else if (found->second != target) {
      result.port_errors.emplace_back(PortMismatch{name, target, found->second});
    }
  }
  for (const auto& [name, target] : layout.ports)
    if (!schematic.ports.contains(name)) result.port_errors.emplace_back(PortMissingInSchematic{name, target});
  // Two-port routing pieces are passed over in silence, connected or not. Other layout-only
  // instances are reported.
  for (const auto& [name, component] : layout.instances)
    if (!schematic.instances.contains(name) && !used.contains(std::string(name)) && !traversable(std::string(name)))
      result.instance_errors.emplace_back(InstanceMissingInSchematic{std::string(name), std::string(component)});
  for (const InstancePort& open : open_ports) result.open_errors.push_back({{open}});
  // Comes last, when all the error lists are filled.
  recompute_ok(result);
  return result;
}

TEST(CompareWithOpens, EqualsThePlainRulesOnRandomNetlists) {
  // Few names, so repeated ports, loops, dead pieces, instances known only
  // from nets and every kind of error all turn up.
  std::mt19937 random(5);
  const char* components[] = {"wg", "mmi", "gc", "thing", "pad"};
  // Gives a number from 0 to n - 1, so n must not be 0. Plain modulo is used because the standard
  // fixes the numbers of mt19937 but not those of the library's distributions; a round is the same
  // on every platform.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Counts what turned up: 0 and 1 are the two kinds of net error, 2 to 4 the instance errors by
  // variant index, 5 the port errors, 6 the rounds without errors and 7 the rounds whose layout
  // ends are all listed instances.
  std::array<std::size_t, 8> seen{};
  for (int round = 0; round < 300; ++round) {
    const std::size_t names = 3 + pick(12);
    const auto instance = [&] { return "i" + std::to_string(pick(names + 2)); };  // some in no table
    // Now and then many port names, so some instances show more than a
    // handful of ports.
    const std::size_t port_names = round % 4 == 1 ? 24 : 3;
    const auto port = [&] { return netlist::InstancePort{instance(), "o" + std::to_string(1 + pick(port_names))}; };
    netlist::ExtractedNetlist schematic;
    netlist::ExtractedNetlist layout;
    for (std::size_t k = 0; k < names; ++k) {
      const std::string name = "i" + std::to_string(k);
      const char* component = components[pick(std::size(components))];
      if (pick(3) != 0) schematic.instances.insert({name, component});
      // The layout lacks about one instance in five. One in six of the others has its component
      // drawn again from the first three, which may give the same one.
      if (pick(5) != 0) layout.instances.insert({name, pick(6) == 0 ? components[pick(3)] : component});
    }
    for (std::size_t k = pick(3 * names); k > 0; --k) schematic.nets.push_back({port(), port()});
    for (std::size_t k = pick(round % 4 == 1 ? 40 * names : 4 * names); k > 0; --k)
      layout.nets.push_back({port(), port()});
    for (const char* name : {"in", "out", "x"}) {
      if (pick(2) == 0) schematic.ports.insert({name, port()});
      if (pick(2) == 0) layout.ports.insert({name, port()});
    }
    std::vector<netlist::InstancePort> open_ports(pick(3));
    for (netlist::InstancePort& open : open_ports) open = port();
    if (round % 3 == 0) {
      // The schematic drawn faithfully, some nets routed through pieces.
      layout = schematic;
      // Instances and top-level ports stay as in the schematic; the nets alone are drawn anew. The
      // open ports are cleared too, so that such a round can come out without errors.
      layout.nets.clear();
      open_ports.clear();
      std::size_t pieces = 0;
      for (const netlist::Net& net : schematic.nets) {
        netlist::InstancePort from = net.p1;
        // Up to two pieces go into a net. With two, p1 leads to r0,o1, then r0,o2 to r1,o1, then
        // r1,o2 to p2. Names beginning with r cannot clash with the i names.
        for (std::size_t k = pick(3); k > 0; --k) {
          const std::string piece = "r" + std::to_string(pieces++);
          layout.instances.insert({piece, "wg"});
          layout.nets.push_back({from, {piece, "o1"}});
          from = {piece, "o2"};
        }
        layout.nets.push_back({from, net.p2});
      }
    }

    const LvsResult expected = reference_compare(schematic, layout, open_ports, kPorts);
    const LvsResult actual = compare_with_opens(schematic, layout, kPorts, {.open_ports = open_ports});
    // ASSERT stops at the first round that differs, and the round number is enough to find it
    // again because the seed is fixed.
    ASSERT_EQ(actual, expected) << "round " << round;
    // With other work beside it (the schematic's names looked up on the
    // second thread then), or with those lookups made ahead: the same.
    int beside_runs = 0;
    ASSERT_EQ(compare_with_opens(schematic, layout, kPorts,
                                 {.open_ports = open_ports, .beside = [&] { ++beside_runs; }}),
              expected)
        << "round " << round;
    // The work handed in as beside has to run exactly once per comparison: neither skipped nor
    // repeated.
    ASSERT_EQ(beside_runs, 1);
    ASSERT_EQ(compare_with_opens(schematic, layout, kPorts,
                                 {.open_ports = open_ports,
                                  .places = {schematic_places_in(schematic, layout.instances),
                                             schematic_end_places(schematic)}}),
              expected)
        << "round " << round;
    ASSERT_EQ(compare_with_opens(schematic, layout, kPorts,
                                 {.open_ports = open_ports,
                                  .beside = [] {},
                                  .places = {{}, schematic_end_places(schematic)}}),
              expected)
        << "round " << round;
    // Given the ends by number, as an extraction gives them (its nets
    // named or not), the result is the same.
    std::vector<std::uint32_t> places;
    // An end's number is its position in layout.instances. An end that is not listed adds nothing,
    // which leaves places too short for the size check below.
    const auto place_of = [&](const netlist::InstancePort& end) {
      auto found = layout.instances.find(end.instance);
      if (found != layout.instances.end()) places.push_back(static_cast<std::uint32_t>(found - layout.instances.begin()));
    };
    for (const netlist::Net& net : layout.nets) {
      place_of(net.p1);
      place_of(net.p2);
    }
    for (const auto& [name, target] : layout.ports) place_of(target);
    // Two ends per net and one per top-level port: the full count proves that every end was found.
    // Numbered ends are tried in those rounds alone.
    if (places.size() == 2 * layout.nets.size() + layout.ports.size()) {
      ++seen[7];
      extract::NetEnds ends{.instances = places, .ports = {}, .port_names = {}};
      // The number is taken before the name is added: for a new name, known is the end of the
      // list, which is just where the name will stand. Starting from "unused", the first o1 gets
      // 1, a following o2 gets 2, and a second o1 gets 1 again.
      const auto number = [&](const netlist::InstancePort& end) {
        const auto known = std::find(ends.port_names.begin(), ends.port_names.end(), end.port);
        ends.ports.push_back(static_cast<std::uint32_t>(known - ends.port_names.begin()));
        if (known == ends.port_names.end()) ends.port_names.push_back(end.port);
      };
      // A name that no end refers to takes number 0, so the comparison has to cope with unused
      // entries.
      ends.port_names.push_back("unused");
      // The order must match that of places: p1 and p2 of each net, then the targets of the
      // top-level ports.
      for (const netlist::Net& net : layout.nets) {
        number(net.p1);
        number(net.p2);
      }
      for (const auto& [name, target] : layout.ports) number(target);
      ASSERT_EQ(compare_with_opens(schematic, layout, kPorts, {.open_ports = open_ports, .ends = &ends}), expected)
          << "round " << round;
      netlist::ExtractedNetlist unnamed = layout;
      // With the named nets gone, the connections can come from ends alone, and the result must
      // still be the same.
      unnamed.nets.clear();
      ASSERT_EQ(compare_with_opens(schematic, unnamed, kPorts, {.open_ports = open_ports, .ends = &ends}), expected)
          << "round " << round;
    }
    for (const NetError& error : expected.net_errors) ++seen[error.kind == kLayout ? 0 : 1];
    for (const InstanceError& error : expected.instance_errors) ++seen[2 + error.index()];
    seen[5] += expected.port_errors.size();
    seen[6] += expected.ok;
  }
  // The generator reaches every kind of error, clean results, and netlists
  // whose every end is a listed instance.
  for (std::size_t kind = 0; kind < seen.size(); ++kind) EXPECT_GT(seen[kind], 0u) << "kind " << kind;
}

// Large enough that every loop runs in many chunks: the result is the plain
// rules' on any number of threads, by name and by numbered ends alike.
TEST(CompareWithOpens, ChunkedLoopsGiveThePlainRulesOnAnyThreadCount) {
  // A fixed seed, so the large netlist is the same on every run.
  std::mt19937 random(11);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  netlist::ExtractedNetlist schematic;
  netlist::ExtractedNetlist layout;
  constexpr std::size_t kInstances = 12000;
  const auto name = [](std::size_t k) { return "s" + std::to_string(k); };
  for (std::size_t k = 0; k < kInstances; ++k) {
    schematic.instances.insert({name(k), "mmi"});
    if (pick(500) != 0) layout.instances.insert({name(k), pick(700) == 0 ? "gc" : "mmi"});
  }
  std::size_t pieces = 0;
  // Each instance but the last starts two nets, about 24000 in all. Their far ends are drawn at
  // random among the o1 ports, so several nets may meet at one port.
  for (std::size_t k = 0; k + 1 < kInstances; ++k) {
    for (const char* out : {"o2", "o3"}) {
      const netlist::InstancePort from{name(k), out};
      const netlist::InstancePort to{name(pick(kInstances)), "o1"};
      schematic.nets.push_back({from, to});
      // A net the layout lacks, by chance or with an instance it lacks: every
      // layout end is a listed instance, as an extraction's are.
      if (pick(300) == 0 || !layout.instances.contains(from.instance) || !layout.instances.contains(to.instance))
        continue;
      netlist::InstancePort at = from;
      // Up to three pieces are put in, and at ends as the port from which the last stretch to the
      // far end is drawn.
      for (std::size_t step = pick(4); step > 0; --step) {
        const std::string piece = "r" + std::to_string(pieces++);
        layout.instances.insert({piece, "wg"});
        layout.nets.push_back({at, {piece, "o1"}});
        at = {piece, "o2"};
      }
      // Now and then a wrong far end, or a second net at one port (a junction).
      const auto listed_port = [&](const char* port) {
        // Drawn again until the layout lists the instance, because numbered ends cannot refer to
        // one it lacks.
        std::string other = name(pick(kInstances));
        while (!layout.instances.contains(other)) other = name(pick(kInstances));
        return netlist::InstancePort{other, port};
      };
      layout.nets.push_back({at, pick(400) == 0 ? listed_port("o2") : to});
      if (pick(500) == 0) layout.nets.push_back({at, listed_port("o3")});
    }
  }
  for (std::size_t k = 0; k < 40; ++k) layout.instances.insert({"extra" + std::to_string(k), "thing"});
  schematic.ports.insert({"in", {name(0), "o1"}});
  layout.ports.insert({"in", {name(0), "o1"}});
  std::vector<netlist::InstancePort> open_ports{{name(1), "o1"}};

  extract::NetEnds ends;
  ends.port_names = {"o1", "o2", "o3"};
  bool all_listed = true;
  // An instance that is not found would be given the number one past the last. all_listed records
  // that, and the assertion below stops the test before such a number is used.
  const auto number = [&](const netlist::InstancePort& end) {
    const auto found = layout.instances.find(end.instance);
    all_listed &= found != layout.instances.end();
    ends.instances.push_back(static_cast<std::uint32_t>(found - layout.instances.begin()));
    ends.ports.push_back(static_cast<std::uint32_t>(
        std::find(ends.port_names.begin(), ends.port_names.end(), end.port) - ends.port_names.begin()));
  };
  for (const netlist::Net& net : layout.nets) {
    number(net.p1);
    number(net.p2);
  }
  for (const auto& [port_name, target] : layout.ports) number(target);

  ASSERT_TRUE(all_listed);
  // The plain rules run once, and every thread count is held to that one result, so the runs must
  // also agree with each other.
  const LvsResult expected = reference_compare(schematic, layout, open_ports, kPorts);
  // Makes sure the data contains errors; two empty results would prove little.
  ASSERT_FALSE(expected.net_errors.empty());
  ASSERT_FALSE(expected.instance_errors.empty());
  for (const int threads : {1, 2, 8}) {
    // Work started inside the arena uses at most this many threads, so 1 covers the run without
    // parallel work.
    tbb::task_arena arena(threads);
    arena.execute([&] {
      EXPECT_EQ(compare_with_opens(schematic, layout, kPorts, {.open_ports = open_ports, .beside = [] {}}), expected)
          << threads << " threads";
      netlist::ExtractedNetlist unnamed = layout;
      unnamed.nets.clear();
      EXPECT_EQ(compare_with_opens(schematic, unnamed, kPorts, {.open_ports = open_ports, .ends = &ends}), expected)
          << threads << " threads, numbered ends";
    });
  }
}

}  // namespace
}  // namespace plover::lvs
