// Composing instance names straight into the arena.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gds/instance_names.hpp"

namespace plover::gds {
namespace {

// The buffer gets the largest size the name can need, and the returned end pointer tells how much
// was written. Cutting there drops the '?' filler, so any filler left in a result would show a
// wrong end.
std::string unnamed(std::string_view cell, std::int64_t x, std::int64_t y, double rotation, bool mirrored) {
  std::string out(cell.size() + kUnnamedReferenceMaxExtra, '?');
  char* end = write_unnamed_reference(out.data(), cell, x, y, rotation, mirrored);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

std::string index(std::int64_t column, std::int64_t row) {
  std::string out(kArrayIndexMaxSize, '?');
  out.resize(static_cast<std::size_t>(write_array_index(out.data(), column, row) - out.data()));
  return out;
}

// Digits are written by table, so every length and its boundaries matter.
TEST(InstanceNames, IntegersOfEveryLength) {
  // The loop below negates each value, so the list starts at min() + 1: -min() does not fit in 64
  // bits. The minimum itself is checked separately at the end, as a column with row 0.
  std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min() + 1,
                                      std::numeric_limits<std::int32_t>::min(), 4294967295, 4294967296};
  std::int64_t power = 1;
  // Each power is tried with both neighbours, such as 99, 100 and 101, and with either sign. It
  // stops at 10^18 because 10^19 would overflow the signed type.
  for (int digits = 1; digits <= 18; ++digits) {
    power *= 10;
    for (const std::int64_t value : {power - 1, power, power + 1}) {
      values.push_back(value);
      values.push_back(-value);
    }
  }
  for (const std::int64_t value : values) {
    std::string expected_index = "<";
    expected_index.append(std::to_string(value)).append(".").append(std::to_string(-value)).append(">");
    EXPECT_EQ(index(value, -value), expected_index) << value;
    std::string expected_name = "c_";
    expected_name.append(std::to_string(value)).append("_7");
    EXPECT_EQ(unnamed("c", value, 7, 0.0, false), expected_name) << value;
  }
  EXPECT_EQ(index(std::numeric_limits<std::int64_t>::min(), 0), "<-9223372036854775808.0>");
}

TEST(InstanceNames, UnnamedReferences) {
  EXPECT_EQ(unnamed("wg", -1000, 250, 0.0, false), "wg_-1000_250");
  // The parts come in a fixed order: cell, x, y, rotation, mirror mark. A rotation of exactly 0.0
  // leaves out the "_r" part.
  EXPECT_EQ(unnamed("bend", 0, 5000, 90.0, true), "bend_0_5000_r90_m");
  EXPECT_EQ(unnamed("wg", 1, 2, 45.7, false), "wg_1_2_r45");
  EXPECT_EQ(unnamed("wg", 1, 2, -0.5, false), "wg_1_2_r0");  // not 0.0, truncated to 0
  // A rotation too large for 32 bits is held at the largest int32 value.
  EXPECT_EQ(unnamed("wg", 1, 2, 1e300, false), "wg_1_2_r2147483647");
  EXPECT_EQ(unnamed("", 0, 0, 0.0, true), "_0_0_m");
  // The "x" already in the string must survive, as the name is added after it.
  std::string appended = "x";
  append_unnamed_reference(appended, "wg", 3, -4, -90.0, false);
  char index[kArrayIndexMaxSize];
  appended.append(index, write_array_index(index, 1, 2));
  EXPECT_EQ(appended, "xwg_3_-4_r-90<1.2>");
}

TEST(InstanceNames, ArenaKeepsCommittedNames) {
  NameArena arena;
  std::vector<std::string_view> names;
  // Enough to fill several chunks, with one name larger than a chunk.
  for (int i = 0; i < 40000; ++i) {
    const std::string text = "name" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), 'x');
    // Ten bytes more than needed are reserved, and commit() receives the length really written, so
    // a name may be shorter than its reservation.
    char* place = arena.reserve(text.size() + 10);
    text.copy(place, text.size());
    names.push_back(arena.commit(text.size()));
  }
  const std::string big(3 << 20, 'b');
  const std::string_view stored_big = arena.store(big);
  // Committing zero bytes gives an empty view.
  EXPECT_EQ(arena.commit(0), std::string_view{});
  // Names are compared only after the last store, so a chunk that was moved or overwritten along
  // the way would show here.
  for (int i = 0; i < 40000; ++i)
    ASSERT_EQ(names[static_cast<std::size_t>(i)],
              "name" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), 'x'));
  EXPECT_EQ(stored_big, big);
}

}  // namespace
}  // namespace plover::gds
