// The walk's bookkeeping on layouts written by gdstk (fixtures/make_fixtures.py).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <tbb/task_arena.h>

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

// Everything the walk of a top cell gives, as plain values.
struct Walked {
  std::vector<std::string> names;
  std::vector<std::string> components;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, double, double, double>> ports;
  std::vector<std::pair<double, double>> positions;
  std::vector<std::tuple<float, bool, std::uint32_t>> poses;
  std::vector<std::tuple<std::string, std::string, std::uint32_t, std::uint32_t>> opened;
  std::vector<std::string> cells;
  bool operator==(const Walked&) const = default;
};

Walked walk(const gds::GdsData& layout, const FlattenSet& flatten, std::size_t per_part) {
  InstanceCollector collector(layout, {.flatten = &flatten, .instances_per_part = per_part});
  const gds::GdsCellData* top = layout.get_cell(*layout.top_cell_name());
  std::vector<const CellEntry*> cells;
  for (const gds::GdsInstanceRef& instance : top->instances) {
    CellEntry& entry = collector.cell(instance.cell);
    if (entry.flattened) opened_size(collector, entry);
    cells.push_back(&entry);
  }
  EXPECT_TRUE(collector.walk_top_instances(top->instances, cells).ok());
  collector.merge_repeated_names();
  Walked out;
  out.names.assign(collector.instance_names.begin(), collector.instance_names.end());
  out.components.assign(collector.instance_components.begin(), collector.instance_components.end());
  for (const PlacedPort& p : collector.ports) out.ports.emplace_back(p.instance, p.name, p.kind, p.width, p.x, p.y, p.orientation);
  for (const InstancePosition& p : collector.instance_positions) out.positions.emplace_back(p.x, p.y);
  for (const InstancePose& p : collector.instance_poses) out.poses.emplace_back(p.rotation, p.mirrored, p.cell);
  for (const InstanceCollector::Opened& o : collector.opened)
    out.opened.emplace_back(std::string(o.name), std::string(o.component), o.first, o.end);
  out.cells.assign(collector.cell_names.begin(), collector.cell_names.end());
  return out;
}

// The walk in parts of one top instance each, on eight threads, gives what
// the walk in one piece on one thread gives: the parts join in order, their
// instances and opened ranges moved past those before, and names repeated
// across parts merge after the join.
TEST(WalkInParts, GivesWhatTheWalkInOnePieceGives) {
  struct Case {
    const char* file;
    FlattenSet flatten;
  };
  for (const Case& c : std::vector<Case>{
           {"flatten.gds", {"ring"}},  // an opened instance in the first part, an entered one in the second
           {"flatten.gds", {}},
           {"cycle.gds", {"loop"}},    // the cycle is cut in each part alike
           {"repeated.gds", {}},       // w in the first part and again in the third
       }) {
    SCOPED_TRACE(std::string(c.file) + (c.flatten.empty() ? "" : " opened"));
    Result<gds::GdsData> layout = gds::GdsData::load(fixture(c.file));
    ASSERT_TRUE(layout.ok()) << layout.error().display();
    Walked one_piece;
    tbb::task_arena(1).execute([&] { one_piece = walk(*layout, c.flatten, 1); });
    Walked in_parts;
    tbb::task_arena(8).execute([&] { in_parts = walk(*layout, c.flatten, 0); });
    EXPECT_FALSE(one_piece.names.empty());
    EXPECT_EQ(in_parts, one_piece);
  }
}

}  // namespace
}  // namespace plover::extract
