/*
 * Checks how ports, pins, cross-section widths and cell settings are read out of one text whose
 * property values each end in a zero byte. Most tests build that text with values, pass it to a
 * parser and compare whole records, so a field filled by mistake fails just as a wrong one does.
 * Ports go through ports_of, which also demands that the parse succeeded. An entry that cannot be
 * read is expected to be skipped or to leave defaults, not to fail the whole parse. The last test
 * runs the port parser on eight threads at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gds/metadata.hpp"

namespace plover::gds {
namespace {

// Property values joined as the layout loader hands them over.
std::string values(std::initializer_list<std::string> parts) {
  std::string text;
  // The zero byte is added as a char. Written as the literal "\0" it would be an empty C string
  // and append nothing, and neighbouring values would run together.
  for (const std::string& part : parts) text += part + '\0';
  return text;
}

// A failed parse is recorded with EXPECT, since gtest's ASSERT macros cannot be used in a function
// that returns a value. The caller then goes on with an empty vector.
std::vector<RawPort> ports_of(const std::string& text) {
  Result<std::vector<RawPort>> ports = parse_ports_from_properties(text);
  EXPECT_TRUE(ports.ok());
  return ports.ok() ? *ports : std::vector<RawPort>{};
}

TEST(Metadata, WorkedExample) {
  const std::string text = values({
      "tilesmith:cross_section:xs_a1')={'width'=>#l500}",
      "tilesmith:ports:0')={'cross_section'=>'xs_a1','name'=>'o1','port_type'=>'optical','trans'=>[trans:r180 "
      "-5000,0]}",
      "tilesmith:pins:0')={'name'=>'bias','pin_type'=>'DC','ports'=>(#l0,#l2)}",
  });
  // The braces run width, name, port type, cross-section, x, y, rotation, exact transform, header
  // number. The width 500 comes from the xs_a1 entry by way of the port's cross-section name. An
  // empty {} is an absent value, which is not the same as 0.
  EXPECT_EQ(ports_of(text), (std::vector<RawPort>{{500, "o1", "optical", "xs_a1", -5000, 0, 180, {}, 0}}));
  EXPECT_EQ(parse_pins_from_properties(text), (std::vector<RawPin>{{"bias", {0, 2}, "DC"}}));
}

TEST(Metadata, EmptyInput) {
  // ports_of also checks ok(), so empty text has to be a success with no ports, not an error.
  EXPECT_TRUE(ports_of("").empty());
  EXPECT_TRUE(parse_pins_from_properties("").empty());
}

TEST(Metadata, PortDefaultsAndSkips) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<RawPort> expected;
  };
  // The mapping is left open, so each case adds its own keys and the closing brace. The META('
  // prefix is optional to the parser: the worked example does without it.
  const std::string h = "META('tilesmith:ports:0')={";
  // Numbers are converted one by one, so an overflow costs just its own field: r99999999999 is
  // above 2147483647 and gives rotation 0, while -7,8 is still read. In the case with two headers
  // both ports get 1,2, although the trans stands after the second header, because the search runs
  // from a header to the zero byte and not to the next header. The 'late' name lies beyond such a
  // byte and is therefore not found.
  const Case cases[] = {
      {"no trans: rotation 0 at origin", values({h + "'name'=>'a'}"}), {{{}, "a", {}, {}, 0, 0, 0, {}, 0}}},
      {"mirrored trans does not match", values({h + "'name'=>'a','trans'=>[trans:m90 5,6]}"}),
       {{{}, "a", {}, {}, 0, 0, 0, {}, 0}}},
      {"rotation beyond 32 bits is 0, x and y still read",
       values({h + "'name'=>'a','trans'=>[trans:r99999999999 -7,8]}"}), {{{}, "a", {}, {}, -7, 8, 0, {}, 0}}},
      {"coordinate beyond 64 bits is 0", values({h + "'name'=>'a','trans'=>[trans:r90 99999999999999999999,8]}"}),
       {{{}, "a", {}, {}, 0, 8, 90, {}, 0}}},
      // U+0663 ARABIC-INDIC DIGIT THREE matches \d but does not convert.
      {"unicode digit matches but does not convert", values({h + "'name'=>'a','trans'=>[trans:r9\u0663 4,5]}"}),
       {{{}, "a", {}, {}, 4, 5, 0, {}, 0}}},
      {"entry without a name is dropped", values({h + "'port_type'=>'x'}", h + "'name'=>'b'}"}),
       {{{}, "b", {}, {}, 0, 0, 0, {}, 0}}},
      {"header with non-digit index does not match", values({"tilesmith:ports:x')={'name'=>'a'}"}), {}},
      {"two headers in one value: the first takes the first name",
       values({h + "'name'=>'a' " + h + "'name'=>'b','trans'=>[trans:r0 1,2]}"}),
       {{{}, "a", {}, {}, 1, 2, 0, {}, 0}, {{}, "b", {}, {}, 1, 2, 0, {}, 0}}},
      {"segment ends at the zero byte", values({h + "'port_type'=>'x'}", "'name'=>'late'"}), {}},
      {"cross-section defined later still gives width",
       values({h + "'name'=>'a','cross_section'=>'xs'}", "tilesmith:cross_section:xs')={'width'=>#l700}"}),
       {{700, "a", {}, "xs", 0, 0, 0, {}, 0}}},
      {"cross-section without width is not recorded",
       values({"tilesmith:cross_section:xs')={'layer'=>#l1}", h + "'name'=>'a','cross_section'=>'xs'}"}),
       {{{}, "a", {}, "xs", 0, 0, 0, {}, 0}}},
      {"later cross-section entry replaces",
       values({"tilesmith:cross_section:xs')={'width'=>#l1}", "tilesmith:cross_section:xs')={'width'=>#l2}",
               h + "'name'=>'a','cross_section'=>'xs'}"}),
       {{2, "a", {}, "xs", 0, 0, 0, {}, 0}}},
      {"width inside the port entry is not read", values({h + "'name'=>'a','width'=>#l9}"}),
       {{{}, "a", {}, {}, 0, 0, 0, {}, 0}}},
      {"invalid UTF-8 is replaced, the entry still read", values({h + "'name'=>'a\xff'}"}),
       {{{}, "a\xef\xbf\xbd", {}, {}, 0, 0, 0, {}, 0}}},
  };
  // EXPECT lets the remaining cases run after a failure, and the label tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(ports_of(c.text), c.expected) << c.what;
}

TEST(Metadata, Pins) {
  const std::string h = "tilesmith:pins:3')={";
  // A missing pin_type stays absent, and in the next check missing ports give an empty list.
  // Neither drops the pin.
  EXPECT_EQ(parse_pins_from_properties(values({h + "'name'=>'p','ports'=>(#l0,#l1)}"})),
            (std::vector<RawPin>{{"p", {0, 1}, {}}}));
  EXPECT_EQ(parse_pins_from_properties(values({h + "'name'=>'p','pin_type'=>'RF'}"})),
            (std::vector<RawPin>{{"p", {}, "RF"}}));
  // An index beyond 64 bits is dropped, the others kept.
  EXPECT_EQ(parse_pins_from_properties(
                values({h + "'name'=>'p','ports'=>(#l5,#l99999999999999999999,#l18446744073709551615)}"})),
            (std::vector<RawPin>{{"p", {5, 18446744073709551615u}, {}}}));
  // A pin without a name is dropped, as a port without one is.
  EXPECT_TRUE(parse_pins_from_properties(values({h + "'ports'=>(#l0)}"})).empty());
  // Pins and ports never read each other's headers.
  EXPECT_TRUE(ports_of(values({h + "'name'=>'p'}"})).empty());
}

// Ports off the right angles or off the grid, as the library writes them:
// the angle and the position (micrometres) exactly as written.
TEST(Metadata, ComplexTransformations) {
  // Header index 1, not 0, so that the header_number check below cannot pass on a zero default.
  const std::string h = "META('tilesmith:ports:1')={'cross_section'=>'78687732_500','dcplx_trans'=>";
  // Completes the entry after the transformation and returns its single port. The fallback RawPort
  // keeps a failed parse from indexing an empty vector.
  const auto exact_of = [&](const std::string& trans) {
    const std::vector<RawPort> ports =
        ports_of(values({h + trans + ",'info'=>{'cross_section'=>'strip'},'name'=>'o2','port_type'=>'optical'}"}));
    EXPECT_EQ(ports.size(), 1u) << trans;
    return ports.empty() ? RawPort{} : ports[0];
  };
  const RawPort bend = exact_of("[dcplxtrans:r30 *1 4.33012701892,2.49974596216]");
  // ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(bend.exact.has_value());
  EXPECT_EQ(*bend.exact, (ExactPortTransform{30.0, 4.33012701892, 2.49974596216}));
  EXPECT_EQ(bend.rotation, 30);
  EXPECT_EQ(bend.header_number, 1u);
  EXPECT_EQ(bend.cross_section, "78687732_500");  // the port's own, not the one in 'info'

  EXPECT_EQ(exact_of("[dcplxtrans:r22.5 *1 0,-0.000254037844386]").exact,
            (ExactPortTransform{22.5, 0.0, -0.000254037844386}));
  // The whole-degree rotation is kept beside the exact angle, and a half goes up: 22.5 gives 23,
  // where truncation or rounding to even would give 22.
  EXPECT_EQ(exact_of("[dcplxtrans:r22.5 *1 0,-0.000254037844386]").rotation, 23);
  EXPECT_EQ(exact_of("[dcplxtrans:r210 *1 -1.5,1e-05]").exact, (ExactPortTransform{210.0, -1.5, 1e-05}));
  EXPECT_EQ(exact_of("[dcplxtrans:r90 1.25,2]").exact, (ExactPortTransform{90.0, 1.25, 2.0}));  // no magnification
  // Mirrored complex transformations are left unread, as mirrored 'trans'
  // are; so is one whose numbers do not read.
  for (const char* unread : {"[dcplxtrans:m45 *1 1,2]", "[dcplxtrans:r1..5 *1 1,2]", "[dcplxtrans:r30 *1 1,2-]"}) {
    const RawPort port = exact_of(unread);
    EXPECT_FALSE(port.exact.has_value()) << unread;
    // One bad number discards the whole transformation: for r30 with the position 1,2- neither the
    // 30 nor the 1 is kept.
    EXPECT_EQ(std::tuple(port.x, port.y, port.rotation), std::tuple(0, 0, 0)) << unread;
  }
  // 'trans' stays what it was where both are written.
  const std::vector<RawPort> both = ports_of(
      values({"tilesmith:ports:0')={'dcplx_trans'=>[dcplxtrans:r30 *1 1,2],'name'=>'a','trans'=>[trans:r90 5,6]}"}));
  ASSERT_EQ(both.size(), 1u);
  EXPECT_FALSE(both[0].exact.has_value());
  // The values of 'trans' win although 'dcplx_trans' stands first in the text, so the choice does
  // not depend on the order of the keys.
  EXPECT_EQ(std::tuple(both[0].x, both[0].y, both[0].rotation), std::tuple(5, 6, 90));
}

// The library writes widths #500 and its cross-sections on other elements
// than the port's reference; the reference's own entries come first.
TEST(Metadata, CrossSectionWidths) {
  const std::string port = "tilesmith:ports:0')={'cross_section'=>'78687732_500','name'=>'o1'}";
  const std::string plain = "META('tilesmith:cross_section:78687732_500')={'layer_enclosure'=>'78687732','width'=>#500}";
  // The width of b is written ##0.5, a floating-point value. It is not recorded as a width, so the
  // map holds one entry.
  EXPECT_EQ(parse_cross_sections_from_properties(values({plain, "tilesmith:cross_section:b')={'width'=>##0.5}"})),
            (CrossSectionWidths{{"78687732_500", 500}}));
  EXPECT_EQ(ports_of(values({port, plain}))[0].width, 500);

  // 700 differs from the 500 in the text, so a result shows which of the two sources gave the
  // width.
  const CrossSectionWidths shared{{"78687732_500", 700}};
  // Returns -1 when parsing fails or does not give exactly one port. That keeps such a failure
  // apart from nullopt, which means a port without a width.
  const auto width_with = [&](const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += part + '\0';
    Result<std::vector<RawPort>> ports = parse_ports_from_properties(text, &shared);
    return ports.ok() && ports->size() == 1 ? (*ports)[0].width : std::optional<std::int64_t>{-1};
  };
  // The shared table fills in for a cross-section the text does not define. The text's own entry
  // goes before it, and a name found in neither leaves the width absent.
  EXPECT_EQ(width_with({port}), 700);
  EXPECT_EQ(width_with({port, plain}), 500);
  EXPECT_EQ(width_with({"tilesmith:ports:0')={'cross_section'=>'other','name'=>'o1'}"}), std::nullopt);
}

TEST(Metadata, QuotedPinIndicesAndHeaderNumbers) {
  const std::string h = "META('tilesmith:pins:0')={'name'=>'e','pin_type'=>'DC','ports'=>";
  EXPECT_EQ(parse_pins_from_properties(values({h + "('2','3','4','5')}"})),
            (std::vector<RawPin>{{"e", {2, 3, 4, 5}, "DC"}}));
  EXPECT_EQ(parse_pins_from_properties(values({h + "('1')}"})), (std::vector<RawPin>{{"e", {1}, "DC"}}));
  // Plain, typed and quoted indices may be mixed. 'x' is no number and the twenty-digit index does
  // not fit 64 bits; both are left out and the others keep their order.
  EXPECT_EQ(parse_pins_from_properties(values({h + "(#1,#l2,'x','99999999999999999999','3')}"})),
            (std::vector<RawPin>{{"e", {1, 2, 3}, "DC"}}));

  const std::vector<RawPort> ports = ports_of(values({"tilesmith:ports:9')={'name'=>'a'}",
                                                      "tilesmith:ports:0')={'name'=>'b'}",
                                                      "tilesmith:ports:99999999999999999999')={'name'=>'c'}"}));
  // Ports come in text order, not sorted by header number: 9 stands before 0. A header number too
  // large for 64 bits is left absent, but its port is kept.
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].header_number, 9u);
  EXPECT_EQ(ports[1].header_number, 0u);
  EXPECT_EQ(ports[2].header_number, std::nullopt);
}

TEST(Metadata, Settings) {
  const std::string h = "META('tilesmith:settings')=";
  const std::optional<CellSettings> settings = parse_settings_from_properties(values(
      {"tilesmith:ports:0')={'name'=>'o1'}",
       h + "{'cross_section'=>'strip','length'=>##2,'npoints'=>#2,'width'=>nil}"}));
  ASSERT_TRUE(settings.has_value());
  // The number type survives: ##2 is the double 2.0 and #2 the unsigned integer 2. A nil setting
  // stays in the mapping with a null value.
  EXPECT_EQ(*settings, (CellSettings{{"cross_section", GenericValue{std::string("strip")}},
                                     {"length", GenericValue{2.0}},
                                     {"npoints", GenericValue{std::uint64_t{2}}},
                                     {"width", GenericValue{}}}));

  // No settings entry gives nullopt, while an empty one, as in the next check, gives an empty
  // mapping. Callers can tell the two apart.
  EXPECT_FALSE(parse_settings_from_properties(values({"tilesmith:ports:0')={'name'=>'o1'}"})).has_value());
  EXPECT_EQ(parse_settings_from_properties(values({h + "{}"})), CellSettings{});
  // An entry that does not read, or is no mapping, is skipped; the last one
  // that reads wins; the value ends at its property's zero byte.
  const CellSettings one{{"a", GenericValue{std::uint64_t{1}}}};
  EXPECT_FALSE(parse_settings_from_properties(values({h + "{'a'=>#1", "}"})).has_value());
  EXPECT_FALSE(parse_settings_from_properties(values({h + "('a')"})).has_value());
  EXPECT_EQ(parse_settings_from_properties(values({h + "{'a'=>#1}", h + "{'b'=>"})), one);
  // The later entry replaces the earlier one as a whole: 'b' is gone, not merged in.
  EXPECT_EQ(parse_settings_from_properties(values({h + "{'b'=>#2}", h + "{'a'=>#1}"})), one);
  EXPECT_EQ(parse_settings_from_properties(values({h + "{'a\xff'=>#1}"})),
            (CellSettings{{"a\xef\xbf\xbd", GenericValue{std::uint64_t{1}}}}));
}

TEST(Metadata, ConcurrentFirstUse) {
  const std::string text = values({"tilesmith:ports:0')={'name'=>'a','trans'=>[trans:r90 1,2]}"});
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector does not reallocate under them. Each thread
  // writes just its own element, which needs no lock.
  std::vector<std::size_t> counts(8);
  for (std::size_t i = 0; i < counts.size(); ++i)
    threads.emplace_back([&, i] {
      auto ports = parse_ports_from_properties(text);
      counts[i] = ports.ok() ? ports->size() : 0;
    });
  // Joining comes before the counts are read: it makes the threads' writes visible here, and
  // destroying a joinable std::thread would terminate the program.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t count : counts) EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace plover::gds
