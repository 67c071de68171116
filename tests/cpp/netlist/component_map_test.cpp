// The instance table that keeps its texts in an arena of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/component_map.hpp"

namespace plover::netlist {
namespace {

std::vector<std::pair<std::string, std::string>> entries_of(const ComponentMap& table) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [name, component] : table) entries.emplace_back(name, component);
  return entries;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// The caller's texts may be temporaries that die, or whose place the next
// text reuses: the table must have copied every one.
TEST(ComponentMap, KeepsItsOwnCopiesOfTemporaryTexts) {
  ComponentMap table;
  for (int k = 0; k < 300; ++k) {
    const std::string name = "instance_with_a_long_name_" + std::to_string(k);
    const std::string component = "component_" + std::to_string(k % 3);
    table.emplace(name, component);
  }
  ASSERT_EQ(table.size(), 300u);
  EXPECT_EQ(table.at("instance_with_a_long_name_7"), "component_1");
  EXPECT_EQ(table.nth(299)->first, "instance_with_a_long_name_299");
  EXPECT_EQ(table.nth(299)->second, "component_2");
  EXPECT_FALSE(table.contains("instance_with_a_long_name_300"));
}

TEST(ComponentMap, RepeatedNamesKeepTheirPlaceAsEachInsertionSays) {
  ComponentMap table;
  EXPECT_TRUE(table.emplace("a", "wg").second);
  EXPECT_TRUE(table.emplace("b", "mmi").second);
  EXPECT_FALSE(table.emplace("a", "pad").second);  // the first entry stays
  EXPECT_EQ(table.at("a"), "wg");
  EXPECT_FALSE(table.insert_or_assign("a", "pad").second);  // same place, new component
  EXPECT_TRUE(table.insert_or_assign("c", "wg").second);
  EXPECT_EQ(entries_of(table), (Entries{{"a", "pad"}, {"b", "mmi"}, {"c", "wg"}}));
  EXPECT_EQ(table.count("b"), 1u);
  EXPECT_THROW(table.at("d"), std::out_of_range);
}

TEST(ComponentMap, CopiesOutliveTheOriginalAndMovesKeepTheTexts) {
  auto original = std::make_unique<ComponentMap>(ComponentMap{{"a", "wg"}, {"b", "pad"}});
  const ComponentMap copy = *original;
  ComponentMap moved = std::move(*original);
  original.reset();
  EXPECT_EQ(entries_of(copy), (Entries{{"a", "wg"}, {"b", "pad"}}));
  EXPECT_EQ(entries_of(moved), entries_of(copy));
  EXPECT_TRUE(copy == moved);
  moved.insert_or_assign("b", "mmi");
  EXPECT_FALSE(copy == moved);

  // A table moved from is empty and takes entries of its own again, while
  // the table it moved to keeps its texts.
  ComponentMap source{{"c", "wg"}};
  ComponentMap target;
  target = std::move(source);
  source.emplace("d", "wg");
  source.emplace("e", "pad");
  EXPECT_EQ(entries_of(source), (Entries{{"d", "wg"}, {"e", "pad"}}));
  target = ComponentMap{};
  EXPECT_EQ(entries_of(source), (Entries{{"d", "wg"}, {"e", "pad"}}));
}

TEST(ComponentMap, KeptNamesAreEnteredWithoutAnotherCopy) {
  ComponentMap table;
  const std::string_view joined = table.keep_joined("bank", '~', "wg");
  const std::string_view plain = table.keep("pad");
  table.insert_or_assign_kept(joined, "straight");
  table.insert_or_assign_kept(plain, "pad");
  EXPECT_EQ(entries_of(table), (Entries{{"bank~wg", "straight"}, {"pad", "pad"}}));
  EXPECT_EQ(table.nth(0)->first.data(), joined.data());
}

TEST(ComponentMap, RenamingKeepsPlacesUnlessNamesCoincide) {
  ComponentMap table{{"a", "wg"}, {"b", "mmi"}, {"c", "pad"}, {"d", "wg"}};
  const std::vector<std::string> renamed = {"x", "", "", "y"};  // "" keeps the entry's own name
  const std::vector<std::uint32_t> places = table.rename([&](std::size_t place) {
    return renamed[place].empty() ? table.nth(place)->first : std::string_view(renamed[place]);
  });
  EXPECT_EQ(places, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(entries_of(table), (Entries{{"x", "wg"}, {"b", "mmi"}, {"c", "pad"}, {"y", "wg"}}));

  // Two names become one: the first place stays, the last component wins,
  // and the entries after it move up.
  const std::vector<std::uint32_t> collapsed = table.rename([&](std::size_t place) -> std::string_view {
    return place == 2 ? "b" : table.nth(place)->first;
  });
  EXPECT_EQ(collapsed, (std::vector<std::uint32_t>{0, 1, 1, 2}));
  EXPECT_EQ(entries_of(table), (Entries{{"x", "wg"}, {"b", "pad"}, {"y", "wg"}}));
  EXPECT_EQ(table.at("y"), "wg");
}

TEST(ComponentMap, FillInOrderInsertsInOrderAndStopsWhenAsked) {
  std::vector<std::string> names;
  for (int k = 0; k < 3000; ++k) names.push_back("i" + std::to_string(k * 7919 % 3000));
  names.push_back("i5");  // a repeat keeps the first entry
  ComponentMap table;
  fill_in_order(table, names.size(), [&](std::size_t i) { return std::string_view(names[i]); },
                [&](std::size_t i) {
                  table.emplace(names[i], std::to_string(i));
                  return true;
                });
  ASSERT_EQ(table.size(), 3000u);
  for (std::size_t i = 0; i < 3000; ++i) EXPECT_EQ(table.nth(i)->first, names[i]);
  EXPECT_EQ(table.at("i5"), std::to_string(std::find(names.begin(), names.end(), "i5") - names.begin()));

  ComponentMap stopped;
  fill_in_order(stopped, names.size(), [&](std::size_t i) { return std::string_view(names[i]); },
                [&](std::size_t i) {
                  if (i == 40) return false;
                  stopped.emplace(names[i], "c");
                  return true;
                });
  EXPECT_EQ(stopped.size(), 40u);
}

}  // namespace
}  // namespace plover::netlist
