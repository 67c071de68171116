/*
 * Pins the exact text the report writer produces, from single values up to whole documents. The
 * tests build a ReportDatabase, render it with to_lyrdb() and compare the result with literal XML,
 * so a change in indentation, line order or escaping fails them. Others call value_text(),
 * escape_xml() and coordinate_text() directly, the steps whose results show up inside the
 * document. The last test checks that write_lyrdb(), which hands the text out in pieces, yields
 * the same bytes as to_lyrdb().
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rdb/lyrdb_writer.hpp"
#include "rdb/report_database.hpp"

namespace plover::rdb {
namespace {

// Everything between "<items>\n" and " </items>" of a rendered document.
std::string items_region(const ReportDatabase& db) {
  const std::string doc = to_lyrdb(db);
  // The 8 is the length of "<items>\n", so the region starts at the first item's indentation. The
  // closing "</item>" of an item cannot match the end marker, which has an s before the bracket.
  const std::size_t begin = doc.find("<items>\n") + 8;
  return doc.substr(begin, doc.find(" </items>") - begin);
}

// Sections with nothing in them still get both their tags, and an empty header field is an open
// and close pair, not a self-closing tag.
TEST(LyrdbWriter, EmptyDatabaseIsTheFifteenFixedLines) {
  EXPECT_EQ(to_lyrdb(ReportDatabase("")),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<report-database>\n"
            " <description></description>\n"
            " <original-file></original-file>\n"
            " <generator>plover</generator>\n"
            " <top-cell></top-cell>\n"
            " <tags>\n"
            " </tags>\n"
            " <categories>\n"
            " </categories>\n"
            " <cells>\n"
            " </cells>\n"
            " <items>\n"
            " </items>\n"
            "</report-database>\n");
}

TEST(LyrdbWriter, HeaderTagsAndCellsAreEscapedOneLineEach) {
  ReportDatabase db = ReportDatabase("LVS <Results> & \"more\"").with_top_cell("top's");
  // A missing description leaves its element out altogether, as the expected line for t1 shows;
  // the same holds for a cell's variant.
  db.tags.push_back(Tag{"t1", std::nullopt});
  db.tags.push_back(Tag{"t<2>", "why & how"});
  db.add_cell("top's");
  db.add_cell("top's");  // no de-duplication
  db.cells.push_back(Cell{"sub", "v&1"});
  EXPECT_EQ(to_lyrdb(db),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<report-database>\n"
            " <description>LVS &lt;Results&gt; &amp; &quot;more&quot;</description>\n"
            " <original-file></original-file>\n"
            " <generator>plover</generator>\n"
            " <top-cell>top&apos;s</top-cell>\n"
            " <tags>\n"
            "  <tag><name>t1</name></tag>\n"
            "  <tag><name>t&lt;2&gt;</name><description>why &amp; how</description></tag>\n"
            " </tags>\n"
            " <categories>\n"
            " </categories>\n"
            " <cells>\n"
            "  <cell><name>top&apos;s</name></cell>\n"
            "  <cell><name>top&apos;s</name></cell>\n"
            "  <cell><name>sub</name><variant>v&amp;1</variant></cell>\n"
            " </cells>\n"
            " <items>\n"
            " </items>\n"
            "</report-database>\n");
}

// Each level of the tree adds one indent for the list and one for the category: the names sit at
// 3, 5 and 7 spaces for LVS, net and missing_in_layout. A category without children writes no
// inner list, unlike the top level, which writes its list even when empty.
TEST(LyrdbWriter, CategoryTreeNestsTwoSpacesPerLevel) {
  ReportDatabase db("d");
  db.add_category(Category("LVS")
                      .with_description("first")
                      .with_description("LVS errors")  // replaces
                      .with_subcategory(Category("net").with_subcategory(
                          Category("missing_in_layout").with_description("a<b")))
                      .with_subcategory(Category("open")));
  db.add_category(Category("x&y"));
  const std::string doc = to_lyrdb(db);
  const std::string expected =
      " <categories>\n"
      "  <category>\n"
      "   <name>LVS</name>\n"
      "   <description>LVS errors</description>\n"
      "   <categories>\n"
      "    <category>\n"
      "     <name>net</name>\n"
      "     <categories>\n"
      "      <category>\n"
      "       <name>missing_in_layout</name>\n"
      "       <description>a&lt;b</description>\n"
      "      </category>\n"
      "     </categories>\n"
      "    </category>\n"
      "    <category>\n"
      "     <name>open</name>\n"
      "    </category>\n"
      "   </categories>\n"
      "  </category>\n"
      "  <category>\n"
      "   <name>x&amp;y</name>\n"
      "  </category>\n"
      " </categories>\n";
  EXPECT_NE(doc.find(expected), std::string::npos) << doc;
}

TEST(LyrdbWriter, ItemBlockWritesOptionalLinesInFixedOrder) {
  ReportDatabase db("d");
  // This item sets every optional line and the next one sets none, which shows that tags, visited,
  // multiplicity and comment vanish when unset while the values element stays. The second comment
  // replaces the first instead of adding a line.
  Item full("LVS.net.missing_in_layout", "top");
  full.with_comment("old").with_comment("Cross-pairs: a & b").with_text("x").with_box(0.5, -1, 2, 3);
  full.tags = "t1,t2";
  full.visited = true;
  // The largest 32-bit unsigned value, which would come out as -1 if it were printed as a signed
  // 32-bit number.
  full.multiplicity = 4294967295u;
  db.add_item(std::move(full));
  db.add_item(Item("LVS.open", "top"));
  EXPECT_EQ(items_region(db),
            "  <item>\n"
            "   <tags>t1,t2</tags>\n"
            "   <category>LVS.net.missing_in_layout</category>\n"
            "   <cell>top</cell>\n"
            "   <visited>true</visited>\n"
            "   <multiplicity>4294967295</multiplicity>\n"
            "   <comment>Cross-pairs: a &amp; b</comment>\n"
            "   <values>\n"
            "    <value>text: x</value>\n"
            "    <value>box: (0.5,-1;2,3)</value>\n"
            "   </values>\n"
            "  </item>\n"
            "  <item>\n"
            "   <category>LVS.open</category>\n"
            "   <cell>top</cell>\n"
            "   <values>\n"
            "   </values>\n"
            "  </item>\n");
}

// Two layers of quoting meet here. The value text first turns it's here into a quoted word with a
// backslash before the inner quote, then XML escaping turns each quote into &apos; and leaves the
// backslash alone. The point comes out as a small polygon.
TEST(LyrdbWriter, ValuesAreWrittenInCallOrderAndEscaped) {
  ReportDatabase db("d");
  db.add_item(Item("c", "top")
                  .with_point(1, 2)
                  .with_text("it's here")
                  .with_edge(0, 0, 1.5, -2)
                  .with_polygon({{0, 0}, {1, 0}, {1, 1}}));
  EXPECT_EQ(items_region(db),
            "  <item>\n"
            "   <category>c</category>\n"
            "   <cell>top</cell>\n"
            "   <values>\n"
            "    <value>polygon: (0.999,1.999;0.999,2.001;1.001,2.001;1.001,1.999)</value>\n"
            "    <value>text: &apos;it\\&apos;s here&apos;</value>\n"
            "    <value>edge: (0,0;1.5,-2)</value>\n"
            "    <value>polygon: (0,0;1,0;1,1)</value>\n"
            "   </values>\n"
            "  </item>\n");
}

TEST(LyrdbWriter, ValueTexts) {
  // These are the texts before XML escaping, so & and < stay as they are. A point becomes a square
  // reaching 0.001 to each side, listed from the lower left corner by way of the upper left: x = 1
  // gives 0.999 and 1.001. An empty text still needs its quotes, and a backslash is doubled.
  const std::pair<Value, const char*> cases[] = {
      {TextValue{"LVS_net.1$x"}, "text: LVS_net.1$x"},
      {TextValue{"it's here"}, "text: 'it\\'s here'"},
      {TextValue{"Net a,o1 <-> b,o2 in schematic"}, "text: 'Net a,o1 <-> b,o2 in schematic'"},
      // The reader stops a bare word at any other character, so these are
      // quoted although they hold no space.
      {TextValue{"R&D"}, "text: 'R&D'"},
      {TextValue{"a<b"}, "text: 'a<b'"},
      {TextValue{"-3"}, "text: '-3'"},
      {TextValue{"a\tb"}, "text: 'a\tb'"},
      {TextValue{"\xc3\xa9t\xc3\xa9"}, "text: '\xc3\xa9t\xc3\xa9'"},
      {TextValue{""}, "text: ''"},
      {TextValue{"C:\\new dir"}, "text: 'C:\\\\new dir'"},
      {BoxValue{0.5, -1, 2, 3}, "box: (0.5,-1;2,3)"},
      {EdgeValue{-0.25, 1e-7, 3, 4}, "edge: (-0.25,0.0000001;3,4)"},
      {PolygonValue{}, "polygon: ()"},
      {PolygonValue{{{3, 4}}}, "polygon: (3,4)"},
      {PointValue{1, 2}, "polygon: (0.999,1.999;0.999,2.001;1.001,2.001;1.001,1.999)"},
      // Corners are computed in double precision, then printed exactly.
      {PointValue{1.1, 0}, "polygon: (1.0990000000000002,-0.001;1.0990000000000002,0.001;1.101,0.001;1.101,-0.001)"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(value_text(value), expected);
}

TEST(LyrdbWriter, EscapeXmlReplacesAmpersandFirst) {
  // Input that looks escaped already is escaped again, so a reader gets back the literal text
  // &lt;. Replacing & after < would instead damage the references just written, turning < into
  // &amp;lt;.
  EXPECT_EQ(escape_xml("&lt;"), "&amp;lt;");
  EXPECT_EQ(escape_xml("<a href=\"x\" title='y'>&</a>"),
            "&lt;a href=&quot;x&quot; title=&apos;y&apos;&gt;&amp;&lt;/a&gt;");
  EXPECT_EQ(escape_xml("plain \xc3\xa9"), "plain \xc3\xa9");
  // What XML cannot hold becomes U+FFFD: bytes that are no UTF-8, control
  // characters, U+FFFE and U+FFFF; a carriage return is a reference.
  EXPECT_EQ(escape_xml("a\xff<b"), "a\xEF\xBF\xBD&lt;b");
  // The explicit length of 5 keeps the bytes after the embedded zero, where a plain literal would
  // end the string.
  EXPECT_EQ(escape_xml(std::string("\x01x\0y\x1f", 5)), "\xEF\xBF\xBDx\xEF\xBF\xBDy\xEF\xBF\xBD");
  // Tab and newline pass unchanged. The carriage return needs a reference because XML parsers turn
  // a raw one into a newline.
  EXPECT_EQ(escape_xml("tab\tline\ncr\r&"), "tab\tline\ncr&#13;&amp;");
  EXPECT_EQ(escape_xml("\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xc3\xa9'"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xc3\xa9&apos;");
  EXPECT_EQ(escape_xml(""), "");
}

TEST(LyrdbWriter, CoordinatesAreShortestWithoutExponent) {
  // Each text has just the digits needed to read back the same double: 0.1 + 0.2 is not the double
  // nearest 0.3, so it takes 17 digits. The comparison is on text because -0.0 == 0.0 as numbers,
  // and the sign of zero would go unchecked.
  const std::pair<double, const char*> cases[] = {
      {1.0, "1"},
      {0.5, "0.5"},
      {-3.25, "-3.25"},
      {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1000000000000000000000"},
      {123456.789, "123456.789"},
      {-0.0, "-0"},
      {0.0, "0"},
  };
  for (auto [value, expected] : cases) EXPECT_EQ(coordinate_text(value), expected) << value;
  // The extremes still fit and read back exactly.
  for (double value : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::denorm_min()}) {
    // Without an exponent these get long: the maximum has 309 digits before the point, and the
    // smallest subnormal, about 5e-324, has 323 zeros after it.
    const std::string text = coordinate_text(value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value);
  }
}

TEST(LyrdbWriter, RenderingDoesNotChangeTheDatabase) {
  ReportDatabase db = ReportDatabase("d").with_top_cell("a").with_top_cell("top");
  db.add_item(Item("c", "top").with_text("x"));
  // Rendering twice catches a writer that moves strings out of the database or adds to it on the
  // way.
  const std::string first = to_lyrdb(db);
  EXPECT_EQ(to_lyrdb(db), first);
  EXPECT_EQ(db.top_cell, "top");
  EXPECT_EQ(db.items.size(), 1u);
}

TEST(LyrdbWriter, PiecesMakeTheWholeDocument) {
  ReportDatabase db = ReportDatabase("d").with_top_cell("top");
  for (int k = 0; k < 200; ++k) db.add_item(Item("c", "top").with_text("item " + std::to_string(k)));
  const std::string whole = to_lyrdb(db);
  // The sizes cover a cut after each item, cuts after several items, and two limits that no cut
  // can reach. With whole.size() the text is still short of the limit after the last item, since
  // the closing tags are yet to come, so one piece results.
  for (const std::size_t piece_bytes : {std::size_t{1}, std::size_t{1000}, whole.size(), whole.size() + 1}) {
    std::vector<std::string> pieces;
    write_lyrdb(db, piece_bytes, [&](std::string&& piece) { pieces.push_back(std::move(piece)); });
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    EXPECT_EQ(joined, whole) << piece_bytes;
    // Every piece but the last has grown to the size asked, by whole items.
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
      EXPECT_GE(pieces[k].size(), piece_bytes) << piece_bytes;
      EXPECT_TRUE(pieces[k].ends_with("  </item>\n")) << piece_bytes;
    }
    if (piece_bytes == 1) {
      // The header does not form a piece of its own although it exceeds one byte: it travels with
      // the first item. That makes 200 pieces for 200 items, plus one for the closing tags.
      EXPECT_EQ(pieces.size(), 201u);  // one an item, then the end
    } else if (piece_bytes == 1000) {
      EXPECT_GT(pieces.size(), 2u);
    } else {
      EXPECT_EQ(pieces.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace plover::rdb
