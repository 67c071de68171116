// Which setting values are one value for the settings check.

#include <gtest/gtest.h>

#include <string>

#include "lvs/settings_check.hpp"

namespace plover::lvs {
namespace {

// Pins down when two setting values count as equal, using small helpers that each build a
// GenericValue holding a double, an unsigned integer or a string. The table goes from scalars to
// lists and then to mappings, whose entries are compared by the same rules.
GenericValue number(double value) { return GenericValue{value}; }
GenericValue whole(std::uint64_t value) { return GenericValue{value}; }
GenericValue text(const char* value) { return GenericValue{std::string(value)}; }

TEST(SameSetting, Table) {
  EXPECT_TRUE(same_setting(whole(12), number(12.0)));
  // The tolerance is relative: a deviation of 5e-10 passes and 5e-9 fails, so the limit lies
  // between them.
  EXPECT_TRUE(same_setting(number(0.2), number(0.2 * (1 + 5e-10))));
  EXPECT_FALSE(same_setting(number(0.2), number(0.2 * (1 + 5e-9))));
  EXPECT_FALSE(same_setting(number(10), number(12)));
  EXPECT_TRUE(same_setting(GenericValue{std::int64_t{-3}}, number(-3.0)));
  // Text is never read as a number, even when its digits match.
  EXPECT_FALSE(same_setting(text("12"), number(12)));
  EXPECT_TRUE(same_setting(GenericValue{}, GenericValue{}));
  EXPECT_FALSE(same_setting(GenericValue{}, number(0.5)));
  EXPECT_TRUE(same_setting(text("strip"), text("strip")));
  EXPECT_FALSE(same_setting(GenericValue{true}, GenericValue{false}));
  EXPECT_TRUE(same_setting(GenericValue{GenericValue::List{whole(1), number(2.5)}},
                           GenericValue{GenericValue::List{number(1.0), number(2.5)}}));
  // Lists must agree in length; a shared prefix is not enough.
  EXPECT_FALSE(same_setting(GenericValue{GenericValue::List{whole(1)}}, GenericValue{GenericValue::List{}}));
  // Mappings over the keys both have.
  GenericValue::Mapping schematic{{"a", whole(1)}, {"only_here", whole(5)}};
  GenericValue::Mapping layout{{"a", number(1.0)}, {"only_there", whole(6)}};
  EXPECT_TRUE(same_setting(GenericValue{schematic}, GenericValue{layout}));
  // One differing value under a shared key is enough to make the mappings unequal.
  layout["a"] = number(2.0);
  EXPECT_FALSE(same_setting(GenericValue{schematic}, GenericValue{layout}));
}

}  // namespace
}  // namespace plover::lvs
