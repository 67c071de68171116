/*
 * Checks the parser that turns variant text, the notation used inside property values, into a
 * GenericValue. Good input goes through read, which reports a parse error and lets the comparison
 * go on; bad input calls the parser directly and looks at the error message. Scalars come first,
 * then lists and mappings, then errors, the prefix form that tells where a value ended, and the
 * limit on nesting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "common/limits.hpp"
#include "gds/variant_text.hpp"

namespace plover::gds {
namespace {

// On failure this returns a null value, which equals the result of "nil". The EXPECT_TRUE is what
// tells the two apart.
GenericValue read(const std::string& text) {
  Result<GenericValue> value = parse_variant_text(text);
  EXPECT_TRUE(value.ok()) << text << ": " << (value.ok() ? "" : value.error().message());
  return value.ok() ? *value : GenericValue{};
}

GenericValue text(const char* s) { return GenericValue{std::string(s)}; }
GenericValue unsigned_value(std::uint64_t v) { return GenericValue{v}; }

TEST(VariantText, Scalars) {
  struct Case {
    std::string text;
    GenericValue expected;
  };
  // An integer that is not negative, -0 included, comes back unsigned and a negative one signed,
  // so the range runs from -2^63 to 2^64-1. Letters such as l or lu after the # do not change the
  // value. In the escape case \101 is octal for 65, the letter A, and the unknown escape \x yields
  // a plain x.
  const Case cases[] = {
      {"nil", GenericValue{}},
      {"true", GenericValue{true}},
      {"false", GenericValue{false}},
      {"#2", unsigned_value(2)},
      {"#l500", unsigned_value(500)},
      {"#u7", unsigned_value(7)},
      {"#lu7", unsigned_value(7)},
      {"#ll-3", GenericValue{std::int64_t{-3}}},
      {"#-0", unsigned_value(0)},
      {"#18446744073709551615", unsigned_value(std::numeric_limits<std::uint64_t>::max())},
      {"#-9223372036854775808", GenericValue{std::numeric_limits<std::int64_t>::min()}},
      {"##2", GenericValue{2.0}},
      {"##0.5", GenericValue{0.5}},
      {"##-1.25e-3", GenericValue{-1.25e-3}},
      {"'strip'", text("strip")},
      {"''", text("")},
      {"\"double quoted\"", text("double quoted")},
      {R"('it\'s a \\ \n\t')", text("it's a \\ \n\t")},
      {R"('\101\x')", text("Ax")},
      // An octal escape of a lone high byte is no UTF-8: it becomes U+FFFD.
      {R"('a\377')", text("a\xef\xbf\xbd")},
      {"[trans:r90 0,0]", text("[trans:r90 0,0]")},
      {"  #1  ", unsigned_value(1)},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

TEST(VariantText, ListsAndMappings) {
  EXPECT_EQ(read("()"), GenericValue{GenericValue::List{}});
  EXPECT_EQ(read("{}"), GenericValue{GenericValue::Mapping{}});
  // Quoted digits stay strings here. Reading them as indices is done for pins, not by this parser.
  EXPECT_EQ(read("('2','3')"), (GenericValue{GenericValue::List{text("2"), text("3")}}));
  EXPECT_EQ(read("( #l1 , ##1.5 ,nil)"),
            (GenericValue{GenericValue::List{unsigned_value(1), GenericValue{1.5}, GenericValue{}}}));

  // The settings entry as the library writes it; keys come out sorted, and a
  // later key replaces an earlier one.
  const GenericValue settings = read("{'width'=>nil,'npoints'=>#2,'length'=>##2,'cross_section'=>'strip'}");
  const GenericValue::Mapping* mapping = settings.as_mapping();
  // Stops the test before a null pointer is dereferenced below.
  ASSERT_NE(mapping, nullptr);
  // Joining the keys in iteration order checks the sorting: the text begins with width, the result
  // ends with it.
  std::string keys;
  for (const auto& [key, value] : *mapping) keys += key + ";";
  EXPECT_EQ(keys, "cross_section;length;npoints;width;");
  EXPECT_EQ(mapping->at("length"), GenericValue{2.0});
  EXPECT_EQ(mapping->at("npoints"), unsigned_value(2));
  EXPECT_TRUE(mapping->at("width").is_null());
  EXPECT_EQ(read("{'a'=>#1,'a'=>#2}"), (GenericValue{GenericValue::Mapping{{"a", unsigned_value(2)}}}));

  const GenericValue nested = read("{'info'=>{'xs'=>('a',{'w'=>#l5})}}");
  EXPECT_EQ(nested, (GenericValue{GenericValue::Mapping{
                        {"info", GenericValue{GenericValue::Mapping{
                                     {"xs", GenericValue{GenericValue::List{
                                                text("a"), GenericValue{GenericValue::Mapping{
                                                               {"w", unsigned_value(5)}}}}}}}}}}}));
}

TEST(VariantText, MalformedTextIsAnErrorNamingTheByte) {
  // The two long numbers lie one beyond each end of the integer range. A single # takes no
  // fraction, keys must be strings, and a trailing comma or text after the value is refused.
  const char* bad[] = {
      "",        "nul",           "nilx",        "#",       "#x1",      "#1.5",    "##",   "##abc", "'open",
      "(#1",     "(#1 #2)",       "{'a'=>#1",    "{'a' #1}", "{#1=>#2}", "{'a'=>}", "[obj", "#1 #2", ")",
      "#-9223372036854775809", "#18446744073709551616", "{'a'=>#1,}",
  };
  for (const char* text : bad) {
    Result<GenericValue> value = parse_variant_text(text);
    ASSERT_FALSE(value.ok()) << text;
    EXPECT_NE(value.error().message().find("at byte"), std::string::npos) << value.error().message();
  }
}

TEST(VariantText, PrefixStopsAfterTheValue) {
  std::size_t end = 0;
  Result<GenericValue> value = parse_variant_prefix(" {'a'=>#1}} junk", end);
  ASSERT_TRUE(value.ok());
  // The closing brace of the value is byte 9, counting the leading space as byte 0, so end is 10,
  // one past it. The second brace is left unread.
  EXPECT_EQ(end, std::size_t{10});
}

TEST(VariantText, NestingIsBounded) {
  // The limit is inclusive: exactly kMaxVariantDepth nested lists still parse.
  const std::string deepest_allowed = std::string(kMaxVariantDepth, '(') + std::string(kMaxVariantDepth, ')');
  EXPECT_TRUE(parse_variant_text(deepest_allowed).ok());
  // Far deeper than the stack could take by recursion: refused, not a crash.
  for (const std::string& opening : {std::string("("), std::string("{'k'=>")}) {
    std::string deep;
    // Nothing is ever closed, so the nesting message checked below has to come on the way in,
    // before a missing bracket is noticed. Lists and mappings both count towards the depth.
    for (int i = 0; i < 200000; ++i) deep += opening;
    Result<GenericValue> value = parse_variant_text(deep);
    ASSERT_FALSE(value.ok());
    EXPECT_NE(value.error().message().find("nested deeper than"), std::string::npos);
  }
}

}  // namespace
}  // namespace plover::gds
