/*
 * Checks how items of a report are chosen by their category path. document_with builds a small
 * report that the tests pass through include_from_rdb or filter_rdb. The path rule and the tag
 * search are also called on plain strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rdb/rdb_filter.hpp"

namespace plover::rdb {
namespace {

// Paths are inserted without escaping, so a case has to give XML text itself, such as a&amp;b.
std::string document_with(const std::vector<std::string>& paths) {
  std::string doc = "<report-database>\n <items>\n";
  for (const std::string& path : paths) {
    doc += "  <item>\n   <category>" + path + "</category>\n  </item>\n";
  }
  return doc + " </items>\n</report-database>\n";
}

// A query matches a path that equals it or goes on with a dot right after it: LVS.net takes
// LVS.net.missing_in_layout but not LVS.network, and the empty query takes .LVS but not LVS.
TEST(RdbFilter, DotBoundaryPrefixMatching) {
  struct Case {
    const char* query;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"LVS.net", "LVS.net", true},          {"LVS.net", "LVS.net.missing_in_layout", true},
      {"LVS.net", "LVS.network", false},     {"LVS", "LVS.net.x", true},
      {"LVS.net.x", "LVS.net", false},       {"", "", true},
      {"", "LVS", false},                    {"", ".LVS", true},
      {"LVS.", "LVS..x", true},              {"LVS.", "LVS.x", false},
      {"a&amp;b", "a&amp;b.c", true},        {"net", "LVS.net", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(category_path_matches(c.query, c.path), c.matches) << c.query << " / " << c.path;
    // The hashed lookup of the filters agrees with the plain rule.
    const std::string doc = document_with({c.path});
    // The document has one item, so getting it back unchanged means that item was kept.
    const bool kept = include_from_rdb(doc, {"unrelated", c.query}) == doc;
    EXPECT_EQ(kept, c.matches) << c.query << " / " << c.path;
  }
}

TEST(RdbFilter, ExtractInnerText) {
  EXPECT_EQ(extract_inner_text("<item><category>a.b</category></item>", "category"), "a.b");
  EXPECT_EQ(extract_inner_text("<category> a </category><category>x</category>", "category"), " a ");
  EXPECT_EQ(extract_inner_text("<category></category>", "category"), "");
  EXPECT_EQ(extract_inner_text("<category>a", "category"), std::nullopt);
  EXPECT_EQ(extract_inner_text("</category><category>a", "category"), std::nullopt);
  EXPECT_EQ(extract_inner_text("<cell>a</cell>", "category"), std::nullopt);
}

TEST(RdbFilter, StopEndsTheWalkWithoutResult) {
  const std::string doc = document_with({"a", "b", "c"});
  std::vector<std::string> seen;
  // Stopping at b gives up the whole result although a was already kept, and c is not visited.
  const auto result = filter_rdb(doc, [&seen](std::string_view path) {
    seen.emplace_back(path);
    return path == "b" ? ItemDecision::stop : ItemDecision::keep;
  });
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace plover::rdb
