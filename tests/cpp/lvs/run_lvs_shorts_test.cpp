// LVS runs with short layers on the crossing routes of
// tests/cpp/shorts/fixtures (written by gdstk).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lvs/run_lvs.hpp"
#include "lvs_test_support.hpp"

namespace plover::lvs {
namespace {

std::string crossing_gds() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "shorts" / "fixtures" / "crossing.gds")
      .string();
}

netlist::RecursiveSchematic schematic_of(const std::string& text) {
  // One file per test: ctest runs the tests of this file in parallel.
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / (test + ".pic.yml");
  std::ofstream(path) << text;
  Result<netlist::RecursiveSchematic> loaded = netlist::load_schematics({{std::string("top"), path.string()}});
  if (!loaded) ADD_FAILURE() << loaded.error().display();
  return loaded ? std::move(loaded).value() : netlist::RecursiveSchematic{};
}

const char* kTwoRoutes = R"(instances:
  s1: {component: src}
  d1: {component: dst}
  s2: {component: src}
  d2: {component: dst}
nets:
  - {p1: "s1,o1", p2: "d1,o1"}
  - {p1: "s2,o1", p2: "d2,o1"}
)";

TEST(RunLvsShorts, CrossingRoutesAreAShortAndTheConnectionsItMakes) {
  LvsConfig config;
  Result<LvsOutput> plain = run_lvs(schematic_of(kTwoRoutes), crossing_gds(), config);
  ASSERT_TRUE(plain.ok()) << plain.error().display();
  EXPECT_TRUE(plain->result.ok);  // port matching alone sees two clean routes

  config.short_layers = {{1, 0}};
  Result<LvsOutput> checked = run_lvs(schematic_of(kTwoRoutes), crossing_gds(), config);
  ASSERT_TRUE(checked.ok()) << checked.error().display();
  const LvsResult& result = checked->result;
  ASSERT_EQ(result.short_errors.size(), 1u);
  EXPECT_EQ(result.short_errors[0].chain1, "s1,o1 -> d1,o1");
  EXPECT_EQ(result.short_errors[0].chain2, "s2,o1 -> d2,o1");
  EXPECT_FALSE(result.net_errors.empty());
  for (const NetError& error : result.net_errors) EXPECT_EQ(error.kind, NetErrorKind::MissingInSchematic);
  EXPECT_FALSE(result.ok);

  // With the "auto" setting the geometry-derived groups come in as well
  // (none here: no cell has two ports on one shape); same outcome.
  config.equivalent_ports = AutoEquivalentPorts{};
  Result<LvsOutput> automatic = run_lvs(schematic_of(kTwoRoutes), crossing_gds(), config);
  ASSERT_TRUE(automatic.ok());
  EXPECT_EQ(automatic->result, result);

  // A run that renders no markers still gives the short check its ports.
  config.port_geometry = false;
  Result<LvsOutput> unmarked = run_lvs(schematic_of(kTwoRoutes), crossing_gds(), config);
  ASSERT_TRUE(unmarked.ok());
  EXPECT_EQ(unmarked->result, result);
  EXPECT_FALSE(unmarked->extraction.port_geometry.empty());
}

TEST(RunLvsShorts, AShortThatRealisesASchematicNetIsNoError) {
  // The schematic also joins d1 to d2: the layout makes that connection only
  // through the overlap, which is therefore intended.
  const std::string schematic = std::string(kTwoRoutes) + "  - {p1: \"d1,o1\", p2: \"d2,o1\"}\n";
  LvsConfig config;
  Result<LvsOutput> plain = run_lvs(schematic_of(schematic), crossing_gds(), config);
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->result.ok);  // d1-d2 missing in the layout

  config.short_layers = {{1, 0}};
  Result<LvsOutput> checked = run_lvs(schematic_of(schematic), crossing_gds(), config);
  ASSERT_TRUE(checked.ok());
  EXPECT_TRUE(checked->result.short_errors.empty());
  EXPECT_TRUE(checked->result.net_errors.empty());
  EXPECT_TRUE(checked->result.ok);
}

}  // namespace
}  // namespace plover::lvs
