// An LVS result as a report database: categories, texts, comments, markers.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "lvs/lvs_rdb.hpp"
#include "lvs/lvs_render.hpp"
#include "rdb/lyrdb_writer.hpp"

namespace plover::lvs {
namespace {

using netlist::InstancePortRef;
using netlist::InstancePorts;

// Wraps one port as a reference in its single form. The grouped form, several ports of one
// instance, is written out with InstancePorts where a test needs it.
InstancePortRef single(std::string instance, std::string port) {
  return InstancePortRef{InstancePort{std::move(instance), std::move(port)}};
}

// The values of an item after its text, as the writer prints them.
std::vector<std::string> markers(const rdb::Item& item) {
  // Value 0 is the item's text, so the markers start at 1. An item that has only its text gives an
  // empty list.
  std::vector<std::string> texts;
  for (std::size_t i = 1; i < item.values.size(); ++i) texts.push_back(rdb::value_text(item.values[i]));
  return texts;
}

// Both at() and std::get throw if the first value is absent or is not a text, so a malformed item
// fails the test instead of being read as something else.
std::string text_of(const rdb::Item& item) { return std::get<rdb::TextValue>(item.values.at(0)).text; }

// The ports of the layout's instances a, b, c, m, w and k.
extract::PortLocator positions() {
  // Static storage keeps the map and the table alive after the return, so the locator stays usable
  // whether or not it refers back to them.
  static const netlist::ComponentMap instances = {{"a", "wg"}, {"b", "wg"},       {"c", "mmi1x2"},
                                                  {"m", "straight"}, {"w", "wg"}, {"k", "pad"}};
  // The first number is the instance's place in the map above: 0 is a, 2 is c, 5 is k. Next come
  // the port name, an optional width and the x and y position. Only w's port has a width.
  static const extract::PortGeometryTable table = {
      {0, "o1", {std::nullopt, 0, 0}},   {1, "o1", {std::nullopt, 10, 0}},
      {2, "o1", {std::nullopt, 10, 10}}, {2, "o2", {std::nullopt, 12, 10}},
      {3, "o1", {std::nullopt, 5, 5}},   {4, "o1", {0.5, 3, 4}},
      {5, "e1", {std::nullopt, 1, 2}},   {5, "e2", {std::nullopt, 4, 2}},
  };
  return extract::PortLocator(instances, table);
}

// Compares the whole text, so the indentation, the order of the categories and their descriptions
// are all fixed. The category tree is written even with no errors, and both the port and the
// placement pointers may be null.
TEST(LvsRdb, CleanResultIsTheFixedTreeAndOneCell) {
  const std::string text = rdb::to_lyrdb(to_rdb_with_positions(LvsResult{}, "chip", nullptr, nullptr));
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<report-database>\n"
            " <description>LVS Results</description>\n"
            " <original-file></original-file>\n"
            " <generator>plover</generator>\n"
            " <top-cell>chip</top-cell>\n"
            " <tags>\n"
            " </tags>\n"
            " <categories>\n"
            "  <category>\n"
            "   <name>LVS</name>\n"
            "   <description>LVS Errors</description>\n"
            "   <categories>\n"
            "    <category>\n"
            "     <name>instance</name>\n"
            "     <description>Instance mismatches</description>\n"
            "     <categories>\n"
            "      <category>\n"
            "       <name>missing_in_layout</name>\n"
            "       <description>Missing in layout</description>\n"
            "      </category>\n"
            "      <category>\n"
            "       <name>missing_in_schematic</name>\n"
            "       <description>Missing in schematic</description>\n"
            "      </category>\n"
            "      <category>\n"
            "       <name>component_mismatch</name>\n"
            "       <description>Component mismatch</description>\n"
            "      </category>\n"
            "     </categories>\n"
            "    </category>\n"
            "    <category>\n"
            "     <name>net</name>\n"
            "     <description>Net mismatches</description>\n"
            "     <categories>\n"
            "      <category>\n"
            "       <name>missing_in_layout</name>\n"
            "       <description>Missing in layout</description>\n"
            "      </category>\n"
            "      <category>\n"
            "       <name>missing_in_schematic</name>\n"
            "       <description>Missing in schematic</description>\n"
            "      </category>\n"
            "     </categories>\n"
            "    </category>\n"
            "    <category>\n"
            "     <name>port</name>\n"
            "     <description>Port mismatches</description>\n"
            "     <categories>\n"
            "      <category>\n"
            "       <name>missing_in_layout</name>\n"
            "       <description>Missing in layout</description>\n"
            "      </category>\n"
            "      <category>\n"
            "       <name>missing_in_schematic</name>\n"
            "       <description>Missing in schematic</description>\n"
            "      </category>\n"
            "      <category>\n"
            "       <name>mismatch</name>\n"
            "       <description>Port mismatch</description>\n"
            "      </category>\n"
            "     </categories>\n"
            "    </category>\n"
            "    <category>\n"
            "     <name>open</name>\n"
            "     <description>Open (dangling) ports</description>\n"
            "    </category>\n"
            "    <category>\n"
            "     <name>short</name>\n"
            "     <description>Geometric shorts (unexpected overlaps)</description>\n"
            "    </category>\n"
            "   </categories>\n"
            "  </category>\n"
            " </categories>\n"
            " <cells>\n"
            "  <cell><name>chip</name></cell>\n"
            " </cells>\n"
            " <items>\n"
            " </items>\n"
            "</report-database>\n");
}

TEST(LvsRdb, InstanceItems) {
  LvsResult result;
  // The five errors cover an instance without a placement, one with a placement, a layout instance
  // with one port, one with two ports, and one that the layout does not have.
  result.instance_errors = {InstanceMissingInLayout{"x", "mmi"}, InstanceMissingInLayout{"placed", "mmi"},
                            InstanceMissingInSchematic{"m", "straight"}, ComponentMismatch{"c", "mmi2x2", "mmi1x2"},
                            ComponentMismatch{"nowhere", "a", "b"}};
  const auto ports = positions();
  const SchematicPlacements placements = {{"placed", {20, 30}}};
  // Instances missing in the layout are marked from the schematic placements, the others from the
  // positions of their layout ports. Both sources are passed as pointers.
  const auto db = to_rdb_with_positions(result, "top", &ports, &placements);
  ASSERT_EQ(db.items.size(), 5u);
  EXPECT_EQ(db.items[0].category, "LVS.instance.missing_in_layout");
  EXPECT_EQ(text_of(db.items[0]), "Instance 'x' (mmi) in schematic but not in layout");
  EXPECT_TRUE(markers(db.items[0]).empty());  // no placement for it
  // The placement (20, 30) becomes a box reaching 0.5 to each side.
  EXPECT_EQ(markers(db.items[1]), std::vector<std::string>{"box: (19.5,29.5;20.5,30.5)"});
  EXPECT_EQ(db.items[2].category, "LVS.instance.missing_in_schematic");
  EXPECT_EQ(text_of(db.items[2]), "Instance 'm' (straight) in layout but not in schematic");
  // One positioned port: widened by 1 both ways.
  EXPECT_EQ(markers(db.items[2]), std::vector<std::string>{"box: (4,4;6,6)"});
  EXPECT_EQ(db.items[3].category, "LVS.instance.component_mismatch");
  // The text names the schematic's component first, in the order of the error's own fields.
  EXPECT_EQ(text_of(db.items[3]), "Instance 'c': schematic has 'mmi2x2', layout has 'mmi1x2'");
  // Two ports side by side: flat in y only.
  EXPECT_EQ(markers(db.items[3]), std::vector<std::string>{"box: (10,9;12,11)"});
  // "nowhere" has no ports in the layout. The item is still written, with its text alone.
  EXPECT_TRUE(markers(db.items[4]).empty());
  EXPECT_EQ(db.items[4].cell, "top");
}

TEST(LvsRdb, NetItems) {
  LvsResult result;
  // The three nets cover two plain ends, three ends of which one is a group, and a net with an end
  // that has no position.
  result.net_errors = {
      NetError{NetErrorKind::MissingInLayout, {single("a", "o1"), single("b", "o1")}},
      NetError{NetErrorKind::MissingInSchematic,
               {single("a", "o1"), InstancePortRef{InstancePorts{"c", {"o1", "o2"}}}, single("b", "o1")}},
      NetError{NetErrorKind::MissingInLayout, {single("a", "o1"), single("gone", "o9")}},
  };
  const auto ports = positions();
  const auto db = to_rdb_with_positions(result, "top", &ports, nullptr);
  ASSERT_EQ(db.items.size(), 3u);

  EXPECT_EQ(db.items[0].category, "LVS.net.missing_in_layout");
  EXPECT_EQ(text_of(db.items[0]), "Net a,o1 <-> b,o1 in schematic but not in layout");
  // A net of two single ports says all in its text and needs no list of pairs.
  EXPECT_FALSE(db.items[0].comment);
  // Two positioned ends are joined by a single edge from port to port.
  EXPECT_EQ(markers(db.items[0]), std::vector<std::string>{"edge: (0,0;10,0)"});

  EXPECT_EQ(db.items[1].category, "LVS.net.missing_in_schematic");
  EXPECT_EQ(text_of(db.items[1]), "Net {a,o1; c,{o1,o2}; b,o1} in layout but not in schematic");
  // The pairs join ports of different references only: a with c's two ports and with b makes
  // three, and c's two ports with b makes two more. c,o1 and c,o2 belong to one group and are not
  // paired with each other.
  EXPECT_EQ(*db.items[1].comment,
            "Cross-pairs (5):\n"
            "  a,o1 <-> c,o1\n"
            "  a,o1 <-> c,o2\n"
            "  a,o1 <-> b,o1\n"
            "  c,o1 <-> b,o1\n"
            "  c,o2 <-> b,o1");
  // The group's ports meet at their anchor (11, 10); the three anchors meet
  // at their mean (7, 10/3).
  const double third = 10.0 / 3.0;
  // The edges inside the group come first. The edges from the anchors to the common point follow
  // in the order of the net's references: a, the group, b.
  EXPECT_EQ(markers(db.items[1]),
            (std::vector<std::string>{
                "edge: (10,10;11,10)",
                "edge: (12,10;11,10)",
                "edge: (0,0;7," + rdb::coordinate_text(third) + ")",
                "edge: (11,10;7," + rdb::coordinate_text(third) + ")",
                "edge: (10,0;7," + rdb::coordinate_text(third) + ")",
            }));

  // Only one end is positioned: a point there.
  EXPECT_EQ(markers(db.items[2]), std::vector<std::string>{"polygon: (-0.001,-0.001;-0.001,0.001;0.001,0.001;0.001,-0.001)"});
}

TEST(LvsRdb, PortItems) {
  LvsResult result;
  // The first and third errors have an end at m,o1, which the table puts at (5, 5). The instance
  // zz is not in the layout.
  result.port_errors = {PortMissingInLayout{"in", {"m", "o1"}}, PortMissingInSchematic{"out", {"zz", "o1"}},
                        PortMismatch{"x", {"a", "o1"}, {"m", "o1"}}};
  const auto ports = positions();
  const auto db = to_rdb_with_positions(result, "top", &ports, nullptr);
  ASSERT_EQ(db.items.size(), 3u);
  EXPECT_EQ(db.items[0].category, "LVS.port.missing_in_layout");
  EXPECT_EQ(text_of(db.items[0]), "Port 'in' (m,o1) in schematic but not in layout");
  // A point is drawn as a small square reaching 0.001 to each side, here around (5, 5).
  EXPECT_EQ(markers(db.items[0]), std::vector<std::string>{"polygon: (4.999,4.999;4.999,5.001;5.001,5.001;5.001,4.999)"});
  EXPECT_EQ(db.items[1].category, "LVS.port.missing_in_schematic");
  EXPECT_EQ(text_of(db.items[1]), "Port 'out' (zz,o1) in layout but not in schematic");
  // Without a position there is no marker, but the item and its text are still reported.
  EXPECT_TRUE(markers(db.items[1]).empty());
  EXPECT_EQ(db.items[2].category, "LVS.port.mismatch");
  EXPECT_EQ(text_of(db.items[2]), "Port 'x': schematic has a,o1, layout has m,o1");
  // At the layout's port.
  EXPECT_EQ(markers(db.items[2]), markers(db.items[0]));
}

TEST(LvsRdb, OpenItems) {
  LvsResult result;
  // The four errors are a port with a width, two ports of one instance, ports of two instances,
  // and an error with no ports.
  result.open_errors = {OpenError{{{"w", "o1"}}}, OpenError{{{"k", "e1"}, {"k", "e2"}}},
                        OpenError{{{"a", "o1"}, {"b", "o1"}}}, OpenError{{}}};
  const auto ports = positions();
  const auto db = to_rdb_with_positions(result, "top", &ports, nullptr);
  ASSERT_EQ(db.items.size(), 3u);  // an open error without ports makes no item
  for (const auto& item : db.items) EXPECT_EQ(item.category, "LVS.open");
  // The wording depends on the instances, not on the number of ports. Two ports of k are folded
  // into "k,{e1,e2}" and keep the singular, while ports of a and b are listed apart and take the
  // plural.
  EXPECT_EQ(text_of(db.items[0]), "Open port: w,o1 is not connected");
  // Half the port's width across, 0.5 up and down.
  EXPECT_EQ(markers(db.items[0]), std::vector<std::string>{"box: (2.75,3.5;3.25,4.5)"});
  EXPECT_EQ(text_of(db.items[1]), "Open port: k,{e1,e2} is not connected");
  // k's ports have no width, so each box reaches 0.5 in both directions: e1 at (1, 2) gives 0.5 to
  // 1.5 and 1.5 to 2.5. Each port gets a box of its own although they share one item.
  EXPECT_EQ(markers(db.items[1]), (std::vector<std::string>{"box: (0.5,1.5;1.5,2.5)", "box: (3.5,1.5;4.5,2.5)"}));
  EXPECT_EQ(text_of(db.items[2]), "Open ports: a,o1, b,o1 are not connected");

  // Without a locator the items keep their texts and only the markers are lost.
  const auto bare = to_rdb_with_positions(result, "top", nullptr, nullptr);
  EXPECT_TRUE(markers(bare.items[0]).empty());
}

TEST(LvsRdb, ShortItems) {
  LvsResult result;
  // The ring repeats its first point at the end, and the marker prints that closing point too.
  const shorts::Ring square = {{0, 0}, {1, 0}, {1, 1}, {0, 0}};
  // The last list holds the names that the text adds after "through". It is empty in the first
  // error, and the text then leaves that part out.
  result.short_errors = {ShortError{"s1", "s2", {square}, {}, {}, {}},
                         ShortError{"s1", "s3", {square, square}, {}, {}, {"p1", "p2"}}};
  // No port positions are passed. The markers of a short come from the rings in the error itself.
  const auto db = to_rdb_with_positions(result, "top", nullptr, nullptr);
  ASSERT_EQ(db.items.size(), 2u);
  EXPECT_EQ(db.items[0].category, "LVS.short");
  EXPECT_EQ(text_of(db.items[0]), "Geometric short between 's1' and 's2' (1 location)");
  EXPECT_EQ(markers(db.items[0]), std::vector<std::string>{"polygon: (0,0;1,0;1,1;0,0)"});
  // The number of locations is the number of rings, and the word changes to the plural with the
  // second one.
  EXPECT_EQ(text_of(db.items[1]), "Geometric short between 's1' and 's3' through 'p1', 'p2' (2 locations)");
  EXPECT_EQ(markers(db.items[1]).size(), 2u);
}

// The errors are filled in the reverse of the expected order, so the order of the items must come
// from the kinds, not from how the result was built.
TEST(LvsRdb, ItemsFollowTheKindOrder) {
  LvsResult result;
  // A short without any rings still makes an item.
  result.short_errors = {ShortError{"s1", "s2", {}, {}, {}, {}}};
  result.open_errors = {OpenError{{{"a", "o1"}}}};
  result.port_errors = {PortMissingInLayout{"in", {"a", "o1"}}};
  result.net_errors = {NetError{NetErrorKind::MissingInLayout, {single("a", "o1"), single("b", "o1")}}};
  result.instance_errors = {InstanceMissingInLayout{"x", "c"}};
  const auto db = to_rdb_with_positions(result, "top", nullptr, nullptr);
  std::vector<std::string> categories;
  for (const auto& item : db.items) categories.push_back(item.category);
  EXPECT_EQ(categories, (std::vector<std::string>{"LVS.instance.missing_in_layout", "LVS.net.missing_in_layout",
                                                  "LVS.port.missing_in_layout", "LVS.open", "LVS.short"}));
}

// A single reference expands to a list of one. A group repeats its instance name for each port and
// keeps the order of the ports.
TEST(LvsRdb, ExpandPortRef) {
  EXPECT_EQ(expand_port_ref(single("a", "o1")), (std::vector<InstancePort>{{"a", "o1"}}));
  EXPECT_EQ(expand_port_ref(InstancePortRef{InstancePorts{"a", {"o1", "o2"}}}),
            (std::vector<InstancePort>{{"a", "o1"}, {"a", "o2"}}));
}

// The directory and the last extension are removed, so the inner dot in "chip.rev2" survives. ".."
// is no usable cell name, and the byte 0xff cannot occur in UTF-8 text, which the report declares
// as its encoding. Both give "top".
TEST(LvsRdb, TopCellFromTheLayoutName) {
  EXPECT_EQ(report_top_cell("dir/chip.rev2.gds"), "chip.rev2");
  EXPECT_EQ(report_top_cell("chip"), "chip");
  EXPECT_EQ(report_top_cell("dir/.."), "top");
  EXPECT_EQ(report_top_cell("dir/\xff.gds"), "top");
}

}  // namespace
}  // namespace plover::lvs
