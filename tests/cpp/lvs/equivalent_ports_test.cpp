// The equivalent-port rules and the merging of net errors into nets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "extract/extraction_result.hpp"
#include "lvs/compare.hpp"
#include "lvs/equivalent_ports.hpp"
#include "lvs/result_rules.hpp"
#include "lvs_test_support.hpp"

namespace plover::lvs {
namespace {

using testing::extraction_of;
using testing::netlist_of;
using testing::port;
using testing::refs;

// Checks how open ports and net errors are merged when some ports of a component are
// interchangeable. Open-port errors are compared with results written by hand and with
// grouped_by_name, a plain second implementation run over random layouts. Net errors pass through
// steps that edit one LvsResult in place: drop_equivalent_connections removes missing nets the
// layout makes through an equivalent port, merge_equivalent_port_net_errors rewrites references to
// forms such as m,{o2,o3}, and merge_into_nets joins errors that share a reference. That last step
// matches references as written, so it has to follow the rewriting.
constexpr auto kLayout = NetErrorKind::MissingInLayout;
constexpr auto kSchematic = NetErrorKind::MissingInSchematic;
NetError net(NetErrorKind kind, std::initializer_list<const char*> ports) { return {kind, refs(ports)}; }

// The open errors of `open`, one per port, grouped as plainly as can be:
// by name, over the nets spelled out.
std::vector<OpenError> grouped_by_name(const EquivalentPortGroups& groups, const netlist::ComponentMap& instances,
                                       const std::vector<netlist::Net>& nets,
                                       const std::vector<netlist::InstancePort>& open) {
  // Ports in no group go straight into errors, while grouped ones wait in members until the loop
  // is done. Single errors therefore come first, and grouped ones follow in the order their key
  // was first met. The results are compared as vectors, so this order is part of what is checked.
  std::vector<OpenError> errors;
  std::vector<std::pair<std::string, std::size_t>> keys;  // (instance, group), first met first
  // members[i] holds the open ports of keys[i], so the two vectors must grow together.
  std::vector<std::vector<netlist::InstancePort>> members;
  for (const netlist::InstancePort& port : open) {
    bool grouped = false;
    // The loop goes on after a match: a port listed in two groups of its component joins both, so
    // one open port can appear in two errors.
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const std::vector<std::string>& ports = groups[g].ports;
      // at() throws for an instance the map lacks, so the open ports must belong to known
      // instances. The component has to match as well as the port name: a coupler group holding o1
      // leaves o1 of a wg alone.
      if (groups[g].component != instances.at(port.instance) ||
          std::find(ports.begin(), ports.end(), port.port) == ports.end())
        continue;
      grouped = true;
      const std::pair<std::string, std::size_t> key{port.instance, g};
      const auto known = std::find(keys.begin(), keys.end(), key);
      if (known == keys.end()) keys.push_back(key), members.emplace_back();
      // The key is looked up again because for a new key known was the end iterator, and push_back
      // has invalidated it. The distance from begin is the index shared with members.
      members[static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin())].push_back(port);
    }
    if (!grouped) errors.push_back({{port}});
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::vector<std::string>& ports = groups[keys[k].second].ports;
    // The whole group is searched, not just its open ports: with the group o1, o2 and a net on
    // d,o2, the open d,o1 counts as carried and its error is dropped.
    const bool carried = std::any_of(nets.begin(), nets.end(), [&](const netlist::Net& net) {
      return std::any_of(ports.begin(), ports.end(), [&](const std::string& name) {
        return net.p1 == netlist::InstancePort{keys[k].first, name} || net.p2 == netlist::InstancePort{keys[k].first, name};
      });
    });
    if (carried) continue;
    // Rank is the position in the group's own list, not the alphabet: the dc group {o4, o1} puts
    // o4 first. A member got here because its name is in ports, so the search finds it.
    const auto rank = [&](const netlist::InstancePort& port) { return std::find(ports.begin(), ports.end(), port.port); };
    std::stable_sort(members[k].begin(), members[k].end(),
                     [&](const auto& x, const auto& y) { return rank(x) < rank(y); });
    errors.push_back({members[k]});
  }
  return errors;
}

TEST(EquivalentGroup, FirstGroupHoldingThePortOrThePortAlone) {
  const EquivalentPortGroups groups{{"mmi", {"o2", "o3"}}, {"mmi", {"o3", "o4"}}, {"dc", {"o1", "o2"}}};
  // o3 is in both mmi groups and the earlier one wins, so the order of the groups matters. o1 is
  // listed only for dc, which says nothing about an mmi, and without a component no group applies.
  EXPECT_EQ(equivalent_group("mmi", "o3", groups), (std::vector<std::string>{"o2", "o3"}));
  EXPECT_EQ(equivalent_group("mmi", "o4", groups), (std::vector<std::string>{"o3", "o4"}));
  EXPECT_EQ(equivalent_group("mmi", "o1", groups), (std::vector<std::string>{"o1"}));
  EXPECT_EQ(equivalent_group(std::nullopt, "o2", groups), (std::vector<std::string>{"o2"}));
}

TEST(GroupedOpenErrors, OpenPortsOfOneGroupBecomeOneErrorUnlessOneIsConnected) {
  const EquivalentPortGroups groups{{"coupler", {"o1", "o2"}}};
  const std::string layout = R"(
instances: {c: coupler, d: coupler, w: wg}
nets: [{p1: "d,o2", p2: "w,o1"}]
ports: {in: "c,o3"}
)";
  // w's port stays in place; c's two become one in group order; d's o1
  // goes because d's o2 carries the connection.
  EXPECT_EQ(grouped_open_errors(extraction_of(layout, {"c,o2", "w,o2", "d,o1", "c,o1"}), groups),
            (std::vector<OpenError>{{{port("w,o2")}}, {{port("c,o1"), port("c,o2")}}}));
  EXPECT_TRUE(grouped_open_errors(extraction_of(layout, {"d,o1"}), groups).empty());
  // Without groups, one error per port in order.
  EXPECT_EQ(grouped_open_errors(extraction_of(layout, {"c,o2", "d,o1"}), {}),
            (std::vector<OpenError>{{{port("c,o2")}}, {{port("d,o1")}}}));
}

TEST(GroupedOpenErrors, APortInTwoGroupsJoinsBoth) {
  // o3 is in both groups of mmi: each group's error holds it. One instance
  // name fits in a string's own buffer, the other does not.
  const EquivalentPortGroups groups{{"mmi", {"o2", "o3"}}, {"mmi", {"o3", "o4"}}};
  for (const std::string name : {"m", "a_rather_long_instance_name"}) {
    const auto at = [&](const char* port) { return netlist::InstancePort{name, port}; };
    const std::vector<std::string> texts{name + ",o4", name + ",o3", name + ",o2", name + ",o1"};
    const auto extraction = extraction_of("instances: {m: mmi, a_rather_long_instance_name: mmi}",
                                          {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str()});
    // The ports arrive as o4, o3, o2, o1. o4 opens the error of the second group, o3 joins it and
    // opens that of the first group, o2 joins the latter, and o1 has no group. So o1 comes first,
    // then the second group's error ahead of the first's.
    EXPECT_EQ(grouped_open_errors(extraction, groups),
              (std::vector<OpenError>{{{at("o1")}}, {{at("o3"), at("o4")}}, {{at("o2"), at("o3")}}}))
        << name;
  }
}

TEST(GroupedOpenErrors, AsGroupedByNameOverTheSpelledNets) {
  // Random layouts, nets and open ports: the errors of the numbered open
  // ports are those of one error per port grouped by name. The name table
  // holds a name twice (either number is that name), and a group names a
  // port no end has.
  const EquivalentPortGroups groups{
      {"mmi", {"o2", "o3"}}, {"mmi", {"o3", "o4", "o9"}}, {"coupler", {"o1", "o2"}}, {"dc", {"o4", "o1"}}};
  // wg is in no group, so its ports take the ungrouped path.
  const std::vector<std::string> components{"mmi", "coupler", "dc", "wg"};
  const std::vector<std::string> port_names{"o1", "o2", "o3", "o4", "o2"};
  // A fixed seed, with plain modulo instead of a standard distribution, gives the same rounds
  // under any standard library, so a failing round number can be run again.
  std::mt19937 random(12);
  const auto pick = [&](std::size_t n) { return static_cast<std::uint32_t>(random() % n); };
  int grouped = 0;
  for (int round = 0; round < 300; ++round) {
    extract::ExtractionResult extraction;
    // At least one instance, since pick(0) would divide by zero below.
    const std::size_t instances = 1 + pick(6);
    for (std::size_t i = 0; i < instances; ++i)
      extraction.netlist.instances.emplace((i % 2 ? "inst_" : "an_instance_with_a_long_name_") + std::to_string(i),
                                           components[pick(components.size())]);
    extraction.ends.port_names = port_names;
    // Ends come in pairs, two to a net: this gives 0, 2, 4 or 6 ends, so a round may have no nets.
    for (std::size_t end = 2 * pick(4); end > 0; --end) {
      extraction.ends.instances.push_back(pick(instances));
      extraction.ends.ports.push_back(pick(port_names.size()));
    }
    for (std::size_t k = pick(9); k > 0; --k) {
      extraction.open_port_places.push_back(pick(instances));
      extraction.open_port_names.push_back(pick(port_names.size()));
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<netlist::InstancePort> open = extract::spelled_open_ports(extraction);
    const std::vector<OpenError> expected =
        grouped_by_name(groups, extraction.netlist.instances, extract::spelled_nets(extraction), open);
    ASSERT_EQ(grouped_open_errors(extraction, groups), expected);
    // Counts the rounds where merging or dropping left fewer errors than open ports.
    grouped += expected.size() < open.size();
    ASSERT_EQ(grouped_open_errors(extraction, {}), open_errors_of(std::vector<netlist::InstancePort>(open)));
  }
  // Guards against a run that proves nothing: if the random layouts rarely met a group, the
  // comparisons above would pass without testing the grouping.
  EXPECT_GT(grouped, 100);
}

TEST(EquivalentPorts, ALayoutUsingAnEquivalentPortIsNoMissingNet) {
  // The schematic joins c,o1 to w,o1; the layout uses c,o2 instead.
  const auto schematic = netlist_of(R"(
instances: {c: coupler, w: wg}
nets: [{p1: "c,o1", p2: "w,o1"}]
)");
  const auto extraction = extraction_of(R"(
instances: {c: coupler, w: wg}
nets: [{p1: "c,o2", p2: "w,o1"}]
)");
  const gds::ComponentPortTable ports{{"coupler", {"o1", "o2", "o3"}}, {"wg", {"o1", "o2"}}};
  const EquivalentPortGroups groups{{"coupler", {"o1", "o2"}}};
  // The later steps change the result in place, so each scenario starts from a fresh comparison.
  const auto compared = [&] {
    return compare_with_opens(schematic, extraction.netlist, ports, {.ends = &extraction.ends});
  };
  LvsResult result = compared();
  // The comparison itself knows no equivalent ports, so one swapped port shows up twice: the c,o1
  // net is missing in the layout and the c,o2 net is missing in the schematic.
  ASSERT_EQ(result.net_errors,
            (std::vector<NetError>{net(kLayout, {"c,o1", "w,o1"}), net(kSchematic, {"c,o2", "w,o1"})}));

  drop_equivalent_connections(result, groups, schematic, extraction.netlist);
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kSchematic, {"c,o2", "w,o1"})}));
  // The one error left is still rewritten: c,o2 becomes c,{o1,o2} although no error on c,o1
  // remains to merge with it.
  merge_equivalent_port_net_errors(result, schematic, extraction, groups);
  merge_into_nets(result);
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kSchematic, {"c,{o1,o2}", "w,o1"})}));

  // Without groups the missing net stays.
  LvsResult plain = compared();
  drop_equivalent_connections(plain, {}, schematic, extraction.netlist);
  EXPECT_EQ(plain.net_errors.size(), 2u);
}

TEST(MergeEquivalentPortNetErrors, ErrorsDifferingOnlyInAnEquivalentPortCollapse) {
  const auto schematic = netlist_of("instances: {m: mmi, a: wg, b: wg}");
  const auto extraction = extraction_of("instances: {m: mmi, a: wg, b: wg}");
  const EquivalentPortGroups groups{{"mmi", {"o2", "o3"}}};
  LvsResult result;
  result.net_errors = {net(kLayout, {"m,o2", "a,o1"}), net(kLayout, {"a,o1", "m,o3"}),
                       net(kLayout, {"a,o1", "b,o1", "m,o1"}),  // three references: passed through
                       net(kLayout, {"b,o2", "a,o2"}), net(kLayout, {"b,o2", "a,o2"}),
                       net(kSchematic, {"m,o2", "a,o1"})};
  // The first two errors both turn into a,o1 with m,{o2,o3} once references are rewritten and
  // sorted, so one stays; the repeated b,o2 and a,o2 pair collapses likewise. The schematic error
  // reads the same afterwards but keeps its own entry, because kinds are not mixed.
  merge_equivalent_port_net_errors(result, schematic, extraction, groups);
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kLayout, {"a,o1", "b,o1", "m,o1"}),
                                                      net(kLayout, {"a,o1", "m,{o2,o3}"}),
                                                      net(kLayout, {"b,o2", "a,o2"}),
                                                      net(kSchematic, {"a,o1", "m,{o2,o3}"})}));
}

TEST(MergeIntoNets, SharedReferencesJoinPerKind) {
  LvsResult result;
  result.net_errors = {net(kSchematic, {"a,o1", "b,o1"}),
                       net(kLayout, {"a,o1", "b,o1"}),
                       net(kLayout, {"x,o1", "y,o1", "z,o1"}),
                       net(kLayout, {"c,o1", "d,o1"}),
                       net(kLayout, {"b,o1", "c,o1"}),
                       net(kLayout, {"e,o1", "m,{o2,o3}"}),
                       net(kLayout, {"m,{o2,o3}", "f,o1"}),
                       net(kLayout, {"m,o2", "g,o1"})};
  // Joining is transitive: a-b and c-d have nothing in common until b-c links them into one net of
  // four. References keep the order they were first met, hence m before f. m,o2 is a different
  // reference from m,{o2,o3}, so g stays apart, and layout errors come out before schematic ones
  // whatever the input order.
  merge_into_nets(result);
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kLayout, {"x,o1", "y,o1", "z,o1"}),
                                                      net(kLayout, {"a,o1", "b,o1", "c,o1", "d,o1"}),
                                                      net(kLayout, {"e,o1", "m,{o2,o3}", "f,o1"}),
                                                      net(kLayout, {"m,o2", "g,o1"}),
                                                      net(kSchematic, {"a,o1", "b,o1"})}));
}

}  // namespace
}  // namespace plover::lvs
