// Loading layouts written by gdstk (tests/cpp/gds/fixtures/make_fixtures.py).

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "gds/layout.hpp"

namespace plover::gds {
namespace {

// Fixtures are located beside this source file through the path the compiler recorded.
std::string fixture(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

// A failed load is reported as a test failure, and an empty GdsData is returned so that the caller
// still has an object to look at. gtest's ASSERT macros cannot be used here, because they need a
// function returning void.
GdsData load(const char* name) {
  Result<GdsData> data = GdsData::load(fixture(name));
  if (!data) ADD_FAILURE() << data.error().display();
  return data ? std::move(*data) : GdsData{};
}

// An owning copy of the instance fields under test, so that gtest can compare a whole instance at
// once and print it through the operator below.
struct Placed {
  std::string name;
  std::string cell;
  std::int64_t x, y;
  bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placed& p) {
  return out << p.name << " " << p.cell << " (" << p.x << ", " << p.y << ")";
}

TEST(Layout, InstanceNamesAndPositions) {
  const GdsData data = load("naming.gds");
  const GdsCellData* top = data.get_cell("top");
  ASSERT_NE(top, nullptr);
  std::vector<Placed> placed;
  for (const GdsInstanceRef& i : top->instances)
    placed.push_back({std::string(i.name), std::string(i.cell), i.x, i.y});
  // Array elements are named <column.row>, and the row changes fastest. With steps of 10 and 20
  // from (100, 200), <1.2> lands at 100 + 1 * 10 and 200 + 2 * 20, which is (110, 240).
  const std::vector<Placed> expected = {
      {"wg_-1000_250", "wg", -1000, 250},
      {"bend_0_5000_r90_m", "bend", 0, 5000},
      {"wg_1_2_r45", "wg", 1, 2},
      {"wg_3_4_r-90", "wg", 3, 4},
      {"first", "wg", 5, 6},
      // 2 columns x 3 rows, columns outer.
      {"wg_100_200<0.0>", "wg", 100, 200},
      {"wg_100_200<0.1>", "wg", 100, 220},
      {"wg_100_200<0.2>", "wg", 100, 240},
      {"wg_100_200<1.0>", "wg", 110, 200},
      {"wg_100_200<1.1>", "wg", 110, 220},
      {"wg_100_200<1.2>", "wg", 110, 240},
      {"arr<0.0>", "wg", 0, 0},
      {"arr<0.1>", "wg", 0, 7},
      {"arr<0.2>", "wg", 0, 14},
      {"arr<1.0>", "wg", 5, 0},
      {"arr<1.1>", "wg", 5, 7},
      {"arr<1.2>", "wg", 5, 14},
      // Column corner 10 away over 3 columns: step 3, truncated.
      {"bend_50_60<0.0>", "bend", 50, 60},
      {"bend_50_60<1.0>", "bend", 53, 60},
      {"bend_50_60<2.0>", "bend", 56, 60},
      // The 0 x 5 array contributes nothing. The rotated, mirrored array is
      // named after its origin.
      {"wg_W1_9_9_r180_m<0.0>", "wg_W1", 9, 9},
  };
  // This must hold before the loop indexes `placed` up to the expected size. The exact count
  // follows after it, so a surplus instance does not hide the element by element differences.
  ASSERT_GE(placed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(placed[i], expected[i]) << i;
  // The one instance beyond the list is the second element of the rotated array, of which the name
  // is checked here and the transform further down.
  ASSERT_EQ(placed.size(), expected.size() + 1);
  EXPECT_EQ(placed.back().name, "wg_W1_9_9_r180_m<1.0>");

  const GdsInstanceRef& bend = top->instances[1];
  EXPECT_EQ(bend.rotation, 90.0);
  EXPECT_TRUE(bend.mirrored);
  EXPECT_EQ(bend.magnification, 1.0);
  // Magnification does not enter the name: this instance is called "wg_3_4_r-90" although it is
  // scaled by 2.
  EXPECT_EQ(top->instances[3].magnification, 2.0);
  EXPECT_FALSE(top->instances[0].mirrored);
  EXPECT_EQ(top->instances[0].rotation, 0.0);
  // The last instance is an array element, so this shows that elements carry the mirroring and
  // rotation of their array.
  EXPECT_TRUE(top->instances.back().mirrored);
  EXPECT_EQ(top->instances.back().rotation, 180.0);

  ASSERT_EQ(top->labels.size(), 1u);
  const GdsLabel& label = top->labels[0];
  EXPECT_EQ(label.text, "hello");
  EXPECT_EQ(std::tie(label.x, label.y, label.layer, label.text_type), std::make_tuple(-5, 7, 10, 2));
}

TEST(Layout, CellsMetadataAndTopCell) {
  const GdsData data = load("naming.gds");
  EXPECT_DOUBLE_EQ(data.dbu, 0.001);
  // File order of first appearance; the later "wg" replaced the first in place.
  std::vector<std::string> names;
  for (const auto& [name, cell] : data.cells) names.emplace_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"wg", "bend", "wg_W1", "top", "spare"}));
  const GdsCellData* wg = data.get_cell("wg");
  ASSERT_NE(wg, nullptr);
  ASSERT_EQ(wg->labels.size(), 1u);
  EXPECT_EQ(wg->labels[0].text, "later");
  EXPECT_EQ(data.get_cell("$$$CONTEXT_INFO$$$"), nullptr);
  EXPECT_EQ(data.get_cell("missing"), nullptr);
  EXPECT_EQ(data.top_cell_name(), "top");

  const std::vector<RawPort>* ports = data.get_cell_ports("bend");
  ASSERT_NE(ports, nullptr);
  EXPECT_EQ(*ports, (std::vector<RawPort>{{500, "o1", "optical", "xs_sc", 0, 0, 180, {}, 0},
                                          {500, "o2", "optical", "xs_sc", 5000, 5000, 90, {}, 1}}));
  EXPECT_EQ(data.get_cell_ports("top"), nullptr);

  // wg and wg_W1 both simplify to wg: the first in metadata order wins.
  const ComponentPortTable table = data.component_ports();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.begin()->first, "wg");
  EXPECT_EQ(table.at("wg"), (std::vector<std::string>{"o1", "o2"}));
  EXPECT_EQ(table.at("bend"), (std::vector<std::string>{"o1", "o2"}));

  // Index 7 is dropped; groups of fewer than two ports are dropped; both
  // cells of component wg contribute.
  EXPECT_EQ(data.pin_equivalent_ports(), (std::vector<PinGroup>{{"wg", {"o1", "o2"}},
                                                                  {"wg", {"o1", "o2"}},
                                                                  {"wg", {"a", "a"}}}));
}

// Polygon extraction's view of a structure: boundaries on the asked layers
// and references, in file order; the first structure of a name.
TEST(Layout, GeometryInFileOrderOfTheFirstStructureOfAName) {
  const GdsData data = load("naming.gds");
  const GdsStructure* wg = data.library.first_structure("wg");
  ASSERT_NE(wg, nullptr);
  // Comparing addresses proves which structure was found. get_cell("wg") differs on purpose, as it
  // returns the content of the later one.
  EXPECT_EQ(wg, &data.library.structures.front());  // a later "wg" does not replace it
  EXPECT_EQ(data.library.first_structure("absent"), nullptr);

  // The layers are asked in reverse, so a result sorted by request would put layer 2 first and
  // fail below.
  const std::vector<GdsLayer> both = {{2, 0}, {1, 0}};
  const std::vector<GdsGeometryElement> all = data.library.geometry(*wg, both);
  ASSERT_EQ(all.size(), 2u);
  const auto& square = std::get<GdsPolygon>(all[0]);  // file order, not the order asked
  EXPECT_EQ(square.layer, 1);
  EXPECT_EQ(square.points.size(), 5u);  // gdstk closes the ring
  EXPECT_EQ(square.points[2].x, 100);
  EXPECT_EQ(square.points[2].y, 100);
  const std::vector<GdsLayer> second = {{2, 0}};
  const auto only = data.library.geometry(*wg, second);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(std::get<GdsPolygon>(only[0]).points[1].x, 5);
  EXPECT_TRUE(data.library.geometry(*wg, {}).empty());

  // The top cell's references come in place, each once, as written.
  const GdsStructure* top = data.library.first_structure("top");
  ASSERT_NE(top, nullptr);
  const auto placed = data.library.geometry(*top, both);
  // The sizes must match before the loop indexes both lists. The loop then compares addresses: the
  // results point into the structure's own references instead of copying them, so they are valid
  // only while the library keeps those records.
  ASSERT_EQ(placed.size(), top->references.size());
  for (std::size_t k = 0; k < placed.size(); ++k)
    EXPECT_EQ(std::get<const GdsReference*>(placed[k]), &top->references[k]);
  // The same scale as the dbu of 0.001 when that is counted in micrometres, here given in metres.
  EXPECT_EQ(data.library.units.meters_per_dbu, 1e-9);
}

TEST(Layout, CellSettings) {
  const GdsData data = load("settings.gds");
  const CellSettings* settings = data.get_cell_settings("straight_L2");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(*settings, (CellSettings{{"cross_section", GenericValue{std::string("strip")}},
                                     {"length", GenericValue{2.0}},
                                     {"npoints", GenericValue{std::uint64_t{2}}},
                                     {"width", GenericValue{}}}));
  EXPECT_EQ(data.get_cell_settings("broken"), nullptr);
  EXPECT_EQ(data.get_cell_settings("top"), nullptr);
  EXPECT_EQ(data.cell_settings.size(), 1u);
}

// The text the layout library writes: port and pin entries from the last
// header down, pins naming headers in quotes, cross-sections on a boundary of the
// context info, a port at 30 degrees off the grid.
TEST(Layout, TilesmithTexts) {
  const GdsData data = load("tilesmith.gds");
  const std::vector<RawPort>* heater = data.get_cell_ports("straight_heater_metal_L100");
  ASSERT_NE(heater, nullptr);
  ASSERT_EQ(heater->size(), 10u);
  EXPECT_EQ(heater->front().name, "r_e4");
  EXPECT_EQ(heater->front().header_number, 9u);
  for (const RawPort& port : *heater) EXPECT_EQ(port.width, 500) << port.name;
  EXPECT_EQ(data.pin_equivalent_ports(),
            (std::vector<PinGroup>{{"straight_heater_metal", {"r_e1", "r_e2", "r_e3", "r_e4"}},
                                   {"straight_heater_metal", {"l_e1", "l_e2", "l_e3", "l_e4"}}}));

  const std::vector<RawPort>* bend = data.get_cell_ports("bend_circular_all_angle_A30");
  ASSERT_NE(bend, nullptr);
  ASSERT_EQ(bend->size(), 2u);
  const RawPort& end = bend->front();
  EXPECT_EQ(end.name, "o2");
  ASSERT_TRUE(end.exact.has_value());
  EXPECT_EQ(*end.exact, (ExactPortTransform{30.0, 4.33012701892, 2.49974596216}));
  // The grid point nearest, in database units of 1 nm.
  EXPECT_EQ(std::tuple(end.x, end.y, end.rotation), std::tuple(4330, 2500, 30));
}

// Without distinct header numbers pins count places in the list.
TEST(Layout, PinsCountPlacesWithoutDistinctHeaders) {
  GdsData data;
  std::vector<RawPort> ports(3);
  for (const auto& [k, name, number] : {std::tuple(0, "a", 1), std::tuple(1, "b", 1), std::tuple(2, "z", 0)}) {
    ports[k].name = name;
    ports[k].header_number = number;
  }
  data.cell_ports.emplace("c", std::move(ports));
  data.cell_pins.emplace("c", std::vector<RawPin>{{"p", {0, 2}, {}}});
  EXPECT_EQ(data.pin_equivalent_ports(), (std::vector<PinGroup>{{"c", {"a", "z"}}}));
  data.cell_ports.at("c")[1].header_number = 2;  // now distinct: 0 is z, 2 is b
  EXPECT_EQ(data.pin_equivalent_ports(), (std::vector<PinGroup>{{"c", {"z", "b"}}}));
}

// Several unplaced cells: the one a caller names by its component, else the
// one placing the most instances (the first in file order among equals).
TEST(Layout, ChoiceAmongSeveralTopCells) {
  GdsData data;
  const auto add_cell = [&](std::string_view name, std::vector<std::string_view> placed) {
    GdsCellData cell;
    cell.name = name;
    for (std::string_view child : placed) cell.instances.push_back({.name = child, .cell = child});
    data.cells.emplace(name, std::move(cell));
  };
  add_cell("wg", {});
  add_cell("stray_W1", {"wg"});
  add_cell("chip", {"wg", "wg", "wg"});
  add_cell("spare", {});
  const TopCellChoice choice = data.choose_top_cell();
  EXPECT_EQ(choice.name, "chip");
  EXPECT_EQ(choice.candidates, (std::vector<std::string_view>{"stray_W1", "chip", "spare"}));
  EXPECT_EQ(several_top_cells_warning(choice), "the layout has 3 top cells (stray_W1, chip, spare); using chip");
  EXPECT_EQ(data.top_cell_name(), "chip");
  EXPECT_EQ(data.choose_top_cell("stray").name, "stray_W1");  // by its component name
  EXPECT_EQ(data.choose_top_cell("nothing").name, "chip");
  data.chosen_top_cell = "spare";
  EXPECT_EQ(data.top_cell_name(), "spare");

  // One unplaced cell: no choice, no warning.
  GdsData single;
  GdsCellData only;
  only.name = "only";
  single.cells.emplace("only", std::move(only));
  EXPECT_EQ(single.choose_top_cell().name, "only");
  EXPECT_TRUE(single.choose_top_cell().candidates.empty());
  EXPECT_EQ(several_top_cells_warning(single.choose_top_cell()), "");
}

// The cells built while reading equal those built from the finished
// library (the fallback near the array element limit), on every fixture.
TEST(Layout, BothWaysOfBuildingCellsAgree) {
  // Collects the compared fields in one tuple, so a mismatch in any of them fails a single check.
  // A field added to GdsInstanceRef is not compared until it is listed here.
  const auto instance_tuple = [](const GdsInstanceRef& i) {
    return std::tuple(i.name, i.cell, i.x, i.y, i.rotation, i.magnification, i.mirrored);
  };
  const auto label_tuple = [](const GdsLabel& l) { return std::tuple(l.text, l.x, l.y, l.layer, l.text_type); };
  const std::filesystem::path here = std::filesystem::path(__FILE__).parent_path();
  for (const auto& file : {here / "fixtures" / "naming.gds", here / "fixtures" / "cycle.gds",
                           here / "fixtures" / "single.gds", here / ".." / "extract" / "fixtures" / "flatten.gds",
                           here / ".." / "extract" / "fixtures" / "cycle.gds"}) {
    const Result<GdsData> usual = GdsData::load(file.string(), GdsData::CellBuild::WhileReading);
    const Result<GdsData> fallback = GdsData::load(file.string(), GdsData::CellBuild::FromLibrary);
    // Both results are dereferenced from here on, so a failed load has to stop the test first.
    ASSERT_TRUE(usual.ok() && fallback.ok()) << file;
    // The loop below tests only the first map's end, so with unequal sizes the second iterator
    // could run past its own.
    ASSERT_EQ(usual->cells.size(), fallback->cells.size()) << file;
    // Walking both maps in step compares the order of the cells as well as their content.
    for (auto a = usual->cells.begin(), b = fallback->cells.begin(); a != usual->cells.end(); ++a, ++b) {
      EXPECT_EQ(a->first, b->first) << file;
      const GdsCellData& x = a->second;
      const GdsCellData& y = b->second;
      EXPECT_EQ(x.name, y.name);
      // Equal counts are needed before the loop uses one index for both lists.
      ASSERT_EQ(x.instances.size(), y.instances.size()) << file << " " << x.name;
      for (std::size_t k = 0; k < x.instances.size(); ++k)
        EXPECT_EQ(instance_tuple(x.instances[k]), instance_tuple(y.instances[k])) << file << " " << x.name << " " << k;
      ASSERT_EQ(x.labels.size(), y.labels.size()) << file << " " << x.name;
      for (std::size_t k = 0; k < x.labels.size(); ++k)
        EXPECT_EQ(label_tuple(x.labels[k]), label_tuple(y.labels[k])) << file << " " << x.name << " " << k;
    }
    EXPECT_EQ(usual->top_cell_name(), fallback->top_cell_name()) << file;
  }
}

// A run that looks at no polygons frees the reader's records: the cells,
// their names (views into the file and the arena) and the tables stay.
TEST(Layout, ReleasedRecordsLeaveCellsAndTables) {
  // Two separate loads are needed, because release_records() changes its object and the other one
  // serves as the reference.
  const GdsData kept = load("naming.gds");
  GdsData released = load("naming.gds");
  released.release_records();
  ASSERT_EQ(released.cells.size(), kept.cells.size());
  auto b = released.cells.cbegin();
  for (auto a = kept.cells.cbegin(); a != kept.cells.cend(); ++a, ++b) {
    ASSERT_EQ(a->second.instances.size(), b->second.instances.size());
    for (std::size_t k = 0; k < a->second.instances.size(); ++k) {
      // The names are read after the release, so views into freed records would show up as
      // differences or bad reads.
      EXPECT_EQ(a->second.instances[k].name, b->second.instances[k].name);
      EXPECT_EQ(a->second.instances[k].cell, b->second.instances[k].cell);
    }
  }
  EXPECT_EQ(released.top_cell_name(), kept.top_cell_name());
  // The port table still matches although the raw properties are gone, as checked at the end, so
  // it must not depend on them after loading.
  EXPECT_EQ(released.component_ports(), kept.component_ports());
  // The structure itself can still be found by name after the release. What has gone is its
  // polygons: layer 1, which held the square before, now gives an empty list instead of an error.
  const GdsStructure* wg = released.library.first_structure("wg");
  ASSERT_NE(wg, nullptr);
  EXPECT_TRUE(released.library.geometry(*wg, std::vector<GdsLayer>{{1, 0}}).empty());
  EXPECT_TRUE(released.library.properties.empty());
}

TEST(Layout, TopCellEdgeCases) {
  // A layout without a top cell still loads, and the missing name is reported as nullopt.
  EXPECT_EQ(load("cycle.gds").top_cell_name(), std::nullopt);
  const GdsData single = load("single.gds");
  EXPECT_EQ(single.top_cell_name(), "only");
  EXPECT_EQ(single.component_ports().at("only"), (std::vector<std::string>{"o1"}));
  EXPECT_TRUE(single.pin_equivalent_ports().empty());
}

// The layout is destroyed at the end of the inner block, before the copy is read. A copied cell
// must therefore keep the bytes behind its names and label texts alive by itself. Instance 0 has a
// name composed from its origin and instance 4 one that is not, so both kinds are covered.
TEST(Layout, CopiedCellOutlivesLayout) {
  GdsCellData top;
  {
    const GdsData data = load("naming.gds");
    top = *data.get_cell("top");
  }
  EXPECT_EQ(top.instances[0].name, "wg_-1000_250");
  EXPECT_EQ(top.instances[4].name, "first");
  EXPECT_EQ(top.labels[0].text, "hello");
}

}  // namespace
}  // namespace plover::gds
