// Whole LVS runs on a layout written by gdstk (fixtures/make_fixtures.py)
// and a small schematic.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/thread_count.hpp"
#include "lvs/lvs_render.hpp"
#include "lvs/run_lvs.hpp"
#include "schematic/netlist_reading.hpp"
#include "lvs_test_support.hpp"

namespace plover::lvs {
namespace {

using testing::port;
using testing::refs;

std::string fixture(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

netlist::RecursiveSchematic chip_schematic() {
  Result<netlist::RecursiveSchematic> loaded = netlist::load_schematics({{std::nullopt, fixture("chip.pic.yml")}});
  if (!loaded) ADD_FAILURE() << loaded.error().display();
  return loaded ? std::move(loaded).value() : netlist::RecursiveSchematic{};
}

NetError net(NetErrorKind kind, std::initializer_list<const char*> ports) { return {kind, refs(ports)}; }

TEST(RunLvs, MapsByPositionTracesRoutingAndAppliesPinGroups) {
  Result<LvsOutput> output = run_lvs(chip_schematic(), fixture("chain.gds"), LvsConfig{});
  ASSERT_TRUE(output.ok()) << output.error().display();
  const LvsResult& result = output->result;
  // wg_17 became w1; r5 is a routing piece. The layout uses m1's o2 where
  // the schematic says o3: the pin group makes the missing net go, and the
  // layout-only connection names the group.
  EXPECT_TRUE(result.instance_errors.empty());
  EXPECT_EQ(result.net_errors,
            (std::vector<NetError>{net(NetErrorKind::MissingInSchematic, {"m1,{o2,o3}", "w1,o1"})}));
  EXPECT_TRUE(result.port_errors.empty());
  // m1's o3 is open, but its equivalent o2 is connected.
  EXPECT_EQ(result.open_errors, (std::vector<OpenError>{{{port("m1,o1")}}, {{port("w2,o2")}}}));
  EXPECT_FALSE(result.ok);

  // What the renderings need, after renaming.
  EXPECT_TRUE(output->extraction.netlist.instances.contains("w1"));
  EXPECT_FALSE(output->extraction.netlist.instances.contains("wg_17"));
  EXPECT_TRUE(extract::PortLocator(output->extraction.netlist.instances, output->extraction.port_geometry)
                  .find({"w1", "o2"}));
  EXPECT_TRUE(output->extraction.instance_positions.empty());  // they served the mapping
  EXPECT_EQ(output->schematic.instances.size(), 3u);
  EXPECT_EQ(output->schematic_placements.at("w1"), (SchematicPosition{10.2, 1.0}));
}

// Handing the schematic over (its documents are freed during the run) and
// leaving out the port positions change nothing in the result.
TEST(RunLvs, FreeingWhatTheRunDoesNotNeedChangesNoResult) {
  const netlist::RecursiveSchematic borrowed = chip_schematic();
  netlist::RecursiveSchematic given = chip_schematic();
  Result<LvsOutput> kept = run_lvs(borrowed, fixture("chain.gds"), LvsConfig{});
  Result<LvsOutput> freed = run_lvs(std::move(given), fixture("chain.gds"), LvsConfig{});
  ASSERT_TRUE(kept.ok() && freed.ok());
  EXPECT_TRUE(given.empty());  // NOLINT(bugprone-use-after-move): emptied on purpose
  EXPECT_FALSE(borrowed.empty());
  EXPECT_EQ(freed->result.instance_errors, kept->result.instance_errors);
  EXPECT_EQ(freed->result.net_errors, kept->result.net_errors);
  EXPECT_EQ(freed->result.open_errors, kept->result.open_errors);
  EXPECT_EQ(freed->schematic.instances, kept->schematic.instances);

  // Without the markers' port positions the result is the same.
  LvsConfig unmarked_config;
  unmarked_config.port_geometry = false;
  Result<LvsOutput> unmarked = run_lvs(borrowed, fixture("chain.gds"), unmarked_config);
  ASSERT_TRUE(unmarked.ok());
  EXPECT_EQ(unmarked->result, kept->result);
  EXPECT_TRUE(unmarked->extraction.port_geometry.empty());
  EXPECT_FALSE(kept->extraction.port_geometry.empty());
  // Without a short check nothing reads the layout (the port positions do
  // not borrow from it): it is gone either way.
  EXPECT_TRUE(unmarked->extraction.gds.cells.empty());
  EXPECT_TRUE(kept->extraction.gds.cells.empty());
}

// Rendering a run that is handed over (its tables freed meanwhile) gives
// every format's text unchanged and leaves the result.
TEST(RunLvs, RenderingAHandedOverRunChangesNoText) {
  for (const ReportFormat format : {ReportFormat::Lyrdb, ReportFormat::Yaml, ReportFormat::Json}) {
    Result<LvsOutput> output = run_lvs(chip_schematic(), fixture("chain.gds"), LvsConfig{});
    ASSERT_TRUE(output.ok());
    const LvsResult result = output->result;
    Result<std::string> kept = render_lvs_output(*output, format, "chain.gds");
    Result<std::string> handed = render_lvs_output(std::move(*output), format, "chain.gds");
    ASSERT_TRUE(kept.ok() && handed.ok());
    EXPECT_EQ(*handed, *kept);
    EXPECT_NE(kept->find("m1"), std::string::npos);
    EXPECT_EQ(output->result, result);
    EXPECT_TRUE(output->schematic.instances.empty());  // NOLINT(bugprone-use-after-move): freed on purpose
  }
}

TEST(RunLvs, ExplicitGroupsAndPinGroups) {
  LvsConfig config;
  config.use_pins = false;
  Result<LvsOutput> without_pins = run_lvs(chip_schematic(), fixture("chain.gds"), config);
  ASSERT_TRUE(without_pins.ok());
  EXPECT_EQ(without_pins->result.net_errors,
            (std::vector<NetError>{net(NetErrorKind::MissingInLayout, {"m1,o3", "w1,o1"}),
                                   net(NetErrorKind::MissingInSchematic, {"m1,o2", "w1,o1"})}));
  EXPECT_EQ(without_pins->result.open_errors.size(), 3u);

  // An explicit group of mmi keeps the pin group of mmi out; this one does
  // not join o2 and o3.
  config.use_pins = true;
  config.equivalent_ports = EquivalentPortGroups{{"mmi", {"o1", "o3"}}};
  Result<LvsOutput> explicit_groups = run_lvs(chip_schematic(), fixture("chain.gds"), config);
  ASSERT_TRUE(explicit_groups.ok());
  EXPECT_EQ(explicit_groups->result.net_errors,
            (std::vector<NetError>{net(NetErrorKind::MissingInLayout, {"m1,{o1,o3}", "w1,o1"}),
                                   net(NetErrorKind::MissingInSchematic, {"m1,o2", "w1,o1"})}));
  // m1's o1 and o3 are both open and neither is connected: one error.
  EXPECT_EQ(explicit_groups->result.open_errors,
            (std::vector<OpenError>{{{port("w2,o2")}}, {{port("m1,o1"), port("m1,o3")}}}));

  // "auto" without layers derives nothing; the pin groups still apply.
  config.equivalent_ports = AutoEquivalentPorts{};
  Result<LvsOutput> automatic = run_lvs(chip_schematic(), fixture("chain.gds"), config);
  ASSERT_TRUE(automatic.ok());
  EXPECT_EQ(automatic->result.net_errors.size(), 1u);
}

TEST(RunLvs, TopCellFromConfigurationOrLayoutName) {
  netlist::RecursiveSchematic cells;
  Result<netlist::RecursiveNetlist> other = netlist::read_recursive_netlist(R"(
other:
  instances: {x: {component: wg}}
)", netlist::TextFormat::Yaml);
  ASSERT_TRUE(other.ok());
  cells = *other;
  for (auto& [name, cell] : chip_schematic()) cells.insert({"chip", cell});

  // The layout's top cell chip_W1 names the schematic cell chip.
  Result<LvsOutput> by_layout = run_lvs(cells, fixture("chain.gds"), LvsConfig{});
  ASSERT_TRUE(by_layout.ok()) << by_layout.error().display();
  EXPECT_TRUE(by_layout->result.instance_errors.empty());
  EXPECT_EQ(by_layout->schematic.instances.size(), 3u);

  LvsConfig config;
  config.top_cell = "other";
  Result<LvsOutput> by_name = run_lvs(cells, fixture("chain.gds"), config);
  ASSERT_TRUE(by_name.ok());
  EXPECT_EQ(by_name->schematic.instances.size(), 1u);
  EXPECT_FALSE(by_name->result.instance_errors.empty());
}

// A chip of two cells whose layout (hierarchy.gds) places a ring cell.
constexpr const char* kRingChip = R"(
chip:
  instances: {r1: {component: ring}, w1: {component: wg}}
  nets: [{p1: "r1,b", p2: "w1,o1"}]
ring:
  instances: {x: {component: wg}, y: {component: wg}}
  nets: [{p1: "x,o2", p2: "y,o1"}]
  ports: {a: "x,o1", b: "y,o2"}
)";

TEST(RunLvs, LayoutInstancesOfSchematicCellsAreOpenedUp) {
  Result<netlist::RecursiveNetlist> cells = netlist::read_recursive_netlist(kRingChip, netlist::TextFormat::Yaml);
  ASSERT_TRUE(cells.ok()) << cells.error().display();
  Result<LvsOutput> output = run_lvs(*cells, fixture("hierarchy.gds"), LvsConfig{});
  ASSERT_TRUE(output.ok()) << output.error().display();
  EXPECT_TRUE(output->extraction.netlist.instances.contains("r1~y"));
  EXPECT_TRUE(output->result.instance_errors.empty());
  EXPECT_TRUE(output->result.net_errors.empty());
  EXPECT_EQ(output->result.open_errors, (std::vector<OpenError>{{{port("r1~x,o1")}}, {{port("w1,o2")}}}));

  // One cell alone opens nothing up: the ring stays one instance.
  netlist::RecursiveSchematic chip_only;
  chip_only.insert({"chip", cells->at("chip")});
  Result<LvsOutput> flat = run_lvs(chip_only, fixture("hierarchy.gds"), LvsConfig{});
  ASSERT_TRUE(flat.ok());
  EXPECT_TRUE(flat->extraction.netlist.instances.contains("r1"));
  EXPECT_TRUE(flat->result.instance_errors.empty());
  EXPECT_EQ(flat->result.open_errors, (std::vector<OpenError>{{{port("r1,a")}}, {{port("w1,o2")}}}));
}

TEST(RunLvs, EmptySchematicAndBadInput) {
  Result<LvsOutput> empty = run_lvs({}, fixture("chain.gds"), LvsConfig{});
  ASSERT_TRUE(empty.ok());
  // Three waveguides are routing pieces by their port count; m1 is left.
  EXPECT_EQ(empty->result.instance_errors, (std::vector<InstanceError>{InstanceMissingInSchematic{"m1", "mmi"}}));

  // A schematic that cannot be flattened ends the run with the reason.
  Result<netlist::RecursiveNetlist> cyclic = netlist::read_recursive_netlist(R"(
a: {instances: {x: {component: b}}}
b: {instances: {y: {component: a}}}
)", netlist::TextFormat::Yaml);
  ASSERT_TRUE(cyclic.ok());
  Result<LvsOutput> refused = run_lvs(*cyclic, fixture("chain.gds"), LvsConfig{});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(std::holds_alternative<ParseError>(refused.error().kind)) << refused.error().debug();

  Result<LvsOutput> missing = run_lvs(chip_schematic(), fixture("absent.gds"), LvsConfig{});
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(std::holds_alternative<GdsError>(missing.error().kind) ||
              std::holds_alternative<IoError>(missing.error().kind))
      << missing.error().debug();
}

// A schematic read beside the layout ends as with the schematic in hand,
// on one thread or several.
TEST(RunLvs, ReadingBesideTheLayoutEndsAsWithTheSchematicInHand) {
  const std::string text = kRingChip;
  Result<netlist::RecursiveNetlist> cells = netlist::read_recursive_netlist(text, netlist::TextFormat::Yaml);
  ASSERT_TRUE(cells.ok()) << cells.error().display();
  Result<LvsOutput> in_hand = run_lvs(*cells, fixture("hierarchy.gds"), LvsConfig{});
  ASSERT_TRUE(in_hand.ok()) << in_hand.error().display();
  ASSERT_TRUE(in_hand->extraction.netlist.instances.contains("r1~y"));

  for (const int threads : {1, 2, 8}) {
    int reads = 0;
    Result<LvsOutput> beside = run_in_arena(ThreadCount{threads}, [&] {
      return run_lvs_reading(
          [&] {
            ++reads;
            return netlist::read_recursive_netlist(text, netlist::TextFormat::Yaml);
          },
          fixture("hierarchy.gds"), LvsConfig{});
    });
    ASSERT_TRUE(beside.ok()) << beside.error().display();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(beside->result, in_hand->result) << threads;
    EXPECT_EQ(beside->extraction.netlist.instances, in_hand->extraction.netlist.instances);
    EXPECT_EQ(beside->schematic.instances, in_hand->schematic.instances);
  }

  // The reader's error comes first, even when the layout cannot be loaded;
  // the layout's comes next.
  const auto failing = [&]() -> Result<netlist::RecursiveSchematic> { return PloverError{ParseError{"unreadable"}}; };
  for (const char* layout : {"hierarchy.gds", "absent.gds"}) {
    Result<LvsOutput> failed = run_lvs_reading(failing, fixture(layout), LvsConfig{});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().display(), PloverError{ParseError{"unreadable"}}.display());
  }
  // A reader that throws ends the run with its own exception.
  const auto throwing = [&]() -> Result<netlist::RecursiveSchematic> { throw std::runtime_error("reader failed"); };
  EXPECT_THROW((void)run_lvs_reading(throwing, fixture("hierarchy.gds"), LvsConfig{}), std::runtime_error);
  Result<LvsOutput> no_layout = run_lvs_reading(
      [&] { return netlist::read_recursive_netlist(text, netlist::TextFormat::Yaml); }, fixture("absent.gds"),
      LvsConfig{});
  ASSERT_FALSE(no_layout.ok());
  EXPECT_FALSE(std::holds_alternative<ParseError>(no_layout.error().kind)) << no_layout.error().debug();
}

}  // namespace
}  // namespace plover::lvs
