// Port positions by instance place and port name.

#include "extract/port_geometry_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plover::extract {
namespace {

// "name@x" for each port of a place, in the table's order.
std::vector<std::string> ports_at(const PortGeometryTable& table, std::size_t place) {
  std::vector<std::string> texts;
  for (const auto& spot : table.spots_of(place))
    texts.push_back(std::string(table.port_name(spot)) + "@" + std::to_string(static_cast<int>(spot.x)));
  return texts;
}

TEST(PortGeometryTable, GroupsByPlaceAndALaterPortOverwritesInTheEarliersRoom) {
  struct Placed {
    std::uint32_t place;
    std::uint32_t name;
    double x;
  };
  // Ports as a walk meets them: instance 0's again after instance 1's (a
  // repeated name), and one of a place past the table's end.
  const std::vector<Placed> placed = {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {0, 0, 4}, {2, 1, 5}, {9, 0, 6}, {0, 2, 7}};
  const PortGeometryTable table = PortGeometryTable::build(
      3, placed.size(), [&](std::size_t i) { return placed[i].place; },
      [&](std::size_t i) {
        return PortGeometryTable::Spot{placed[i].name, placed[i].name == 1 ? 1u : 0u, placed[i].x, 10 * placed[i].x};
      },
      {"o1", "o2", "e1"}, {std::nullopt, 0.5});

  EXPECT_EQ(table.place_count(), 3u);
  EXPECT_EQ(table.size(), 5u);
  EXPECT_EQ(ports_at(table, 0), (std::vector<std::string>{"o1@4", "o2@2", "e1@7"}));
  EXPECT_EQ(ports_at(table, 1), (std::vector<std::string>{"o1@3"}));
  EXPECT_EQ(ports_at(table, 2), (std::vector<std::string>{"o2@5"}));
  EXPECT_TRUE(table.spots_of(3).empty());

  EXPECT_EQ(table.find(0, "o1"), (PortGeometry{std::nullopt, 4, 40}));
  EXPECT_EQ(table.find(2, "o2"), (PortGeometry{0.5, 5, 50}));
  EXPECT_FALSE(table.find(1, "o2"));     // another instance's port name
  EXPECT_FALSE(table.find(0, "nope"));   // no port of that name anywhere
  EXPECT_FALSE(table.find(9, "o1"));     // past the end
  EXPECT_FALSE(PortGeometryTable().find(0, "o1"));
}

TEST(PortGeometryTable, MovedPlacesTakePortsFromTheInstanceThatKeptItsNameFirst) {
  PortGeometryTable table = {
      {0, "o1", {std::nullopt, 1, 0}}, {0, "o2", {std::nullopt, 2, 0}},  // renamed onto place 0
      {1, "o1", {std::nullopt, 3, 0}}, {1, "o3", {std::nullopt, 4, 0}},  // renamed onto place 0 too
      {2, "o1", {std::nullopt, 5, 0}},                                   // kept its name, lands on place 0
      {3, "o1", {std::nullopt, 6, 0}},                                   // kept, moves to place 1
      {4, "o1", {std::nullopt, 7, 0}},                                   // lands past the end
  };
  table.move_places(std::vector<std::uint32_t>{0, 0, 0, 1, 5}, {true, true, false, false, false}, 2);
  EXPECT_EQ(table.place_count(), 2u);
  EXPECT_EQ(ports_at(table, 0), (std::vector<std::string>{"o1@5", "o2@2", "o3@4"}));
  EXPECT_EQ(ports_at(table, 1), (std::vector<std::string>{"o1@6"}));
  EXPECT_EQ(table.size(), 4u);
}

TEST(PortLocator, FindsPortsByInstanceNameThroughItsPlace) {
  const netlist::ComponentMap instances = {{"a", "wg"}, {"b", "wg"}, {"c", "pad"}};
  const PortGeometryTable table = {{1, "o1", {0.5, 1, 2}}, {0, "o1", {std::nullopt, 3, 4}}, {1, "o2", {0.5, 5, 6}}};
  const PortLocator ports(instances, table);
  EXPECT_EQ(ports.find({"b", "o1"}), (PortGeometry{0.5, 1, 2}));
  EXPECT_EQ(ports.find({"a", "o1"}), (PortGeometry{std::nullopt, 3, 4}));
  EXPECT_FALSE(ports.find({"c", "o1"}));  // an instance without ports
  EXPECT_FALSE(ports.find({"z", "o1"}));  // not an instance
  EXPECT_EQ(ports.spots_of("b").size(), 2u);
  EXPECT_TRUE(ports.spots_of("z").empty());
}

}  // namespace
}  // namespace plover::extract
