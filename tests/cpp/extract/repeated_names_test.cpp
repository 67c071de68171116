// Repeated instance names, found by hash partitions.

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "extract/repeated_names.hpp"

namespace plover::extract {
namespace {

// The name views point into `texts`, so the strings must stay in place until the search returns.
std::vector<RepeatedName> repeats_of(const std::vector<std::string>& texts) {
  const std::vector<std::string_view> names(texts.begin(), texts.end());
  return find_repeated_names(names);
}

TEST(RepeatedNames, SmallLists) {
  EXPECT_TRUE(repeats_of({}).empty());
  EXPECT_TRUE(repeats_of({"a"}).empty());
  EXPECT_TRUE(repeats_of({"a", "b", "ab", ""}).empty());
  // Each result pairs the index of a repeat with the index of the name's first appearance, ordered
  // by the repeat. "a" at 2 and 3 refers to 0, "b" at 5 to 1, and the empty name at 6 to 4.
  EXPECT_EQ(repeats_of({"a", "b", "a", "a", "", "b", ""}),
            (std::vector<RepeatedName>{{2, 0}, {3, 0}, {5, 1}, {6, 4}}));
}

// Enough names for many partitions: the result matches a plain hash map.
TEST(RepeatedNames, ManyPartitionsMatchAHashMap) {
  std::vector<std::string> texts;
  // Multiples of three reuse earlier numbers: i = 30 gives "inst_4", first seen at i = 4.
  for (int i = 0; i < 200000; ++i) texts.push_back("inst_" + std::to_string(i % 3 == 0 ? i / 7 : i));
  std::vector<RepeatedName> expected;
  std::unordered_map<std::string, std::uint32_t> first;
  for (std::uint32_t i = 0; i < texts.size(); ++i) {
    const auto [it, inserted] = first.try_emplace(texts[i], i);
    if (!inserted) expected.push_back({i, it->second});
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(repeats_of(texts), expected);
}

}  // namespace
}  // namespace plover::extract
