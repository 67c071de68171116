// Writes sample documents for tests/python/rdb/test_lyrdb_reader.py, which
// loads them with an independent lyrdb reader. Runs only when that test sets
// PLOVER_RDB_SAMPLE_DIR; the expected contents are spelled out there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "rdb/lyrdb_writer.hpp"
#include "rdb/report_database.hpp"

namespace plover::rdb {
namespace {

// The Python test spells out these contents, so a change here needs the same change there. The
// category paths of the items follow the tree built first, as in LVS.net.missing_in_layout.
ReportDatabase full_sample() {
  ReportDatabase db = ReportDatabase("LVS results for <chip> & \"friends\"").with_top_cell("chip");
  db.add_category(Category("LVS")
                      .with_description("Layout versus schematic")
                      .with_subcategory(Category("net")
                                            .with_description("Net errors")
                                            .with_subcategory(Category("missing_in_layout"))
                                            .with_subcategory(Category("missing_in_schematic")))
                      .with_subcategory(Category("open"))
                      .with_subcategory(Category("short").with_description("Shorts 'between' chains")));
  db.add_cell("chip");
  db.add_item(Item("LVS.net.missing_in_layout", "chip")
                  .with_text("Net a,o1 <-> b,o2 in schematic but not in layout")
                  .with_comment("Cross-pairs: x & y <z>")
                  .with_edge(0, 0, 10.5, -2.25));
  db.add_item(Item("LVS.open", "chip")
                  .with_text("Open port: it's \"here\" & <there>")
                  .with_box(-1, -0.5, 1, 0.5)
                  .with_point(1, 2));
  // Four texts and a polygon on one item show whether several values keep their order. The texts
  // mix XML characters, a backslash and a bare word, and 1e-7 is a coordinate that many number
  // formats would print with an exponent.
  db.add_item(Item("LVS.short", "chip")
                  .with_text("R&D")
                  .with_text("a<b>c")
                  .with_text("C:\\new dir")
                  .with_text("plain_word.1")
                  .with_polygon({{0, 0}, {0, 1e-7}, {2.5, 1e-7}, {2.5, 0}}));
  // An item without values, so its list of values is empty.
  db.add_item(Item("LVS.net.missing_in_schematic", "chip"));
  return db;
}

TEST(LyrdbSamples, WriteForIndependentReader) {
  const char* dir = std::getenv("PLOVER_RDB_SAMPLE_DIR");
  if (!dir) GTEST_SKIP() << "PLOVER_RDB_SAMPLE_DIR not set";
  const std::filesystem::path out_dir(dir);
  const std::pair<const char*, ReportDatabase> samples[] = {
      {"empty.lyrdb", ReportDatabase("")},
      {"full.lyrdb", full_sample()},
  };
  for (const auto& [name, db] : samples) {
    // Binary mode keeps line breaks as single bytes on platforms that would otherwise translate
    // them.
    std::ofstream file(out_dir / name, std::ios::binary);
    file << to_lyrdb(db);
    // A file that could not be opened fails here too, since the stream keeps its error state
    // through the write.
    ASSERT_TRUE(file.good()) << name;
  }
}

}  // namespace
}  // namespace plover::rdb
