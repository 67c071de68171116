// The equivalent-port rules and the merging of net errors into nets.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "extract/extraction_result.hpp"
#include "lvs/compare.hpp"
#include "lvs/equivalent_ports.hpp"
#include "lvs_test_support.hpp"

namespace plover::lvs {
namespace {

using testing::netlist_of;
using testing::port;
using testing::refs;

constexpr auto kLayout = NetErrorKind::MissingInLayout;
constexpr auto kSchematic = NetErrorKind::MissingInSchematic;
NetError net(NetErrorKind kind, std::initializer_list<const char*> ports) { return {kind, refs(ports)}; }

extract::ExtractionResult extraction_of(const std::string& layout) {
  extract::ExtractionResult extraction;
  extraction.netlist = netlist_of(layout);
  return extraction;
}

TEST(EquivalentGroup, FirstGroupHoldingThePortOrThePortAlone) {
  const EquivalentPortGroups groups{{"mmi", {"o2", "o3"}}, {"mmi", {"o3", "o4"}}, {"dc", {"o1", "o2"}}};
  EXPECT_EQ(equivalent_group("mmi", "o3", groups), (std::vector<std::string>{"o2", "o3"}));
  EXPECT_EQ(equivalent_group("mmi", "o4", groups), (std::vector<std::string>{"o3", "o4"}));
  EXPECT_EQ(equivalent_group("mmi", "o1", groups), (std::vector<std::string>{"o1"}));
  EXPECT_EQ(equivalent_group(std::nullopt, "o2", groups), (std::vector<std::string>{"o2"}));
}

TEST(FilterEquivalentPorts, OpenPortsOfOneGroupBecomeOneErrorUnlessOneIsConnected) {
  const EquivalentPortGroups groups{{"coupler", {"o1", "o2"}}};
  auto extraction = extraction_of(R"(
instances: {c: coupler, d: coupler, w: wg}
nets: [{p1: "d,o2", p2: "w,o1"}]
ports: {in: "c,o3"}
)");
  // The connected ports are found by name, or by the ends' places as an
  // extraction gives them; places that do not fit are not used. Ends whose
  // ports are numbered too stand for the nets, named or not. The open ports'
  // instances are found by name, or by their places (one per error, in
  // order; a list that does not fit is not used).
  const netlist::ExtractedNetlist named = extraction.netlist;
  const std::vector<std::uint32_t> open_places{0, 2, 1, 0};
  const std::vector<std::uint32_t> lone_place{1};
  const std::vector<std::uint32_t> misfit{0, 2};
  for (const extract::NetEnds& ends : std::vector<extract::NetEnds>{
           {}, {{1, 2, 0}, {}, {}}, {{1, 2}, {}, {}}, {{1, 3, 0}, {}, {}}, {{1, 2, 0}, {2, 1, 0}, {"o3", "o1", "o2"}}}) {
    for (const bool drop_nets : {false, true}) {
      for (const int opens : {0, 1, 2}) {  // by name, by place, a misfit list
        if (drop_nets && ends.ports.empty()) continue;
        SCOPED_TRACE(::testing::PrintToString(ends.instances) + (drop_nets ? " without named nets" : "") +
                     " opens " + std::to_string(opens));
        extraction.ends = ends;
        extraction.netlist = named;
        if (drop_nets) extraction.netlist.nets.clear();
        const auto filter = [&](LvsResult& result, const std::vector<std::uint32_t>& places) {
          if (opens == 0) return result.filter_equivalent_ports(groups, netlist_of("{}"), extraction);
          result.group_equivalent_open_ports(groups, extraction.netlist, &extraction.ends,
                                             opens == 1 ? &places : &misfit);
          result.recompute_ok();
        };
        LvsResult result;
        result.open_errors = {{{port("c,o2")}}, {{port("w,o2")}}, {{port("d,o1")}}, {{port("c,o1")}}};
        filter(result, open_places);
        // w's port stays in place; c's two become one in group order; d's o1
        // goes because d's o2 carries the connection.
        EXPECT_EQ(result.open_errors, (std::vector<OpenError>{{{port("w,o2")}}, {{port("c,o1"), port("c,o2")}}}));
        EXPECT_FALSE(result.ok);

        result.open_errors = {{{port("d,o1")}}};
        filter(result, lone_place);
        EXPECT_TRUE(result.open_errors.empty());
        EXPECT_TRUE(result.ok);
      }
    }
  }
}

TEST(FilterEquivalentPorts, APortInTwoGroupsJoinsBoth) {
  // o3 is in both groups of mmi: each group's error holds it. One instance
  // name fits in a string's own buffer, the other does not.
  const EquivalentPortGroups groups{{"mmi", {"o2", "o3"}}, {"mmi", {"o3", "o4"}}};
  const auto extraction = extraction_of("instances: {m: mmi, a_rather_long_instance_name: mmi}");
  for (const std::string name : {"m", "a_rather_long_instance_name"}) {
    const auto at = [&](const char* port) { return netlist::InstancePort{name, port}; };
    LvsResult result;
    result.open_errors = {{{at("o4")}}, {{at("o3")}}, {{at("o2")}}, {{at("o1")}}};
    result.filter_equivalent_ports(groups, netlist_of("{}"), extraction);
    EXPECT_EQ(result.open_errors,
              (std::vector<OpenError>{{{at("o1")}}, {{at("o3"), at("o4")}}, {{at("o2"), at("o3")}}}))
        << name;
  }
}

TEST(FilterEquivalentPorts, OpenPortsByNumberGroupAsByName) {
  // Random layouts, nets and open ports: the errors of numbered open ports,
  // and of named ones grouped over numbered net ends, are those of one error
  // per port grouped over the nets by name. The name table holds a name
  // twice (either number is that name), and a group names a port no end has.
  const EquivalentPortGroups groups{
      {"mmi", {"o2", "o3"}}, {"mmi", {"o3", "o4", "o9"}}, {"coupler", {"o1", "o2"}}, {"dc", {"o4", "o1"}}};
  const std::vector<std::string> components{"mmi", "coupler", "dc", "wg"};
  const std::vector<std::string> port_names{"o1", "o2", "o3", "o4", "o2"};
  std::mt19937 random(12);
  const auto pick = [&](std::size_t n) { return static_cast<std::uint32_t>(random() % n); };
  int grouped = 0;
  for (int round = 0; round < 300; ++round) {
    extract::ExtractionResult extraction;
    const std::size_t instances = 1 + pick(6);
    for (std::size_t i = 0; i < instances; ++i)
      extraction.netlist.instances.emplace((i % 2 ? "inst_" : "an_instance_with_a_long_name_") + std::to_string(i),
                                           components[pick(components.size())]);
    extraction.ends.port_names = port_names;
    for (std::size_t end = 2 * pick(4); end > 0; --end) {
      extraction.ends.instances.push_back(pick(instances));
      extraction.ends.ports.push_back(pick(port_names.size()));
    }
    std::vector<std::uint32_t> places;
    std::vector<std::uint32_t> names;
    std::vector<netlist::InstancePort> texts;
    for (std::size_t k = pick(9); k > 0; --k) {
      places.push_back(pick(instances));
      names.push_back(pick(port_names.size()));
      texts.push_back({std::string(extraction.netlist.instances.nth(places.back())->first), port_names[names.back()]});
    }
    SCOPED_TRACE("round " + std::to_string(round));
    // The same nets spelled out, read by name alone.
    netlist::ExtractedNetlist named = extraction.netlist;
    const auto end_text = [&](std::size_t end) {
      return netlist::InstancePort{std::string(named.instances.nth(extraction.ends.instances[end])->first),
                                   port_names[extraction.ends.ports[end]]};
    };
    for (std::size_t end = 0; end < extraction.ends.ports.size(); end += 2)
      named.nets.push_back({end_text(end), end_text(end + 1)});
    LvsResult by_name;
    by_name.open_errors = open_errors_of(std::vector<netlist::InstancePort>(texts));
    by_name.group_equivalent_open_ports(groups, named, nullptr);
    LvsResult by_numbered_ends;
    by_numbered_ends.open_errors = open_errors_of(std::vector<netlist::InstancePort>(texts));
    by_numbered_ends.group_equivalent_open_ports(groups, extraction.netlist, &extraction.ends);
    ASSERT_EQ(by_numbered_ends.open_errors, by_name.open_errors);
    LvsResult by_number;
    by_number.set_open_errors_by_number(groups, extraction.netlist, extraction.ends, places, names);
    ASSERT_EQ(by_number.open_errors, by_name.open_errors);
    grouped += by_name.open_errors.size() < texts.size();

    LvsResult ungrouped;
    ungrouped.set_open_errors_by_number({}, extraction.netlist, extraction.ends, places, names);
    ASSERT_EQ(ungrouped.open_errors, open_errors_of(std::vector<netlist::InstancePort>(texts)));
  }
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
  LvsResult result = compare_with_opens(schematic, extraction.netlist, ports);
  ASSERT_EQ(result.net_errors,
            (std::vector<NetError>{net(kLayout, {"c,o1", "w,o1"}), net(kSchematic, {"c,o2", "w,o1"})}));

  result.filter_equivalent_ports(groups, schematic, extraction);
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kSchematic, {"c,o2", "w,o1"})}));
  result.merge_equivalent_port_net_errors(schematic, extraction, groups);
  result.merge_into_nets();
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kSchematic, {"c,{o1,o2}", "w,o1"})}));

  // Without groups the missing net stays.
  LvsResult plain = compare_with_opens(schematic, extraction.netlist, ports);
  plain.filter_equivalent_ports({}, schematic, extraction);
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
  result.merge_equivalent_port_net_errors(schematic, extraction, groups);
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
  result.merge_into_nets();
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{net(kLayout, {"x,o1", "y,o1", "z,o1"}),
                                                      net(kLayout, {"a,o1", "b,o1", "c,o1", "d,o1"}),
                                                      net(kLayout, {"e,o1", "m,{o2,o3}", "f,o1"}),
                                                      net(kLayout, {"m,o2", "g,o1"}),
                                                      net(kSchematic, {"a,o1", "b,o1"})}));
}

}  // namespace
}  // namespace plover::lvs
