// Reconciling shorts with the schematic, on hand-made results.

#include <gtest/gtest.h>

#include "lvs/result_rules.hpp"
#include "lvs_test_support.hpp"

namespace plover::lvs {
namespace {

using testing::netlist_of;
using testing::port;
using testing::refs;

ShortError short_between(const std::string& chain1, std::vector<InstancePort> ports1, const std::string& chain2,
                         std::vector<InstancePort> ports2) {
  return {chain1, chain2, {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, std::move(ports1), std::move(ports2), {}};
}

const char* kSchematic = R"(
instances: {a: dev, b: dev, c: dev, m: coupler}
nets:
  - {p1: "a,o1", p2: "b,o1"}
)";

TEST(FilterSchematicShorts, ShortBetweenPortsTheSchematicJoinsIsDropped) {
  LvsResult result;
  result.short_errors = {short_between("a,o1 -> x", {port("a,o1")}, "b,o1 -> y", {port("b,o1")})};
  result.net_errors = {{NetErrorKind::MissingInLayout, refs({"a,o1", "b,o1"})}};
  result.ok = false;
  filter_schematic_shorts(result, netlist_of(kSchematic), {});
  // The overlap realises the schematic net, and is intended.
  EXPECT_TRUE(result.short_errors.empty());
  EXPECT_TRUE(result.net_errors.empty());
  EXPECT_TRUE(result.ok);
}

TEST(FilterSchematicShorts, UnintendedShortStaysAndAddsTheConnectionsItMakes) {
  LvsResult result;
  // Three chains linked by two shorts form one group: a,o2 b,o2 c,o1.
  result.short_errors = {short_between("r1", {port("a,o2")}, "r2", {port("b,o2")}),
                         short_between("r2", {port("b,o2")}, "r3", {port("c,o1"), port("zz,o1")})};
  result.net_errors = {{NetErrorKind::MissingInSchematic, refs({"b,o2", "c,o1"})}};
  result.open_errors = {{{port("c,o1")}}, {{port("c,o2")}}};
  filter_schematic_shorts(result, netlist_of(kSchematic), {});
  EXPECT_EQ(result.short_errors.size(), 2u);
  // (b,o2)-(c,o1) was already reported; zz is no schematic instance.
  EXPECT_EQ(result.net_errors, (std::vector<NetError>{{NetErrorKind::MissingInSchematic, refs({"b,o2", "c,o1"})},
                                                      {NetErrorKind::MissingInSchematic, refs({"a,o2", "b,o2"})},
                                                      {NetErrorKind::MissingInSchematic, refs({"a,o2", "c,o1"})}}));
  // c,o1 lies in the short group: not open; c,o2 still is.
  EXPECT_EQ(result.open_errors, (std::vector<OpenError>{{{port("c,o2")}}}));
  EXPECT_FALSE(result.ok);
}

TEST(FilterSchematicShorts, EquivalentPortsMakeAShortLegitimate) {
  const EquivalentPortGroups groups{{"coupler", {"o1", "o2"}}, {"dev", {"o1", "o3"}}};
  LvsResult result;
  // m's o1 and o2 are one node; a,o3 stands for a,o1, which meets b,o1.
  result.short_errors = {short_between("p", {port("m,o1")}, "q", {port("m,o2")}),
                         short_between("s", {port("a,o3")}, "t", {port("b,o1")})};
  filter_schematic_shorts(result, netlist_of(kSchematic), groups);
  EXPECT_TRUE(result.short_errors.empty());
  EXPECT_TRUE(result.net_errors.empty());
  EXPECT_TRUE(result.ok);
}

TEST(FilterSchematicShorts, PortlessShortsStayAndNoShortsChangeNothing) {
  LvsResult result;
  result.short_errors = {short_between("top-cell polygons", {}, "w9", {})};
  filter_schematic_shorts(result, netlist_of(kSchematic), {});
  EXPECT_EQ(result.short_errors.size(), 1u);
  EXPECT_FALSE(result.ok);

  LvsResult untouched;
  untouched.ok = false;  // not recomputed without shorts
  filter_schematic_shorts(untouched, netlist_of(kSchematic), {});
  EXPECT_FALSE(untouched.ok);
}

}  // namespace
}  // namespace plover::lvs
