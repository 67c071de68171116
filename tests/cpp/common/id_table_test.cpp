// The table that numbers values in order of first appearance.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/id_table.hpp"

namespace plover {
namespace {

TEST(IdTable, NumbersKeysInOrderOfFirstAppearanceAcrossGrowth) {
  IdTable<std::string_view> table;
  std::vector<std::string> names;
  for (int k = 0; k < 5000; ++k) names.push_back("n" + std::to_string(k * 7919 % 5000));
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto [id, inserted] = table.intern(names[k]);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(id, k);
  }
  for (std::size_t k = 0; k < names.size(); k += 97) {
    EXPECT_EQ(table.intern(names[k]), (std::pair<std::uint32_t, bool>{static_cast<std::uint32_t>(k), false}));
    EXPECT_EQ(table.find(names[k]), k);
    EXPECT_EQ(table.key(static_cast<std::uint32_t>(k)), names[k]);
  }
  EXPECT_EQ(table.size(), names.size());
  EXPECT_EQ(table.find("n5000"), (IdTable<std::string_view>::kNone));
  EXPECT_EQ(IdTable<std::string_view>{}.find("n1"), (IdTable<std::string_view>::kNone));
}

// Values found by a part of them: a repeated key keeps the first value.
struct First {
  int operator()(const std::pair<int, int>& value) const { return value.first; }
};

TEST(IdTable, FindsValuesByTheirKeyAndCopiesAndMovesKeepTheNumbering) {
  IdTable<std::pair<int, int>, First> table;
  EXPECT_TRUE(table.intern({7, 1}).second);
  EXPECT_TRUE(table.intern({3, 2}).second);
  EXPECT_EQ(table.intern({7, 9}), (std::pair<std::uint32_t, bool>{0, false}));
  EXPECT_EQ(table.value(0).second, 1);
  EXPECT_EQ(table.find(3), 1u);

  const auto copy = table;
  auto moved = std::move(table);
  EXPECT_EQ(copy.values(), moved.values());
  EXPECT_EQ(moved.find(3), 1u);
  moved.intern({5, 0});
  EXPECT_EQ(copy.find(5), (IdTable<std::pair<int, int>, First>::kNone));

  // The table moved from is empty and numbers again from 0.
  EXPECT_TRUE(table.empty());  // NOLINT: a moved-from table is valid and empty
  EXPECT_EQ(table.find(7), (IdTable<std::pair<int, int>, First>::kNone));
  EXPECT_EQ(table.intern({3, 4}), (std::pair<std::uint32_t, bool>{0, true}));
  EXPECT_EQ(moved.find(3), 1u);
}

}  // namespace
}  // namespace plover
