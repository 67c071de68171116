// The "did you mean" suggestions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/closest_name.hpp"

namespace plover {
namespace {

TEST(EditDistance, Table) {
  EXPECT_EQ(edit_distance("", ""), 0u);
  EXPECT_EQ(edit_distance("tolernce", "tolerance"), 1u);
  EXPECT_EQ(edit_distance("top_cell", "top-cell"), 1u);
  // Three edits: k becomes s, e becomes i, and a g is appended.
  EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
  EXPECT_EQ(edit_distance("abc", ""), 3u);
}

TEST(ClosestName, SuggestsOnlyCloseNames) {
  const std::vector<std::string> known = {"tolerance", "top-cell", "use-pins", "short-layers"};
  const auto suggest = [&](const std::string& wanted) {
    ClosestName closest(wanted);
    for (const std::string& name : known) closest.consider(name);
    return closest.suggestion();
  };
  EXPECT_EQ(suggest("tolernce"), " (did you mean 'tolerance'?)");
  EXPECT_EQ(suggest("top_cell"), " (did you mean 'top-cell'?)");
  EXPECT_EQ(suggest("frobnicate"), "");
  EXPECT_EQ(suggest("tolerance"), "");  // a known name is no typo of itself
  // At least 288 edits from the longest known name, the 12 characters of short-layers, so a very
  // long input gives the empty string as well.
  EXPECT_EQ(suggest(std::string(300, 'x')), "");
}

TEST(ClosestName, FirstOfEquallyCloseCandidates) {
  // All three candidates are one edit away (two by substitution, one by insertion), so a tie must
  // not replace the name already held: the order of the consider() calls decides.
  ClosestName closest("wg3");
  for (const char* name : {"wg1", "wg2", "wg33"}) closest.consider(name);
  EXPECT_EQ(closest.best(), "wg1");
}

}  // namespace
}  // namespace plover
