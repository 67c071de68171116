// Pairing layout instances with schematic instances by position and by
// array element, and renaming the extraction.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "lvs/compare.hpp"
#include "lvs/instance_mapping.hpp"
#include "lvs_test_support.hpp"
#include "netlist/tw_netlist.hpp"
#include "schematic/netlist_reading.hpp"

namespace plover::lvs {
namespace {

using testing::netlist_of;

// The name is split at its last '<', so "a<b<+3.+4>" gives the base "a<b". The index comes back as
// written, signs included, and an empty base is accepted. Both numbers must be present and the
// name must end at '>', so a trailing space is enough to refuse it.
TEST(ParseArrayBase, OnlyTwoUnsignedIndicesAfterTheLastBracket) {
  using Parsed = std::optional<std::pair<std::string_view, std::string_view>>;
  // The expected views point into string literals, which live for the whole program, so holding
  // views here is sound. 18446744073709551615 is the largest unsigned 64-bit value, and the next
  // case is that value plus one.
  const std::pair<const char*, Parsed> cases[] = {
      {"mmi<1.2>", Parsed{{"mmi", "1.2"}}},
      {"<0.0>", Parsed{{"", "0.0"}}},
      {"a<b<+3.+4>", Parsed{{"a<b", "+3.+4"}}},
      {"x<18446744073709551615.0>", Parsed{{"x", "18446744073709551615.0"}}},
      {"x<18446744073709551616.0>", std::nullopt},  // beyond 64 bits
      {"mmi<1>", std::nullopt},
      {"mmi<a.b>", std::nullopt},
      {"mmi<1.>", std::nullopt},
      {"mmi<.1>", std::nullopt},
      {"mmi<+.1>", std::nullopt},
      {"mmi<-1.1>", std::nullopt},
      {"mmi<1.2.3>", std::nullopt},
      {"mmi<1.2> ", std::nullopt},
      {"mmi1.2>", std::nullopt},
      {"a<1.2><x>", std::nullopt},  // only the last '<' is tried
      {"", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(parse_array_base(name), expected) << name;
}

using NamedPositions = std::vector<std::pair<std::string, std::pair<double, double>>>;

// The origins in the layout's instance order, NaN (none) for an instance
// the list does not name.
extract::InstancePositions positions(const netlist::ExtractedNetlist& layout, const NamedPositions& named) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  // One entry per layout instance, addressed by its place in layout.instances. An instance that is
  // not set below keeps NaN in both coordinates.
  extract::InstancePositions out(layout.instances.size(), {none, none});
  for (const auto& [name, xy] : named) {
    const auto found = layout.instances.find(name);
    // A name the layout lacks is skipped silently, so a misspelt name in a test shows up as an
    // instance without an origin, not as a failure here.
    if (found != layout.instances.end())
      out[static_cast<std::size_t>(found - layout.instances.begin())] = {xy.first, xy.second};
  }
  return out;
}

TEST(BuildInstanceMapping, PositionPhaseDistanceLimitAndTies) {
  const auto schematic = netlist_of("instances: {s1: wg, keep: wg}");
  const SchematicPlacements placements{{"s1", {10.0, 0.0}}};
  struct Case {
    const char* layout;
    NamedPositions positions;
    InstanceMapping expected;
  };
  const Case cases[] = {
      {"instances: {straight_3: wg, keep: wg}", {{"straight_3", {10.5, 0}}}, {{"straight_3", "s1"}}},
      {"instances: {straight_3: wg, keep: wg}", {{"straight_3", {11.5, 0}}}, {}},
      {"instances: {straight_3: wg}", {{"straight_3", {11.0, 0}}}, {{"straight_3", "s1"}}},  // 1.0 is in
      {"instances: {straight_3: bend}", {{"straight_3", {10, 0}}}, {}},  // other component
      // Equal distance: the earlier layout entry wins, whatever the hash order.
      {"instances: {b: wg, a: wg}", {{"a", {10, 0.5}}, {"b", {10, -0.5}}}, {{"b", "s1"}}},
      {"instances: {a: wg, b: wg}", {{"a", {10, 0.5}}, {"b", {10, -0.5}}}, {{"a", "s1"}}},
      // Strictly closer wins over earlier.
      {"instances: {a: wg, b: wg}", {{"a", {10, 0.5}}, {"b", {10, -0.25}}}, {{"b", "s1"}}},
  };
  for (const Case& c : cases) {
    const netlist::ExtractedNetlist layout = netlist_of(c.layout);
    EXPECT_EQ(build_instance_mapping(schematic, layout.instances, placements, positions(layout, c.positions)), c.expected)
        << c.layout;
  }
}

TEST(BuildInstanceMapping, EarlierSchematicEntriesTakeFirst) {
  // s1 takes its nearest, a; s2 then gets b although a was nearer to it.
  // The schematic's order counts, also when unplaced instances make the
  // placements the fewer.
  const SchematicPlacements placements{{"s1", {0, 0}}, {"s2", {0.3, 0}}};
  const auto layout = netlist_of("instances: {a: wg, b: wg}");
  for (const char* text : {"instances: {s1: wg, s2: wg}", "instances: {u1: wg, s1: wg, u2: wg, s2: wg, u3: wg}"}) {
    EXPECT_EQ(build_instance_mapping(netlist_of(text), layout.instances, placements,
                                     positions(layout, {{"a", {0.2, 0}}, {"b", {0.9, 0}}})),
              (InstanceMapping{{"a", "s1"}, {"b", "s2"}}))
        << text;
  }
}

// "s3", "l7": names without operator+ (which trips a false -Wrestrict in GCC 12).
std::string numbered(char side, std::size_t k) {
  std::string name(1, side);
  name += std::to_string(k);
  return name;
}

// The rule as a plain scan of every layout entry, to hold the indexed
// search against.
InstanceMapping scan_position_phase(const std::vector<std::pair<double, double>>& schematic,
                                    const std::vector<std::pair<double, double>>& layout) {
  InstanceMapping mapping;
  // Each layout point can be used once. Entries are set only when a pair is really made.
  std::vector<bool> taken(layout.size(), false);
  for (std::size_t s = 0; s < schematic.size(); ++s) {
    std::optional<std::size_t> best;
    double best_distance = 0.0;
    for (std::size_t l = 0; l < layout.size(); ++l) {
      if (taken[l]) continue;
      const double dx = schematic[s].first - layout[l].first;
      const double dy = schematic[s].second - layout[l].second;
      const double d = std::sqrt(dx * dx + dy * dy);
      // The strict comparison keeps the earliest layout entry among equal distances. Using <= here
      // would make the last one win and break the tie rule.
      if (!best || d < best_distance) {
        best = l;
        best_distance = d;
      }
    }
    // The limit is applied after the nearest free point is known. If that point is too far, the
    // schematic point stays unpaired and the layout point stays free for later ones.
    if (best && best_distance <= 1.0) {
      taken[*best] = true;
      mapping[numbered('l', *best)] = numbered('s', s);
    }
  }
  return mapping;
}

TEST(BuildInstanceMapping, PositionPhaseEqualsAFullScan) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    // Crowded points on a coarse lattice, so exact ties, duplicates and
    // distances of exactly 1.0 are common; a few far-out ones too.
    std::uniform_int_distribution<int> lattice(-6, 6);
    const auto point = [&] {
      if (random() % 17 == 0) return std::pair{1e17 + lattice(random), -3e16};
      return std::pair{lattice(random) * 0.5, lattice(random) * 0.25};
    };
    std::vector<std::pair<double, double>> schematic_points(20 + random() % 40);
    std::vector<std::pair<double, double>> layout_points(20 + random() % 40);
    for (auto& p : schematic_points) p = point();
    for (auto& p : layout_points) p = point();

    netlist::ExtractedNetlist schematic;
    netlist::ExtractedNetlist layout;
    SchematicPlacements placements;
    NamedPositions layout_positions;
    for (std::size_t k = 0; k < schematic_points.size(); ++k) {
      const std::string name = numbered('s', k);
      // Every other round, unplaced instances make the placements the fewer.
      if (round % 2 == 1) schematic.instances.insert({numbered('u', k), "wg"});
      schematic.instances.insert({name, "wg"});
      placements[name] = {schematic_points[k].first, schematic_points[k].second};
    }
    for (std::size_t k = 0; k < layout_points.size(); ++k) {
      const std::string name = numbered('l', k);
      layout.instances.insert({name, "wg"});
      layout_positions.push_back({name, layout_points[k]});
    }
    EXPECT_EQ(build_instance_mapping(schematic, layout.instances, placements, positions(layout, layout_positions)),
              scan_position_phase(schematic_points, layout_points))
        << "round " << round;
  }
}

// Without a placed unmatched schematic instance nothing pairs by position,
// but an unpaired array group still pairs: its elements are placed by the
// base name alone (an unnamed layout array against a schematic array).
TEST(BuildInstanceMapping, ArraysPairWithoutAnyPlacedUnmatchedInstance) {
  const auto schematic = netlist_of("instances: {same: wg, 'arr<0.0>': wg, s: wg}");
  const auto layout = netlist_of("instances: {same: wg, 'wg_0_0<0.0>': wg, x: wg}");
  const SchematicPlacements placements{{"same", {0, 0}}};  // only a matched instance is placed
  EXPECT_EQ(build_instance_mapping(schematic, layout.instances, placements, positions(layout, {{"x", {0, 0}}})),
            (InstanceMapping{{"wg_0_0<0.0>", "arr<0.0>"}}));
  // Everything named alike: nothing to do.
  EXPECT_TRUE(build_instance_mapping(schematic, schematic.instances, placements, {}).empty());
}

TEST(BuildInstanceMapping, ArraysPairByComponentAndIndexSet) {
  const auto schematic = netlist_of(R"(
instances: {placed: wg, 'arr<0.0>': mmi, 'arr<0.1>': mmi, 'arr<1.0>': mmi, 'arr<1.1>': mmi}
)");
  const SchematicPlacements placements{{"placed", {100, 100}}, {"arr", {50, 0}}};
  // b9 lacks an index, c3 is another component: neither is a candidate. Of
  // a7 and z1, z1's element 0.0 lies nearer the schematic array.
  const auto layout = netlist_of(R"(
instances:
  'b9<0.0>': mmi
  'b9<0.1>': mmi
  'b9<1.0>': mmi
  'c3<0.0>': bend
  'c3<0.1>': bend
  'c3<1.0>': bend
  'c3<1.1>': bend
  'a7<1.1>': mmi
  'a7<0.0>': mmi
  'a7<0.1>': mmi
  'a7<1.0>': mmi
  'z1<0.0>': mmi
  'z1<1.1>': mmi
  'z1<0.1>': mmi
  'z1<1.0>': mmi
)");
  const auto layout_positions = positions(layout, {{"a7<0.0>", {0, 0}}, {"z1<0.0>", {49, 0}}});
  EXPECT_EQ(build_instance_mapping(schematic, layout.instances, placements, layout_positions),
            (InstanceMapping{{"z1<0.0>", "arr<0.0>"},
                             {"z1<0.1>", "arr<0.1>"},
                             {"z1<1.0>", "arr<1.0>"},
                             {"z1<1.1>", "arr<1.1>"}}));
  // Without positions every distance is 0: the first layout group met wins.
  EXPECT_EQ(build_instance_mapping(schematic, layout.instances, placements, {}).at("a7<0.1>"), "arr<0.1>");
}

TEST(BuildInstanceMapping, ArrayPhaseEqualsAFullScan) {
  // Many interchangeable layout groups (one component, one index set), some
  // without a position for their element 0.0, and schematic groups with and
  // without a placement: each schematic group in turn takes the nearest
  // untaken layout group, the earliest of equals, a missing position
  // counting as distance 0.
  std::mt19937 random(11);
  for (int round = 0; round < 30; ++round) {
    std::uniform_int_distribution<int> lattice(-8, 8);
    const std::size_t layout_count = 5 + random() % 60;
    const std::size_t schematic_count = 5 + random() % 60;
    std::vector<std::optional<std::pair<double, double>>> layout_points(layout_count);
    std::vector<std::optional<std::pair<double, double>>> schematic_points(schematic_count);
    for (auto& p : layout_points)
      if (random() % 6 != 0) p = std::pair{lattice(random) * 1.0, lattice(random) * 1.0};
    for (auto& p : schematic_points)
      if (random() % 6 != 0) p = std::pair{lattice(random) * 1.0, lattice(random) * 0.5};

    netlist::ExtractedNetlist schematic;
    netlist::ExtractedNetlist layout;
    SchematicPlacements placements{{"anchor", {0, 0}}};  // lets pairing happen at all
    schematic.instances.insert({"anchor", "x"});
    NamedPositions layout_positions;
    const auto element = [](char side, std::size_t k, const char* index) {
      std::string name = numbered(side, k);
      name += '<';
      name += index;
      name += '>';
      return name;
    };
    for (std::size_t k = 0; k < layout_count; ++k) {
      layout.instances.insert({element('L', k, "0.1"), "mmi"});
      layout.instances.insert({element('L', k, "0.0"), "mmi"});
      if (layout_points[k])
        layout_positions.push_back({element('L', k, "0.0"), *layout_points[k]});
    }
    for (std::size_t k = 0; k < schematic_count; ++k) {
      schematic.instances.insert({element('S', k, "0.0"), "mmi"});
      schematic.instances.insert({element('S', k, "0.1"), "mmi"});
      if (schematic_points[k]) placements[numbered('S', k)] = {schematic_points[k]->first, schematic_points[k]->second};
    }

    InstanceMapping expected;
    std::vector<bool> taken(layout_count, false);
    for (std::size_t s = 0; s < schematic_count; ++s) {
      std::optional<std::size_t> best;
      double best_distance = 0.0;
      for (std::size_t l = 0; l < layout_count; ++l) {
        if (taken[l]) continue;
        double d = 0.0;
        if (schematic_points[s] && layout_points[l]) {
          const double dx = schematic_points[s]->first - layout_points[l]->first;
          const double dy = schematic_points[s]->second - layout_points[l]->second;
          d = std::sqrt(dx * dx + dy * dy);
        }
        if (!best || d < best_distance) {
          best = l;
          best_distance = d;
        }
      }
      if (!best) break;
      taken[*best] = true;
      for (const char* index : {"0.0", "0.1"}) expected[element('L', *best, index)] = element('S', s, index);
    }
    EXPECT_EQ(build_instance_mapping(schematic, layout.instances, placements, positions(layout, layout_positions)), expected) << "round " << round;
  }
}

TEST(BuildInstanceMapping, PositionPairingComesBeforeArrays) {
  // arr<0.0> is paired by position with x, so the array group left is
  // {0.1}, which the layout group {0.0, 0.1} does not equal.
  const auto schematic = netlist_of("instances: {'arr<0.0>': mmi, 'arr<0.1>': mmi}");
  const auto layout = netlist_of("instances: {x: mmi, 'a<0.0>': mmi, 'a<0.1>': mmi}");
  const SchematicPlacements placements{{"arr<0.0>", {0, 0}}};
  EXPECT_EQ(build_instance_mapping(schematic, layout.instances, placements, positions(layout, {{"x", {0, 0}}})),
            (InstanceMapping{{"x", "arr<0.0>"}}));
}

TEST(RemapExtraction, RenamesEveryPlaceAndKeepsOrder) {
  extract::ExtractionResult extraction = testing::extraction_of(R"(
instances: {a: wg, old: mmi, c: wg}
nets: [{p1: "a,o2", p2: "old,o1"}, {p1: "old,o2", p2: "c,o1"}]
ports: {in: "a,o1", out: "old,o3"}
)",
                                                                {"old,o4", "c,o2"});
  const extract::NetEnds ends = extraction.ends;
  extraction.port_geometry = {{1, "o1", {0.5, 1.0, 2.0}}, {0, "o1", {std::nullopt, 3.0, 4.0}}};
  extraction.instance_positions = {{3, 4}, {1, 2}, {5, 6}};

  remap_extraction(extraction, {{"old", "new"}});
  const auto& instances = extraction.netlist.instances;
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>(instances.begin(), instances.end())),
            (std::vector<std::pair<std::string, std::string>>{{"a", "wg"}, {"new", "mmi"}, {"c", "wg"}}));
  for (const auto& [name, component] : instances) EXPECT_EQ(instances.find(name)->second, component);
  // The nets and open ports, by number, spell the new name.
  EXPECT_EQ(extract::spelled_nets(extraction),
            (std::vector<netlist::Net>{{{"a", "o2"}, {"new", "o1"}}, {{"new", "o2"}, {"c", "o1"}}}));
  EXPECT_EQ(extraction.netlist.ports.at("out"), (netlist::InstancePort{"new", "o3"}));
  EXPECT_EQ(extraction.netlist.ports.at("in"), (netlist::InstancePort{"a", "o1"}));
  EXPECT_EQ(extract::spelled_open_ports(extraction), (std::vector<netlist::InstancePort>{{"new", "o4"}, {"c", "o2"}}));
  EXPECT_EQ(extraction.open_port_places, (std::vector<std::uint32_t>{1, 2}));
  const extract::PortLocator ports(instances, extraction.port_geometry);
  EXPECT_EQ(extraction.port_geometry.size(), 2u);
  EXPECT_EQ(ports.find({"new", "o1"}), (extract::PortGeometry{0.5, 1.0, 2.0}));
  EXPECT_FALSE(ports.find({"old", "o1"}));
  // By place: "new" keeps the origin of "old", and the ends their places.
  EXPECT_EQ(extraction.instance_positions, (extract::InstancePositions{{3, 4}, {1, 2}, {5, 6}}));
  EXPECT_EQ(extraction.ends.instances, ends.instances);
  EXPECT_EQ(extraction.ends.ports, ends.ports);
}

TEST(RemapExtraction, NamesBecomingOneKeepThePortsOfTheInstanceThatKeptItsName) {
  {
    extract::ExtractionResult extraction = testing::extraction_of(R"(
  instances: {a: wg, b: wg, c: mmi}
  nets: [{p1: "a,o2", p2: "b,o1"}, {p1: "b,o2", p2: "c,o1"}]
  )",
                                                                  {"a,o3", "b,o3", "c,o2"});
    extraction.port_geometry = {{0, "o1", {std::nullopt, 1, 0}},
                                {0, "o2", {std::nullopt, 2, 0}},
                                {1, "o1", {std::nullopt, 5, 0}},
                                {2, "o1", {std::nullopt, 9, 0}}};

    remap_extraction(extraction, {{"a", "c"}});
    const auto& instances = extraction.netlist.instances;
    // "c" takes the first place and the last component.
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>(instances.begin(), instances.end())),
              (std::vector<std::pair<std::string, std::string>>{{"c", "mmi"}, {"b", "wg"}}));
    // The ends move where their names landed.
    EXPECT_EQ(extraction.ends.instances, (std::vector<std::uint32_t>{0, 1, 1, 0}));
    EXPECT_EQ(extract::spelled_nets(extraction)[1].p2, (netlist::InstancePort{"c", "o1"}));
    // So do the open ports.
    EXPECT_EQ(extract::spelled_open_ports(extraction),
              (std::vector<netlist::InstancePort>{{"c", "o3"}, {"b", "o3"}, {"c", "o2"}}));
    EXPECT_EQ(extraction.open_port_places, (std::vector<std::uint32_t>{0, 1, 0}));
    const extract::PortLocator ports(instances, extraction.port_geometry);
    EXPECT_EQ(ports.find({"c", "o1"}), (extract::PortGeometry{std::nullopt, 9, 0}));  // kept
    EXPECT_EQ(ports.find({"c", "o2"}), (extract::PortGeometry{std::nullopt, 2, 0}));  // only the renamed one has it
    EXPECT_EQ(ports.find({"b", "o1"}), (extract::PortGeometry{std::nullopt, 5, 0}));
    EXPECT_EQ(extraction.port_geometry.size(), 3u);
  }
}

}  // namespace
}  // namespace plover::lvs

namespace plover::lvs {
namespace {

// Layout instances stacked at one spot: the one whose cell's settings are
// the schematic instance's wins, then one turned and mirrored alike, then
// the earliest.
TEST(BuildInstanceMapping, StackedInstancesPairBySettingsThenTurnThenOrder) {
  const auto schematic = netlist_of("instances: {small: compass, large: compass, turned: pad, plain: pad}");
  const auto layout = netlist_of("instances: {c20: compass, c10: compass, p1: pad, p2: pad}");
  const auto number = [](std::uint64_t n) { return GenericValue{n}; };
  SchematicSettings settings;
  settings["small"].insert_or_assign("size", GenericValue{GenericValue::List{number(10), number(10)}});
  settings["large"].insert_or_assign("size", GenericValue{GenericValue::List{GenericValue{20.0}, number(20)}});
  const gds::CellSettings cell10{{"size", GenericValue{GenericValue::List{number(10), number(10)}}}};
  const gds::CellSettings cell20{{"size", GenericValue{GenericValue::List{number(20), number(20)}}}};
  const std::vector<const gds::CellSettings*> cell_settings{&cell20, &cell10, nullptr};
  const extract::InstancePoses poses{{0, false, 0}, {0, false, 1}, {0, false, 2}, {90, true, 2}};
  const SchematicPlacements placements{
      {"small", {0, 0}}, {"large", {0, 0}}, {"turned", {5, 5, 90, true}}, {"plain", {5, 5}}};
  const auto at = positions(layout, {{"c20", {0, 0}}, {"c10", {0, 0}}, {"p1", {5, 5}}, {"p2", {5, 5}}});
  const InstanceMapping expected{{"c10", "small"}, {"c20", "large"}, {"p2", "turned"}, {"p1", "plain"}};
  EXPECT_EQ(build_instance_mapping(schematic, layout.instances, placements, at, {&settings, &poses, &cell_settings}),
            expected);
  // Without what breaks the ties, the earliest wins.
  EXPECT_EQ(build_instance_mapping(schematic, layout.instances, placements, at),
            (InstanceMapping{{"c20", "small"}, {"c10", "large"}, {"p1", "turned"}, {"p2", "plain"}}));
  // Numbers compare by value across their kinds; keys and lists must match.
  EXPECT_TRUE(settings_equal(settings["large"], cell20));
  EXPECT_FALSE(settings_equal(settings["small"], cell20));
  EXPECT_FALSE(settings_equal({}, cell20));
}

}  // namespace
}  // namespace plover::lvs
