// The schematic as the LVS run compares it: the top cell chosen and
// flattened, and the placements read from its settings.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "lvs/processed_schematic.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::lvs {
namespace {

// Checks how a schematic becomes the flat netlist and position table that a comparison uses. YAML
// text is parsed first, and each parse is asserted before its value is read. The placement tests
// then look at how settings turn into numbers and how two nested placements combine. The remaining
// tests run whole cell sets through process_schematic, covering top cell choice, flattening, empty
// input and cyclic input.
TEST(PlacementPositions, NumbersOfEveryKindAndZeroForTheRest) {
  Result<netlist::Netlist> cell = netlist::read_netlist(R"(
placements:
  a: {x: 3, y: -2}
  b: {x: 1.5, y: "7"}
  c: {rotation: 90}
  d: {x: 1, rotation: -45.5, mirror: true}
  e: {mirror: 1, rotation: "r"}
)", netlist::TextFormat::Yaml);
  ASSERT_TRUE(cell.ok()) << cell.error().display();
  const SchematicPlacements placements = placement_positions(cell->placements);
  ASSERT_EQ(placements.size(), 5u);
  EXPECT_EQ(placements.at("a"), (SchematicPosition{3.0, -2.0}));
  // The quoted "7" is text, not a number, so y falls back to 0 instead of being converted.
  EXPECT_EQ(placements.at("b"), (SchematicPosition{1.5, 0.0}));
  EXPECT_EQ(placements.at("c"), (SchematicPosition{0.0, 0.0, 90.0}));
  EXPECT_EQ(placements.at("d"), (SchematicPosition{1.0, 0.0, -45.5, true}));
  // A numeric 1 counts as a true mirror, while the text rotation falls back to 0.
  EXPECT_EQ(placements.at("e"), (SchematicPosition{0.0, 0.0, 0.0, true}));
}

// Mirrored at the x axis first, then turned, then moved: as a layout
// reference places its cell.
TEST(ComposePlacements, MirrorThenTurnThenMove) {
  const auto near = [](const SchematicPosition& a, const SchematicPosition& b) {
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.rotation - b.rotation) < 1e-9 &&
           a.mirror == b.mirror;
  };
  // The first argument is the outer placement: (3, 1) turned by 90 becomes (-1, 3), and moving by
  // (10, 20) gives (9, 23).
  EXPECT_TRUE(near(compose({10, 20, 90, false}, {3, 1, 0, false}), {9, 23, 90, false}));
  // The outer mirror turns (3, 1) into (3, -1) and also reverses the inner turn, so 30 becomes
  // -30.
  EXPECT_TRUE(near(compose({10, 20, 0, true}, {3, 1, 30, false}), {13, 19, -30, true}));
  // Two mirrors cancel, so the result is unmirrored; (3, -1) turned by 90 gives (1, 3).
  EXPECT_TRUE(near(compose({0, 0, 90, true}, {3, 1, 0, true}), {1, 3, 90, false}));
}

TEST(ProcessSchematic, PicksTheTopCellAndFlattensSeveral) {
  Result<netlist::RecursiveNetlist> cells = netlist::read_recursive_netlist(R"(
first:
  instances: {f: {component: wg}}
  placements: {f: {x: 1, y: 2}}
inner:
  instances: {w: {component: wg}}
  ports: {o1: "w,o1"}
chip:
  instances: {i1: {component: inner}, g: {component: gc}}
  nets: [{p1: "i1,o1", p2: "g,o1"}]
  placements: {i1: {x: 5, y: 0}}
)", netlist::TextFormat::Yaml);
  ASSERT_TRUE(cells.ok()) << cells.error().display();

  Result<ProcessedSchematic> chip = process_schematic(*cells, "chip");
  ASSERT_TRUE(chip.ok());
  EXPECT_EQ(chip->netlist.instances.size(), 2u);
  // The inner instance w takes its parent's name as prefix, while g stays whole because no cell is
  // called gc.
  EXPECT_EQ(chip->netlist.instances.at("i1~w"), "wg");
  ASSERT_EQ(chip->netlist.nets.size(), 1u);
  // The net named i1,o1; flattening follows inner's port o1 down to w,o1.
  EXPECT_EQ(chip->netlist.nets[0].p1, (netlist::InstancePort{"i1~w", "o1"}));
  EXPECT_EQ(chip->placements.size(), 1u);  // the top cell's own placements only
  EXPECT_EQ(chip->placements.at("i1"), (SchematicPosition{5.0, 0.0}));
  // All cell names are listed, even first, which chip never places.
  EXPECT_EQ(chip->cell_names, (extract::FlattenSet{"first", "inner", "chip"}));

  // An unset name and an unknown one both fall back to the first cell in the document.
  for (const std::optional<std::string>& name : {std::optional<std::string>{}, std::optional<std::string>{"nope"}}) {
    Result<ProcessedSchematic> first = process_schematic(*cells, name);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first->netlist.instances.contains("f"));
    EXPECT_EQ(first->placements.at("f"), (SchematicPosition{1.0, 2.0}));
  }

  // One cell: the name is ignored and nothing is flattened.
  netlist::RecursiveNetlist one;
  one.insert({"inner", cells->at("inner")});
  Result<ProcessedSchematic> single = process_schematic(one, "chip");
  ASSERT_TRUE(single.ok());
  EXPECT_TRUE(single->netlist.instances.contains("w"));
  EXPECT_TRUE(single->cell_names.empty());

  // No cells at all is a success with an empty netlist, not an error.
  Result<ProcessedSchematic> none = process_schematic({}, "chip");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->netlist.instances.empty());
}

TEST(ProcessSchematic, ACellContainingItselfIsAnError) {
  Result<netlist::RecursiveNetlist> cells = netlist::read_recursive_netlist(R"(
a: {instances: {x: {component: b}}}
b: {instances: {y: {component: a}}}
)", netlist::TextFormat::Yaml);
  ASSERT_TRUE(cells.ok());
  // Starting at a, the path a, b, a returns to its start, so flattening must stop with an error.
  Result<ProcessedSchematic> processed = process_schematic(*cells, std::nullopt);
  ASSERT_FALSE(processed.ok());
  EXPECT_NE(processed.error().display().find("contains itself"), std::string::npos);
}

}  // namespace
}  // namespace plover::lvs
