// Filling tables in order with the buckets prefetched.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/bucket_watch.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::netlist {
namespace {

// The filler finds the instance table's buckets only through the watch: if
// the table stopped allocating them through its allocator, every fill would
// go on without a prefetch and nobody would notice.
TEST(BucketWatch, NotesTheIndexOfAnInstanceTableOnItsOwnThreadOnly) {
  ComponentMap table;
  {
    BucketWatch outer;
    {
      BucketWatch inner;
      table.reserve(5000);
      ASSERT_NE(inner.data(), nullptr);
      EXPECT_EQ(inner.bytes() % table.bucket_count(), 0u);
      EXPECT_GE(inner.bytes() / table.bucket_count(), 4u);  // an entry per bucket, not a byte
    }
    EXPECT_EQ(outer.data(), nullptr);  // the inner watch took the note
    ComponentMap other;
    other.reserve(10);
    EXPECT_NE(outer.data(), nullptr);
  }
  BucketWatch after;
  table.insert({"a", "b"});  // no new index
  EXPECT_EQ(after.data(), nullptr);
}

TEST(BucketWatch, FillInOrderInsertsInOrderAndStopsWhenAsked) {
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
