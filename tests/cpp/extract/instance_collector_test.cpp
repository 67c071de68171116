// The walk's bookkeeping on layouts written by gdstk (fixtures/make_fixtures.py).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "extract/instance_collector.hpp"

namespace plover::extract {
namespace {

std::string fixture(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

// What opened_size counts ahead is what opening the cell up enters: nested
// flattened cells, a flattened cell that does not exist, and a cycle, which
// the opening cuts where a cell meets itself.
TEST(OpenedSize, CountsWhatOpeningTheCellUpEnters) {
  struct Case {
    const char* file;
    FlattenSet flatten;
    const char* cell;
    OpenedSize expected;
  };
  for (const Case& c : std::vector<Case>{
           {"flatten.gds", {"ring"}, "ring", {2, 4}},    // x inside c1, and c2; c9 is not there
           {"flatten.gds", {}, "ring", {3, 3}},          // nothing opened: c1 (one port), c2 and c9
           {"cycle.gds", {"loop"}, "loop_A", {1, 2}},    // b opened, a skipped, w entered
           {"flatten.gds", {"ring"}, "wg", {0, 0}},      // no instances of its own
       }) {
    SCOPED_TRACE(std::string(c.file) + " " + c.cell);
    Result<gds::GdsData> layout = gds::GdsData::load(fixture(c.file));
    ASSERT_TRUE(layout.ok()) << layout.error().display();
    InstanceCollector counted(*layout, {&c.flatten, false});
    const OpenedSize size = opened_size(counted, counted.cell(c.cell));
    // Asked again, the cell's count is remembered.
    EXPECT_EQ(opened_size(counted, counted.cell(c.cell)).ports, size.ports);

    InstanceCollector walked(*layout, {&c.flatten, false});
    ASSERT_TRUE(extract_cell_recursive(walked, c.cell, "p", Placement{}).ok());
    EXPECT_EQ(size.instances, walked.instance_names.size());
    EXPECT_EQ(size.ports, walked.ports.size());
    EXPECT_EQ(size.instances, c.expected.instances);
    EXPECT_EQ(size.ports, c.expected.ports);
  }
}

}  // namespace
}  // namespace plover::extract
