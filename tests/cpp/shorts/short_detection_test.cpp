// Short detection on layouts written by gdstk (fixtures/make_fixtures.py);
// overlap areas compared with klayout's Region boolean on the same layout.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include <tbb/task_arena.h>

#include "extract/extractor.hpp"
#include "shorts/cell_polygon_cache.hpp"
#include "shorts/detect_shorts.hpp"
#include "shorts/merge_chain_polygons.hpp"

namespace plover::shorts {
namespace {

using netlist::InstancePort;

// The path is built from __FILE__, so it follows the path the compiler was given for this source;
// if that one is relative, the fixtures are looked up from the working directory.
std::string fixture(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

// EXPECT rather than ASSERT, because a fatal gtest assertion returns void and cannot stand in a
// function that returns a value. A failed load is recorded and the code goes on to value().
gds::GdsData load(const std::string& name) {
  Result<gds::GdsData> layout = gds::GdsData::load(fixture(name));
  EXPECT_TRUE(layout.ok()) << layout.error().display();
  return std::move(layout).value();
}

// Shoelace formula; the absolute value makes the winding direction irrelevant. For (0,0), (2,0),
// (2,1), (0,1), (0,0) the terms are 0, 2, 2, 0, so twice is 4 and the area 2. The edge back to the
// first point adds nothing, as offsets are taken from that point.
double ring_area(const Ring& ring) {
  // Relative to the first point: far from the origin the products of the
  // plain formula would cancel.
  double twice = 0.0;
  const GeoPoint o = ring.empty() ? GeoPoint{} : ring[0];
  // Written as i + 1 < size because size() - 1 would wrap around for an empty ring; this way an
  // empty ring has area 0.
  for (std::size_t i = 0; i + 1 < ring.size(); ++i)
    twice += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i + 1].x - o.x) * (ring[i].y - o.y);
  return std::fabs(twice) / 2.0;
}

// Adds absolute areas, so the sum is the covered area only while the rings are disjoint and none
// of them is a hole in another.
double total_area(const ShortError& error) {
  double area = 0.0;
  for (const Ring& ring : error.overlap_polygons) area += ring_area(ring);
  return area;
}

const LayerKey kL1{1, 0};
const LayerKey kL2{2, 0};

// Runs the check with a hand-written netlist naming the layout's instances.
struct Check {
  // Takes the loaded layout by value and moves it in. The other fields start empty, and each test
  // fills in just what its case needs.
  explicit Check(gds::GdsData loaded) : layout(std::move(loaded)) {}

  gds::GdsData layout;
  netlist::ExtractedNetlist netlist;
  // Component name to its port names. A component missing here has no known port count, so its
  // instance forms a chain of its own, named after the instance.
  gds::ComponentPortTable table;
  // Stays empty in these tests, so the port filter has no position to drop an overlap against; the
  // filter is tested through CrossingRun.
  extract::PortGeometryTable ports;
  extract::FlattenSet flatten;
  InstanceNameMap mapping;
  // Lowered by tests that want the point budget to run out.
  std::uint64_t point_limit = kMaxPlacedPolygonPoints;

  // Reads the fields as they stand at the call, so a test may change them and run again. The two
  // layer arguments are independent: a layer named in a connected pair need not be among the short
  // layers.
  Result<std::vector<ShortError>> run(const std::vector<LayerKey>& short_layers,
                                      const std::vector<ConnectedLayers>& connected = {}) const {
    // Designated initializers must follow the declaration order of the input struct. The member
    // for chain ends is left out here and keeps its default, since a hand-written netlist has none
    // to give.
    return detect_shorts({.layout = layout, .netlist = netlist, .short_layers = short_layers,
                          .connected_layers = connected, .port_positions = ports, .cell_names = flatten,
                          .position_tolerance = kShortPortTolerance, .component_ports = table,
                          .instance_mapping = mapping, .point_limit = point_limit});
  }
};

// The component name "shape" is absent from the port table on purpose: chains then carry the plain
// instance names, which the tests compare against.
Check overlaps_check() {
  Check check{load("overlaps.gds")};
  for (const gds::GdsInstanceRef& instance : check.layout.get_cell("top")->instances)
    check.netlist.instances.insert_or_assign(std::string(instance.name), "shape");  // no port count: one chain each
  return check;
}

// The JSON file drives the test: each key is a case whose two instances are called <key>_a and
// <key>_b, and its value is the expected overlap area in um^2.
TEST(DetectShorts, OverlapAreasMatchKlayoutAndTheThresholdHolds) {
  const Check check = overlaps_check();
  Result<std::vector<ShortError>> found = check.run({kL1, kL2});
  ASSERT_TRUE(found.ok()) << found.error().display();

  std::ifstream file(fixture("overlaps_klayout.json"));
  const nlohmann::json expected = nlohmann::json::parse(file);
  // Keeps the loop below from passing on an empty or cut-down reference file.
  ASSERT_GE(expected.size(), 10u);
  std::size_t reported = 0;
  for (const auto& [name, area] : expected.items()) {
    // Keeps the last match only. A pair reported twice still fails, because the final size check
    // counts one report per case.
    const ShortError* match = nullptr;
    for (const ShortError& error : *found)
      if (error.chain1 == name + "_a" && error.chain2 == name + "_b") match = &error;
    const double klayout_area = area.get<double>();
    // Strictly below, so an area equal to the threshold is expected to be reported.
    if (klayout_area < kMinOverlapAreaUm2) {
      EXPECT_EQ(match, nullptr) << name << " is below the threshold: " << klayout_area;
      continue;
    }
    ASSERT_NE(match, nullptr) << name;
    ++reported;
    EXPECT_NEAR(total_area(*match), klayout_area, 1e-5) << name;
    EXPECT_TRUE(match->through_chains.empty());
    for (const Ring& ring : match->overlap_polygons) {
      // A closed ring repeats its first point, so even a triangle has four.
      ASSERT_GE(ring.size(), 4u);
      EXPECT_EQ(ring.front(), ring.back()) << name;
    }
  }
  // Nothing else: no pair across cases, and the magnified square (placed
  // unscaled) never reaches its neighbour.
  EXPECT_EQ(found->size(), reported);
  // The 0.001 um^2 overlap is kept, the 0.0005 one dropped.
  EXPECT_TRUE(std::any_of(found->begin(), found->end(), [](const ShortError& e) { return e.chain1 == "threshold_a"; }));
}

// Runs the steps behind the check by hand. Their order matters: the chains must exist before the
// placements are collected, and the grouping by chain and the grid frame are both derived from the
// filled placements.
TEST(DetectShorts, UnionOfAChainIsTheFoldNotTheExclusiveOr) {
  // Two overlapping rectangles of one chain merge into one polygon; with an
  // even-odd fill over the whole set the doubly covered middle would be a hole.
  const Check check = overlaps_check();
  PolygonBudget budget;
  // The order of this list sets the layer indices used below: 0 is kL1 and 1 is kL2.
  CellPolygonCache cache(check.layout, {kL1, kL2}, budget);
  ChainAssignment chains;
  const ChainIndex chain = chains.add("c", {});
  // Only this instance is given a chain, so the other instances of the layout add no polygons and
  // the count below is exactly its two rectangles.
  chains.chain_of["union_not_xor_a"] = chain;
  ChainPlacements placements;
  ASSERT_TRUE(collect_chain_polygons(check.layout, chains, {}, {}, cache, budget, placements).ok());
  ASSERT_EQ(placements.polygon_count, 2u);
  const double dbu = check.layout.dbu;
  const CellsByChain by_chain(placements, chains.size());
  const GridFrame frame = GridFrame::for_extent(placed_extent(placements, dbu).extent, dbu);
  const std::vector<GridShape> merged = merge_chain(placements, by_chain, chain, 0, frame, dbu);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_TRUE(merged[0].holes.empty());
  // Areas are in grid units until the frame converts them. An even-odd fill would leave out the
  // doubly covered part and come out below 3.0.
  EXPECT_DOUBLE_EQ(frame.to_um2(merged[0].area()), 3.0);
  // The chain has nothing on kL2, and merging an absent layer gives an empty result, not an error.
  EXPECT_FALSE(chain_has_layer(placements, by_chain, chain, 1));
  EXPECT_TRUE(merge_chain(placements, by_chain, chain, 1, frame, dbu).empty());
}

TEST(DetectShorts, ResultsAreTheSameOnEveryThreadCount) {
  Check check{load("mesh.gds")};
  for (const gds::GdsInstanceRef& instance : check.layout.get_cell("top")->instances)
    check.netlist.instances.insert_or_assign(std::string(instance.name), "shape");
  const auto run_on = [&](int threads, const std::vector<ConnectedLayers>& connected = {{kL1, kL2}}) {
    Result<std::vector<ShortError>> found = std::vector<ShortError>{};
    // The check has to run inside the arena: TBB work started there is limited to the arena's
    // thread count. The result leaves through the captured variable.
    tbb::task_arena(threads).execute([&] { found = check.run({kL1, kL2}, connected); });
    return found;
  };
  const Result<std::vector<ShortError>> one = run_on(1);
  ASSERT_TRUE(one.ok()) << one.error().display();
  // Same-layer shorts on both layers, then the pairs met only across them.
  const Result<std::vector<ShortError>> same_layer_only = run_on(1, {});
  ASSERT_TRUE(same_layer_only.ok());
  // Ensures the mesh yields enough reports for a difference in their order to show.
  EXPECT_GT(same_layer_only->size(), 50u);
  EXPECT_GT(one->size(), same_layer_only->size());
  for (int threads : {2, 8}) {
    const Result<std::vector<ShortError>> many = run_on(threads);
    ASSERT_TRUE(many.ok());
    // Vector equality compares element by element, so the order of the reports must match too, not
    // just the set of them.
    EXPECT_TRUE(*many == *one) << threads << " threads";
  }
  // A point limit met on one thread is met, with the same error, on eight.
  check.point_limit = 2000;
  const Result<std::vector<ShortError>> over_one = run_on(1);
  const Result<std::vector<ShortError>> over_eight = run_on(8);
  ASSERT_FALSE(over_one.ok());
  ASSERT_FALSE(over_eight.ok());
  EXPECT_EQ(over_one.error().display(), over_eight.error().display());
}

TEST(DetectShorts, NoLayersOrNoTopCellGiveNothing) {
  Check check = overlaps_check();
  Result<std::vector<ShortError>> none = check.run({});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  // Layers without any polygon.
  Result<std::vector<ShortError>> empty_layer = check.run({{7, 0}}, {{{8, 0}, {9, 1}}});
  ASSERT_TRUE(empty_layer.ok());
  EXPECT_TRUE(empty_layer->empty());
  // A layout without a top cell (its two cells place each other).
  Check no_top{load("no_top.gds")};
  // The netlist names both instances, so the empty result comes from the missing top cell and not
  // from a lack of instances.
  no_top.netlist.instances.insert_or_assign("b", "shape");
  no_top.netlist.instances.insert_or_assign("c", "shape");
  Result<std::vector<ShortError>> lone = no_top.run({kL1});
  ASSERT_TRUE(lone.ok());
  EXPECT_TRUE(lone->empty());
}

// Counterpart of Check whose netlist, chain ends and port positions come from the extractor
// instead of being written by hand. The point limit is not passed and keeps its default.
struct CrossingRun {
  explicit CrossingRun(extract::ExtractionResult extracted) : extraction(std::move(extracted)) {}

  extract::ExtractionResult extraction;
  gds::ComponentPortTable table;

  // A null ports argument means the extracted positions; the filter test passes its own table to
  // add a port.
  Result<std::vector<ShortError>> run(const std::vector<LayerKey>& short_layers,
                                      const extract::PortGeometryTable* ports = nullptr) const {
    static const extract::FlattenSet kNone;
    static const InstanceNameMap kNoMapping;
    return detect_shorts({.layout = extraction.gds, .netlist = extraction.netlist, .ends = &extraction.ends, .short_layers = short_layers,
                          .connected_layers = {}, .port_positions = ports ? *ports : extraction.port_geometry,
                          .cell_names = kNone, .position_tolerance = kShortPortTolerance, .component_ports = table,
                          .instance_mapping = kNoMapping});
  }
};

CrossingRun crossing_run() {
  Result<extract::ExtractionResult> extraction = extract::extract_with_positions(fixture("crossing.gds"), 1, {});
  EXPECT_TRUE(extraction.ok());
  CrossingRun run{std::move(extraction).value()};
  // Must read from run.extraction: the local result was moved from on the line above.
  run.table = run.extraction.gds.component_ports();
  return run;
}

TEST(DetectShorts, CrossingRoutesShortOnceForTheFirstLayer) {
  const CrossingRun crossing = crossing_run();
  Result<std::vector<ShortError>> found = crossing.run({kL1, kL2});
  ASSERT_TRUE(found.ok());
  // The two routes overlap on both layers, yet the pair is reported once, with the rings of the
  // first listed layer that shorts. Swapping the list below changes the area from 0.25 to 0.04.
  ASSERT_EQ(found->size(), 1u);
  const ShortError& error = (*found)[0];
  EXPECT_EQ(error.chain1, "s1,o1 -> d1,o1");
  EXPECT_EQ(error.chain2, "s2,o1 -> d2,o1");
  EXPECT_EQ(error.chain1_ports, (std::vector<InstancePort>{{"s1", "o1"}, {"d1", "o1"}}));
  EXPECT_EQ(error.chain2_ports, (std::vector<InstancePort>{{"s2", "o1"}, {"d2", "o1"}}));
  ASSERT_EQ(error.overlap_polygons.size(), 1u);
  EXPECT_NEAR(total_area(error), 0.25, 1e-9);  // layer 1 first
  EXPECT_TRUE(error.through_chains.empty());

  Result<std::vector<ShortError>> layer2_first = crossing.run({kL2, kL1});
  ASSERT_TRUE(layer2_first.ok());
  ASSERT_EQ(layer2_first->size(), 1u);
  EXPECT_NEAR(total_area((*layer2_first)[0]), 0.04, 1e-9);
}

// The tolerance applies to each axis separately and includes its limit. The offset (0.1, 0.099) is
// about 0.141 um away in a straight line and is still dropped, while (-0.11, 0.05) is kept because
// one axis alone exceeds the limit.
TEST(DetectShorts, PortFilterDropsOverlapsWithinTheToleranceOfAPort) {
  const CrossingRun crossing = crossing_run();
  Result<std::vector<ShortError>> found = crossing.run({kL1});
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 1u);
  // The point centroid, closing point included.
  const Ring& ring = (*found)[0].overlap_polygons[0];
  // Counting the closing point weights the first corner twice: a unit square starting at (0,0)
  // gives 0.4, not 0.5. The offsets in the cases are measured from this point, so a true centroid
  // would shift their results.
  GeoPoint centroid;
  for (const GeoPoint& point : ring) {
    centroid.x += point.x / static_cast<double>(ring.size());
    centroid.y += point.y / static_cast<double>(ring.size());
  }
  const struct {
    double dx;
    double dy;
    bool kept;
  } cases[] = {{0.1, 0.0, false}, {0.0, -0.1, false}, {0.1, 0.099, false}, {0.11, 0.0, true}, {0.0, 0.11, true},
               {-0.11, 0.05, true}};
  for (const auto& c : cases) {
    // The layout's ports and one more, of an instance of its own.
    const extract::PortGeometryTable& placed = crossing.extraction.port_geometry;
    // The table is built from a complete list of entries, so the existing ports are copied out
    // first and the extra one is appended.
    std::vector<extract::PortGeometryTable::Entry> entries;
    for (std::uint32_t place = 0; place < placed.place_count(); ++place)
      for (const auto& spot : placed.spots_of(place))
        entries.push_back({place, std::string(placed.port_name(spot)), placed.geometry(spot)});
    // Places are numbered from 0, so place_count() is the first free number: with 4 places, 0 to 3
    // are taken and the new port gets 4.
    entries.push_back({static_cast<std::uint32_t>(placed.place_count()), "p",
                       {std::nullopt, centroid.x + c.dx, centroid.y + c.dy}});
    const extract::PortGeometryTable ports(entries);
    Result<std::vector<ShortError>> filtered = crossing.run({kL1}, &ports);
    ASSERT_TRUE(filtered.ok());
    EXPECT_EQ(filtered->size(), c.kept ? 1u : 0u) << c.dx << ", " << c.dy;
  }
}

// Neither route touches the other; each meets the top cell's own polygons across the layer pair.
// Those polygons have no ports, so they link the two routes and are named as the chain passed
// through.
TEST(DetectShorts, TransitiveShortThroughTopCellPolygons) {
  Check check{load("transitive.gds")};
  check.table["wg"] = {"o1", "o2"};
  check.table["dev"] = {"o1"};
  check.netlist.instances = {{"d1", "dev"}, {"d2", "dev"}, {"ra", "wg"}, {"rb", "wg"}};
  check.netlist.nets = {{{"d1", "o1"}, {"ra", "o1"}}, {{"d2", "o1"}, {"rb", "o1"}}};
  const std::vector<ConnectedLayers> pair{{kL1, kL2}};
  Result<std::vector<ShortError>> found = check.run({}, pair);
  ASSERT_TRUE(found.ok()) << found.error().display();
  ASSERT_EQ(found->size(), 1u);
  const ShortError& error = (*found)[0];
  EXPECT_EQ(error.chain1, "d1,o1 -> ...");
  EXPECT_EQ(error.chain2, "d2,o1 -> ...");
  EXPECT_EQ(error.through_chains, (std::vector<std::string>{"top-cell polygons"}));
  ASSERT_EQ(error.overlap_polygons.size(), 2u);  // both edges' rings
  EXPECT_NEAR(ring_area(error.overlap_polygons[0]), 0.25, 1e-9);
  EXPECT_NEAR(ring_area(error.overlap_polygons[1]), 0.25, 1e-9);

  // rb without ports: the only chain with ports is ra's, so each edge is
  // reported on its own, without through chains.
  check.netlist.instances = {{"d1", "dev"}, {"ra", "wg"}, {"rb", "mystery"}};
  // The whole netlist is replaced, but the port table stays: "mystery" is not in it, which leaves
  // rb without ports.
  check.netlist.nets = {{{"d1", "o1"}, {"ra", "o1"}}};
  Result<std::vector<ShortError>> single = check.run({}, pair);
  ASSERT_TRUE(single.ok());
  ASSERT_EQ(single->size(), 2u);
  EXPECT_EQ((*single)[0].chain1, "d1,o1 -> ...");
  EXPECT_EQ((*single)[0].chain2, "top-cell polygons");
  EXPECT_EQ((*single)[1].chain1, "rb");
  EXPECT_EQ((*single)[1].chain2, "top-cell polygons");
  for (const ShortError& error : *single) {
    EXPECT_TRUE(error.through_chains.empty());
    EXPECT_EQ(error.overlap_polygons.size(), 1u);
  }

  // Same layers only as short layers: nothing crosses layers.
  Result<std::vector<ShortError>> same_layer = check.run({kL1, kL2});
  ASSERT_TRUE(same_layer.ok());
  EXPECT_TRUE(same_layer->empty());
}

// A three-port component is not passed through like the two-port "wg"; it becomes a chain of its
// own between the two routes. Three chains with ports in one joined group give 3 pairs, and each
// pair carries both rings of the group, not just its own.
TEST(DetectShorts, ThreeChainsWithPortsArePairedEachWithAllRings) {
  Check check{load("three_terminal.gds")};
  check.table["wg"] = {"o1", "o2"};
  check.table["dev"] = {"o1", "o2", "o3"};
  check.netlist.instances = {{"ra", "wg"}, {"dv", "dev"}, {"rb", "wg"}};
  check.netlist.nets = {{{"dv", "o1"}, {"ra", "o1"}}, {{"dv", "o2"}, {"rb", "o1"}}};
  Result<std::vector<ShortError>> found = check.run({}, {{kL1, kL2}});
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 3u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"dv", "dv,o1 -> ..."}, {"dv", "dv,o2 -> ..."}, {"dv,o1 -> ...", "dv,o2 -> ..."}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*found)[i].chain1, expected[i].first);
    EXPECT_EQ((*found)[i].chain2, expected[i].second);
    EXPECT_EQ((*found)[i].overlap_polygons.size(), 2u);
    EXPECT_TRUE((*found)[i].through_chains.empty());
  }
  // All three ports of dv are listed, including o3, which no net connects.
  EXPECT_EQ((*found)[0].chain1_ports.size(), 3u);
}

TEST(DetectShorts, CoordinatesAtThe32BitLimits) {
  Check check{load("limits.gds")};
  for (const char* name : {"hia", "hib", "loa", "lob"}) check.netlist.instances.insert_or_assign(name, "shape");
  Result<std::vector<ShortError>> found = check.run({kL1});
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].chain1, "hia");
  // With a unit of 0.001 um, coordinates here are near 2.1e6 um and their products near 4.6e12,
  // where doubles are about 0.001 apart. The 1e-6 tolerance therefore relies on ring_area working
  // from the first point.
  EXPECT_NEAR(total_area((*found)[0]), 1.647 * 1.647, 1e-6);
  EXPECT_EQ((*found)[1].chain1, "loa");
  // The side is 0.001 um longer than at the upper end, as the signed 32-bit range runs from
  // -2147483648 to 2147483647.
  EXPECT_NEAR(total_area((*found)[1]), 1.648 * 1.648, 1e-6);
}

TEST(CellPolygonCache, SelfReferencesEndAndNestedCellsArePlaced) {
  const gds::GdsData layout = load("hierarchy.gds");
  PolygonBudget budget;
  CellPolygonCache cache(layout, {kL1}, budget);
  // loopa places itself: only its own square.
  Result<const LayerPolygons*> loopa = cache.extract_cell("loopa");
  ASSERT_TRUE(loopa.ok());
  EXPECT_EQ((*loopa)->layers[0].size(), 1u);
  // loopb places loopc, which places loopb again (empty there).
  Result<const LayerPolygons*> loopb = cache.extract_cell("loopb");
  ASSERT_TRUE(loopb.ok());
  ASSERT_EQ((*loopb)->layers[0].size(), 2u);
  EXPECT_EQ((*loopb)->layers[0].polygon(1)[0], (GeoPoint{0.0, 50.0}));
  // An unknown cell name is not an error: it gives an empty set of polygons.
  EXPECT_TRUE(cache.extract_cell("no_such_cell").ok());
  EXPECT_TRUE((*cache.extract_cell("no_such_cell"))->empty());

  // The flattened walk ends too: loopa met again inside itself is skipped,
  // so la~me places nothing; lb~c is loopc (not opened up), cached above
  // while loopb was being extracted: its own square only.
  ChainAssignment chains;
  chains.chain_of["la~me"] = chains.add("x", {});
  chains.chain_of["lb~c"] = chains.add("y", {});
  ChainPlacements placements;
  ASSERT_TRUE(collect_chain_polygons(layout, chains, {"loopa", "loopb"}, {}, cache, budget, placements).ok());
  ASSERT_EQ(placements.polygon_count, 1u);
  ASSERT_EQ(placements.cells.size(), 1u);
  // Chains are numbered from 0 in the order they are added, so 1 is "y".
  EXPECT_EQ(placements.cells[0].chain, 1u);
  EXPECT_EQ(placed_ring(placements.cells[0], 0, 0, layout.dbu)[0], (GeoPoint{200.0, 0.05}));
}

TEST(CollectChainPolygons, FlattenedCellsAreWalkedWithComposedPlacementsAndMappedNames) {
  const gds::GdsData layout = load("hierarchy.gds");
  PolygonBudget budget;
  CellPolygonCache cache(layout, {kL1}, budget);
  ChainAssignment chains;
  chains.chain_of["x"] = chains.add("x", {});
  chains.chain_of["r1~q~s3"] = chains.add("deep", {});
  ChainPlacements placements;
  // Walked instance names join the path with "~". The mapping turns r1~s1 into x before the chain
  // is looked up; r1~q~s3 is not mapped and is found under its full path, two flattened cells
  // deep.
  const InstanceNameMap mapping{{"r1~s1", "x"}};
  ASSERT_TRUE(collect_chain_polygons(layout, chains, {"ring", "subring"}, mapping, cache, budget, placements).ok());
  ASSERT_EQ(placements.polygon_count, 2u);
  ASSERT_EQ(placements.cells.size(), 2u);
  // s1's band (0..10 um by +-0.25 um), turned 90 degrees about (1, 2) um.
  EXPECT_EQ(placements.cells[0].chain, 0u);
  // The turn and shift take (x, y) to (1 - y, 2 + x): the band's corner (0, -0.25) lands on (1.25,
  // 2) and (10, -0.25) on (1.25, 12).
  EXPECT_EQ(placed_ring(placements.cells[0], 0, 0, layout.dbu),
            (Ring{{1.25, 2.0}, {1.25, 12.0}, {0.75, 12.0}, {0.75, 2.0}, {1.25, 2.0}}));
  EXPECT_EQ(placements.cells[1].chain, 1u);
  EXPECT_DOUBLE_EQ(placed_ring(placements.cells[1], 0, 0, layout.dbu)[0].y, 22.0);
  // No top-cell chain: the top has no boundaries of its own.
  EXPECT_EQ(chains.size(), 2u);
}

TEST(DetectShorts, NestedPlacementsBeyondThePointBudgetFailClearly) {
  const gds::GdsData layout = load("fanout.gds");
  // The cache draws on this budget as it extracts. The 512 squares of f3 have 2048 corners, within
  // 10000, but the 4096 of f4 have 16384, so extraction must stop with an error.
  PolygonBudget budget(10000);
  CellPolygonCache cache(layout, {kL1}, budget);
  Result<const LayerPolygons*> f3 = cache.extract_cell("f3");  // 512 squares
  ASSERT_TRUE(f3.ok());
  EXPECT_EQ((*f3)->layers[0].size(), 512u);
  Result<const LayerPolygons*> f4 = cache.extract_cell("f4");  // 4096 squares: over
  ASSERT_FALSE(f4.ok());
  EXPECT_EQ(f4.error().display(), "GDS file error: the layout places more than 10000 polygon points on the checked layers");

  Check check{load("fanout.gds")};
  check.netlist.instances.insert_or_assign("fan", "shape");
  check.point_limit = 10000;
  Result<std::vector<ShortError>> found = check.run({kL1});
  ASSERT_FALSE(found.ok());
  EXPECT_TRUE(std::holds_alternative<GdsError>(found.error().kind));
  // The same layout passes with a higher limit, which shows that the failure above came from the
  // limit alone.
  check.point_limit = 100000;
  EXPECT_TRUE(check.run({kL1}).ok());
}

}  // namespace
}  // namespace plover::shorts
