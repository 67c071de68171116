// Whole extractions of layouts written by gdstk (fixtures/make_fixtures.py):
// flattening, open ports and the position maps that LVS reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "extract/extractor.hpp"

namespace plover::extract {
namespace {

using netlist::InstancePort;
using netlist::Net;

std::string fixture(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

// The origin of the named instance: the table goes by place in the netlist.
InstancePosition position_of(const ExtractionResult& result, std::string_view name) {
  const auto& instances = result.netlist.instances;
  const auto found = instances.find(std::string(name));
  EXPECT_NE(found, instances.end()) << name;
  if (found == instances.end()) return {};
  return result.instance_positions.at(static_cast<std::size_t>(found - instances.begin()));
}

// The ends as their numbers name them, read past the view's own lookups.
std::vector<InstancePort> spelled_ends(const ExtractionResult& result) {
  std::vector<InstancePort> ends;
  for (std::size_t end = 0; end < result.ends.instances.size(); ++end)
    ends.push_back({std::string((result.netlist.instances.begin() + result.ends.instances.at(end))->first),
                    result.ends.port_names.at(result.ends.ports.at(end))});
  return ends;
}

// The extraction names no net: its numbered ends, spelled out, are the nets
// and port targets of the plain extraction, and the view spells the open
// ports as their numbers name them.
TEST(ExtractWithPositions, NumberedEndsSpellThePlainExtractionsNets) {
  const std::string chain = fixture("../../lvs/fixtures/chain.gds");
  for (const std::string& name : {fixture("flatten.gds"), chain}) {
    Result<ExtractionResult> numbered = extract_with_positions(name, 1, {});
    ASSERT_TRUE(numbered.ok()) << numbered.error().display();
    Result<netlist::ExtractedNetlist> plain = extract_netlist_with_tolerance(name, 1);
    ASSERT_TRUE(plain.ok());
    ASSERT_FALSE(plain->nets.empty()) << name;
    EXPECT_TRUE(numbered->netlist.nets.empty());
    EXPECT_EQ(net_count(numbered->netlist, &numbered->ends), plain->nets.size());
    EXPECT_EQ(spelled_nets(*numbered), plain->nets) << name;
    std::vector<InstancePort> plain_ends;
    for (const Net& net : plain->nets) {
      plain_ends.push_back(net.p1);
      plain_ends.push_back(net.p2);
    }
    for (const auto& [port, target] : plain->ports) plain_ends.push_back(target);
    EXPECT_EQ(spelled_ends(*numbered), plain_ends) << name;
    EXPECT_EQ(numbered->netlist.instances, plain->instances);
    EXPECT_EQ(numbered->netlist.ports, plain->ports);
    std::vector<InstancePort> opens;
    for (std::size_t k = 0; k < numbered->open_port_places.size(); ++k)
      opens.push_back({std::string(numbered->netlist.instances.nth(numbered->open_port_places[k])->first),
                       numbered->ends.port_names.at(numbered->open_port_names[k])});
    EXPECT_EQ(spelled_open_ports(*numbered), opens) << name;
  }
}

TEST(ExtractWithPositions, FlattenedCellsOpenIntoNestedNames) {
  Result<ExtractionResult> result = extract_with_positions(fixture("flatten.gds"), 1, {"ring"});
  ASSERT_TRUE(result.ok()) << result.error().display();
  const netlist::ExtractedNetlist& extracted = result->netlist;
  // r1 itself is no instance; c9 (a ring cell that does not exist) adds nothing.
  ASSERT_EQ(extracted.instances.size(), 3u);
  auto it = extracted.instances.begin();
  EXPECT_EQ(it->first, "r1~c1~x");
  EXPECT_EQ((++it)->first, "r1~c2");
  EXPECT_EQ((++it)->first, "w1");
  EXPECT_EQ(extracted.instances.at("r1~c1~x"), "wg");
  EXPECT_EQ(spelled_nets(*result),
            (std::vector<Net>{{{"r1~c1~x", "o2"}, {"r1~c2", "o1"}}, {{"r1~c2", "o2"}, {"w1", "o1"}}}));
  ASSERT_EQ(extracted.ports.size(), 1u);
  EXPECT_EQ(extracted.ports.at("out"), (InstancePort{"w1", "o2"}));
  EXPECT_EQ(spelled_open_ports(*result), (std::vector<InstancePort>{{"r1~c1~x", "o1"}}));
  // The places of the ends' instances: both nets, then the port "out"; their
  // numbered ports spell the same ends.
  EXPECT_EQ(result->ends.instances, (std::vector<std::uint32_t>{0, 1, 1, 2, 2}));
  EXPECT_EQ(spelled_ends(*result), (std::vector<InstancePort>{
                                       {"r1~c1~x", "o2"}, {"r1~c2", "o1"}, {"r1~c2", "o2"}, {"w1", "o1"}, {"w1", "o2"}}));

  // Composed placements: everything of r1 turned by 90 degrees about (1, 2) um.
  EXPECT_EQ(result->instance_positions.size(), 3u);
  EXPECT_EQ(position_of(*result, "r1~c2"), (InstancePosition{1.0, 12.0}));
  EXPECT_EQ(result->port_geometry.size(), 6u);
  const PortLocator ports(result->netlist.instances, result->port_geometry);
  const std::optional<PortGeometry> end = ports.find({"r1~c2", "o2"});
  ASSERT_TRUE(end);
  EXPECT_DOUBLE_EQ(end->x, 1.0);
  EXPECT_DOUBLE_EQ(end->y, 22.0);
  EXPECT_DOUBLE_EQ(*end->width, 0.5);
  // The flattened rings' own ports are never placed.
  EXPECT_FALSE(ports.find({"r1", "a"}));
  EXPECT_TRUE(result->gds.get_cell("ring") != nullptr);
}

TEST(ExtractWithPositions, ARepeatedNameKeepsItsPlaceAndTakesTheLastOrigin) {
  Result<ExtractionResult> result = extract_with_positions(fixture("repeated.gds"), 1, {});
  ASSERT_TRUE(result.ok()) << result.error().display();
  ASSERT_EQ(result->netlist.instances.size(), 2u);
  EXPECT_EQ(result->netlist.instances.begin()->first, "w");
  EXPECT_EQ(result->instance_positions, (InstancePositions{{20.0, 5.0}, {50.0, 0.0}}));
  // Its ports are those of the last one placed, once each.
  EXPECT_EQ(result->port_geometry.size(), 4u);
  const PortLocator ports(result->netlist.instances, result->port_geometry);
  EXPECT_EQ(ports.find({"w", "o1"}), (PortGeometry{0.5, 20.0, 5.0}));
  EXPECT_EQ(ports.find({"w", "o2"}), (PortGeometry{0.5, 30.0, 5.0}));
  EXPECT_EQ(ports.find({"b", "o2"}), (PortGeometry{0.5, 60.0, 0.0}));
}

TEST(ExtractWithPositions, WithoutFlatteningTheRingIsOneInstance) {
  Result<ExtractionResult> result = extract_with_positions(fixture("flatten.gds"), 1, {});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->netlist.instances.size(), 2u);
  EXPECT_EQ(spelled_nets(*result), (std::vector<Net>{{{"r1", "b"}, {"w1", "o1"}}}));
  EXPECT_EQ(spelled_open_ports(*result), (std::vector<InstancePort>{{"r1", "a"}}));
  EXPECT_EQ(result->instance_positions.size(), 2u);
  EXPECT_EQ(position_of(*result, "r1"), (InstancePosition{1.0, 2.0}));

  Result<netlist::ExtractedNetlist> plain = extract_netlist_with_tolerance(fixture("flatten.gds"), 1);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->nets, spelled_nets(*result));
  EXPECT_EQ(plain->ports, result->netlist.ports);
  EXPECT_EQ(plain->instances, result->netlist.instances);
}

TEST(ExtractWithPositions, NegativeToleranceLeavesEveryPortOpen) {
  Result<ExtractionResult> result = extract_with_positions(fixture("flatten.gds"), -1, {"ring"});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(net_count(result->netlist, &result->ends), 0u);
  EXPECT_TRUE(result->netlist.ports.empty());
  EXPECT_EQ(spelled_open_ports(*result),
            (std::vector<InstancePort>{{"r1~c1~x", "o1"}, {"r1~c1~x", "o2"}, {"r1~c2", "o1"}, {"r1~c2", "o2"},
                                       {"w1", "o1"}, {"w1", "o2"}}));
}

TEST(ExtractWithPositions, ACellPlacedInsideItselfIsNotOpenedAgain) {
  // loop_A -> loop_B -> loop_A ...: the inner loop_A is cut, its sibling stays.
  Result<ExtractionResult> result = extract_with_positions(fixture("cycle.gds"), 1, {"loop"});
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->netlist.instances.size(), 1u);
  EXPECT_EQ(result->netlist.instances.begin()->first, "l~b~w");
}

TEST(ExtractWithPositions, LoadErrorsPassThrough) {
  Result<ExtractionResult> result = extract_with_positions(fixture("missing.gds"), 1, {});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(std::holds_alternative<GdsError>(result.error().kind));
}

}  // namespace
}  // namespace plover::extract
