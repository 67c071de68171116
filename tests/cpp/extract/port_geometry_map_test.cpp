/*
 * Checks that a map from instance and port names to geometry iterates in insertion order while
 * still finding entries by key. One test fills it with thousands of entries, overwrites one and
 * looks up a sample; the other renames instances through a callback and compares the resulting
 * order using a helper that flattens the keys to text.
 */
#include "extract/port_geometry_map.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plover::extract {
namespace {

std::vector<std::string> keys_in_order(const PortGeometryMap& map) {
  std::vector<std::string> out;
  for (const auto& [key, geometry] : map) out.push_back(std::string(key.instance()) + "," + std::string(key.port()));
  return out;
}

TEST(PortGeometryMap, LaterGeometryOverwritesInPlaceAndLookupsSurviveGrowth) {
  // A deque leaves its strings where they are as it grows, so a view taken of an earlier name
  // stays valid.
  std::deque<std::string> names;
  PortGeometryMap map;
  for (int i = 0; i < 5000; ++i)
    map.insert_or_assign({names.emplace_back("i" + std::to_string(i)), i % 2 ? "o1" : "o2"}, {std::nullopt, 1.0 * i, 0});
  // 7 is odd, so the loop already stored i7 under o1: this replaces a value and the size stays
  // 5000.
  map.insert_or_assign({"i7", "o1"}, {0.5, -1, -2});
  ASSERT_EQ(map.size(), 5000u);
  EXPECT_EQ(map.at({"i7", "o1"}), (PortGeometry{0.5, -1, -2}));
  EXPECT_EQ(std::next(map.begin(), 7)->first, (PortKey{"i7", "o1"}));  // kept its place
  for (int i = 0; i < 5000; i += 499) {
    const std::string name = "i" + std::to_string(i);
    if (i != 7) {
      EXPECT_EQ(map.at({name, i % 2 ? "o1" : "o2"}).x, 1.0 * i) << name;
    }
    // The opposite port name must miss: 499 is odd and stored under o1, so i499,o2 is absent.
    EXPECT_FALSE(map.contains({name, i % 2 ? "o2" : "o1"})) << name;
  }
  EXPECT_EQ(map.find(netlist::InstancePort{"i8", "o2"})->second.x, 8.0);
  // No width equals no width (it is stored as NaN) and differs from a width of 0.
  EXPECT_FALSE(map.at({"i8", "o2"}).width);
  EXPECT_EQ(map.at({"i8", "o2"}), (PortGeometry{std::nullopt, 8, 0}));
  EXPECT_NE(map.at({"i8", "o2"}), (PortGeometry{0.0, 8, 0}));
  EXPECT_EQ(*map.at({"i7", "o1"}).width, 0.5);
  const PortGeometryMap empty;
  EXPECT_TRUE(empty.find({"a", "b"}) == empty.end());
}

TEST(PortGeometryMap, RenamedInstancesMoveToTheEndAndNeverTakeAnExistingKey) {
  PortGeometryMap map{{{"a", "o1"}, {std::nullopt, 1, 0}},
                      {{"b", "o1"}, {std::nullopt, 2, 0}},
                      {{"c", "o1"}, {std::nullopt, 3, 0}},
                      {{"c", "o2"}, {std::nullopt, 4, 0}}};
  // An empty result keeps the instance's name.
  map.rename_instances([](std::string_view name) -> std::optional<std::string_view> {
    if (name == "a") return "z";
    if (name == "b") return "c";  // taken by the kept c,o1: dropped
    return std::nullopt;
  });
  EXPECT_EQ(keys_in_order(map), (std::vector<std::string>{"c,o1", "c,o2", "z,o1"}));
  EXPECT_EQ(map.at({"c", "o1"}).x, 3.0);
  EXPECT_EQ(map.at({"z", "o1"}).x, 1.0);
  EXPECT_FALSE(map.contains({"a", "o1"}));
}

}  // namespace
}  // namespace plover::extract
