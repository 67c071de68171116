/*
 * Checks small text helpers, mostly against tables of inputs and expected results: cutting cell
 * names, printing errors, parsing decimals, decoding and repairing UTF-8, and writing YAML. The
 * YAML checks come in two layers: the scalar functions say what a plain text would mean and which
 * strings need quotes, and the writer tests see such choices in finished output. A writer takes
 * its calls in document order, and finish() then returns the text or an error. Each test builds
 * its own values, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include "common/cell_name.hpp"
#include "common/error.hpp"
#include "common/numbers.hpp"
#include "common/utf8.hpp"
#include "formats/yaml_scalar.hpp"
#include "formats/yaml_writer.hpp"

namespace plover {
namespace {

// The cut falls at the first underscore followed by a capital, or at the framework suffix,
// whichever comes first. In "a_b_C" the first underscore precedes a small letter and stays, so the
// result is "a_b"; "trailing_" has nothing after its underscore and is kept whole.
TEST(SimplifyCellName, CutsParametersAndFrameworkSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"straight_L10_W0p5", "straight"}, {"bend_euler", "bend_euler"}, {"mmi1x2_tilewright_abc", "mmi1x2"},
      {"_Abc", ""},                      {"_tilewright_x", ""},        {"a_b_C", "a_b"},
      {"trailing_", "trailing_"},        {"x_tilewright_Y_Z", "x"},    {"", ""},
  };
  for (auto [input, expected] : cases) EXPECT_EQ(simplify_cell_name(input), expected) << input;
}

TEST(PloverError, DisplayAndDebugForms) {
  const std::pair<PloverError, const char*> cases[] = {
      {PloverError{GdsError{"bad"}}, "GDS file error: bad"},
      {PloverError{IoError{"bad"}}, "IO error: bad"},
      {PloverError{MetadataParseError{"bad"}}, "Failed to parse metadata: bad"},
      {PloverError{CellNotFound{"bad"}}, "Cell not found: bad"},
      {PloverError{SerializationError{"bad"}}, "Serialization error: bad"},
      {PloverError{ParseError{"bad"}}, "Parse error: bad"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
  // The debug form names the error's kind and escapes quotes inside the message, unlike the
  // display form, which puts a fixed phrase before the bare text.
  EXPECT_EQ(PloverError{CellNotFound{"a \"b\""}}.debug(), "CellNotFound(\"a \\\"b\\\"\")");
}

TEST(ParseDecimal, AcceptsOnlyPlainDecimal) {
  // A leading zero does not switch to octal: this is ten, not eight.
  EXPECT_EQ(parse_decimal_i64("010"), 10);
  EXPECT_EQ(parse_decimal_i64("-5"), -5);
  EXPECT_EQ(parse_decimal_i64("+7"), 7);
  EXPECT_EQ(parse_decimal_i64("9223372036854775807"), INT64_MAX);
  // The smallest value has a magnitude one above INT64_MAX, so a parser that reads the digits as a
  // positive number and negates afterwards would overflow here.
  EXPECT_EQ(parse_decimal_i64("-9223372036854775808"), INT64_MIN);
  // The whole text must be a number: spaces on either side, a second sign or a sign alone refuse
  // it. 9223372036854775808 is one past INT64_MAX and gives no value instead of wrapping.
  for (const char* bad : {"", "0x10", "1.5", "9223372036854775808", " 1", "1 ", "+-1", "--1", "-", "1e3"})
    EXPECT_FALSE(parse_decimal_i64(bad).has_value()) << bad;
}

TEST(Utf8, ReplacesMaximalInvalidSubsequences) {
  EXPECT_TRUE(is_valid_utf8("h\xC3\xA9llo"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one.
  EXPECT_EQ(replace_invalid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(replace_invalid_utf8("a\xE2\x82"), "a\xEF\xBF\xBD");  // truncated 3-byte sequence: one replacement
}

TEST(Utf8, DecodesEachSequenceOrSaysHowMuchIsInvalid) {
  struct Case {
    std::string_view bytes;
    char32_t code_point;
    std::size_t length;   // 0: no valid sequence starts here
    std::size_t invalid;  // then: the maximal invalid prefix
  };
  const Case cases[] = {
      {"a", U'a', 1, 0},
      {"\xC3\xA9", U'\u00E9', 2, 0},
      {"\xE2\x80\xA8", U'\u2028', 3, 0},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, 0},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, 0},
      {"\xC0\xA0", 0, 0, 1},          // an overlong space
      {"\xE0\x80\xA0", 0, 0, 1},      // overlong too
      {"\xED\xA0\x80", 0, 0, 1},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0, 1},  // above U+10FFFF
      {"\xE2\x82", 0, 0, 2},          // cut short
      {"\xF0\x9F\x98" "a", 0, 0, 3},
      {"\x80", 0, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Decoded decoded = decode_utf8_at(c.bytes, 0);
    EXPECT_EQ(decoded.length, c.length) << c.bytes;
    EXPECT_EQ(decoded.invalid, c.invalid) << c.bytes;
    // For an invalid entry only the two lengths count; its code point of 0 is a filler and is not
    // compared.
    if (c.length == 0) continue;
    EXPECT_EQ(decoded.code_point, c.code_point) << c.bytes;
    std::string encoded;
    append_utf8(encoded, decoded.code_point);
    // Encoding the decoded code point must give back the very bytes it was read from, so the two
    // functions check each other.
    EXPECT_EQ(encoded, c.bytes.substr(0, c.length));
  }
  EXPECT_EQ(strip_utf8_bom("\xEF\xBB\xBF" "a: 1"), "a: 1");
  // Two of the mark's three bytes are no mark, so the text comes back untouched.
  EXPECT_EQ(strip_utf8_bom("\xEF\xBB" "a"), "\xEF\xBB" "a");
}

TEST(YamlScalar, ResolvesByCoreSchema) {
  using formats::PlainScalarKind;
  const std::pair<const char*, PlainScalarKind> cases[] = {
      {"", PlainScalarKind::Null},         {"~", PlainScalarKind::Null},        {"NULL", PlainScalarKind::Null},
      {"True", PlainScalarKind::Boolean},  {"yes", PlainScalarKind::String},    {"0x1F", PlainScalarKind::Integer},
      {"0o17", PlainScalarKind::Integer},  {"-12", PlainScalarKind::Integer},   {"1.5", PlainScalarKind::Float},
      {".5", PlainScalarKind::Float},      {"1e3", PlainScalarKind::Float},     {"-.inf", PlainScalarKind::Float},
      {".NaN", PlainScalarKind::Float},    {"1.", PlainScalarKind::Float},      {"1e", PlainScalarKind::String},
      {"abc", PlainScalarKind::String},    {"0b11", PlainScalarKind::String},   {".", PlainScalarKind::String},
  };
  for (auto [text, kind] : cases) EXPECT_EQ(formats::resolve_plain_scalar(text), kind) << text;
  // Needing quotes is a wider test than not resolving to a string: "yes" is a String in the table
  // above, but YAML 1.1 readers take it for a boolean, and 1:30 for a base-60 number.
  for (const char* quoted : {"yes", "No", "on", "1_000", "0b11", "1:30", "1.5", "null", "", "<<", "2001-12-14",
                             "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10 -5", "2001-12-14T21:59:43Z"})
    EXPECT_TRUE(formats::string_needs_quotes(quoted)) << quoted;
  // A lookalike start is not enough: "<<" alone is the merge key but "<<a" is not, and a date
  // followed by "_mzi" is no date.
  for (const char* plain : {"abc", "o1", "straight", "x1.5", "<", "<<a", "2001-12-14_mzi"})
    EXPECT_FALSE(formats::string_needs_quotes(plain)) << plain;
}

TEST(YamlWriter, QuotesAmbiguousStringsAndWritesEmptyCollectionsInFlow) {
  formats::YamlWriter writer;
  // Inside a map the calls alternate between key and value, so "a" is a key and "yes" its value; a
  // nested begin/end pair stands for one value.
  writer.begin_map();
  writer.string("a");
  writer.string("yes");
  writer.string("b");
  writer.begin_sequence();
  writer.string("1.5");
  writer.integer(3);
  writer.real(10.0);
  writer.end_sequence();
  writer.string("c");
  writer.begin_map();
  writer.end_map();
  writer.string("d");
  writer.begin_sequence();
  writer.end_sequence();
  writer.end_map();
  auto text = writer.finish();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "a: 'yes'\nb:\n- '1.5'\n- 3\n- 10.0\nc: {}\nd: []\n");
}

TEST(YamlWriter, FloatsKeepAPointAmongTheirDigits) {
  // Without one, YAML 1.1 readers read 1e+05 back as a string.
  const std::pair<double, const char*> cases[] = {
      {10.0, "10.0"},       {0.5, "0.5"},         {-3.25, "-3.25"},       {1e5, "1.0e+05"},
      {1e-4, "1.0e-04"},    {1.5e-7, "1.5e-07"},  {-1e300, "-1.0e+300"},  {100001.0, "100001.0"},
  };
  // The point goes in before the exponent, so 1e5 becomes 1.0e+05; 1.5e-07 has one already and
  // gains nothing.
  for (auto [value, text] : cases) EXPECT_EQ(formats::shortest_float_text(value), text) << value;
}

TEST(YamlWriter, InvalidUtf8IsASerializationError) {
  formats::YamlWriter writer;
  writer.string("\xFF");
  auto text = writer.finish();
  ASSERT_FALSE(text.ok());
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the message free.
  EXPECT_EQ(text.error().display().rfind("Serialization error: ", 0), 0u);
}

}  // namespace
}  // namespace plover
