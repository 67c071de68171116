#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gds/metadata.hpp"

namespace plover::gds {
namespace {

// Property values joined as the layout loader hands them over.
std::string values(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) text += part + '\0';
  return text;
}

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
  EXPECT_EQ(ports_of(text), (std::vector<RawPort>{{500, "o1", "optical", "xs_a1", -5000, 0, 180}}));
  EXPECT_EQ(parse_pins_from_properties(text), (std::vector<RawPin>{{"bias", {0, 2}, "DC"}}));
}

TEST(Metadata, EmptyInput) {
  EXPECT_TRUE(ports_of("").empty());
  EXPECT_TRUE(parse_pins_from_properties("").empty());
}

TEST(Metadata, PortDefaultsAndSkips) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<RawPort> expected;
  };
  const std::string h = "META('tilesmith:ports:0')={";
  const Case cases[] = {
      {"no trans: rotation 0 at origin", values({h + "'name'=>'a'}"}), {{{}, "a", {}, {}, 0, 0, 0}}},
      {"mirrored trans does not match", values({h + "'name'=>'a','trans'=>[trans:m90 5,6]}"}),
       {{{}, "a", {}, {}, 0, 0, 0}}},
      {"rotation beyond 32 bits is 0, x and y still read",
       values({h + "'name'=>'a','trans'=>[trans:r99999999999 -7,8]}"}), {{{}, "a", {}, {}, -7, 8, 0}}},
      {"coordinate beyond 64 bits is 0", values({h + "'name'=>'a','trans'=>[trans:r90 99999999999999999999,8]}"}),
       {{{}, "a", {}, {}, 0, 8, 90}}},
      // U+0663 ARABIC-INDIC DIGIT THREE matches \d but does not convert.
      {"unicode digit matches but does not convert", values({h + "'name'=>'a','trans'=>[trans:r9\u0663 4,5]}"}),
       {{{}, "a", {}, {}, 4, 5, 0}}},
      {"entry without a name is dropped", values({h + "'port_type'=>'x'}", h + "'name'=>'b'}"}),
       {{{}, "b", {}, {}, 0, 0, 0}}},
      {"header with non-digit index does not match", values({"tilesmith:ports:x')={'name'=>'a'}"}), {}},
      {"two headers in one value: the first takes the first name",
       values({h + "'name'=>'a' " + h + "'name'=>'b','trans'=>[trans:r0 1,2]}"}),
       {{{}, "a", {}, {}, 1, 2, 0}, {{}, "b", {}, {}, 1, 2, 0}}},
      {"segment ends at the zero byte", values({h + "'port_type'=>'x'}", "'name'=>'late'"}), {}},
      {"cross-section defined later still gives width",
       values({h + "'name'=>'a','cross_section'=>'xs'}", "tilesmith:cross_section:xs')={'width'=>#l700}"}),
       {{700, "a", {}, "xs", 0, 0, 0}}},
      {"cross-section without width is not recorded",
       values({"tilesmith:cross_section:xs')={'layer'=>#l1}", h + "'name'=>'a','cross_section'=>'xs'}"}),
       {{{}, "a", {}, "xs", 0, 0, 0}}},
      {"later cross-section entry replaces",
       values({"tilesmith:cross_section:xs')={'width'=>#l1}", "tilesmith:cross_section:xs')={'width'=>#l2}",
               h + "'name'=>'a','cross_section'=>'xs'}"}),
       {{2, "a", {}, "xs", 0, 0, 0}}},
      {"width inside the port entry is not read", values({h + "'name'=>'a','width'=>#l9}"}),
       {{{}, "a", {}, {}, 0, 0, 0}}},
      {"invalid UTF-8 is replaced, the entry still read", values({h + "'name'=>'a\xff'}"}),
       {{{}, "a\xef\xbf\xbd", {}, {}, 0, 0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ports_of(c.text), c.expected) << c.what;
}

TEST(Metadata, Pins) {
  const std::string h = "tilesmith:pins:3')={";
  EXPECT_EQ(parse_pins_from_properties(values({h + "'name'=>'p','ports'=>(#l0,#l1)}"})),
            (std::vector<RawPin>{{"p", {0, 1}, {}}}));
  EXPECT_EQ(parse_pins_from_properties(values({h + "'name'=>'p','pin_type'=>'RF'}"})),
            (std::vector<RawPin>{{"p", {}, "RF"}}));
  // An index beyond 64 bits is dropped, the others kept.
  EXPECT_EQ(parse_pins_from_properties(
                values({h + "'name'=>'p','ports'=>(#l5,#l99999999999999999999,#l18446744073709551615)}"})),
            (std::vector<RawPin>{{"p", {5, 18446744073709551615u}, {}}}));
  EXPECT_TRUE(parse_pins_from_properties(values({h + "'ports'=>(#l0)}"})).empty());
  // Pins and ports never read each other's headers.
  EXPECT_TRUE(ports_of(values({h + "'name'=>'p'}"})).empty());
}

TEST(Metadata, Settings) {
  const std::string h = "META('tilesmith:settings')=";
  const std::optional<CellSettings> settings = parse_settings_from_properties(values(
      {"tilesmith:ports:0')={'name'=>'o1'}",
       h + "{'cross_section'=>'strip','length'=>##2,'npoints'=>#2,'width'=>nil}"}));
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(*settings, (CellSettings{{"cross_section", GenericValue{std::string("strip")}},
                                     {"length", GenericValue{2.0}},
                                     {"npoints", GenericValue{std::uint64_t{2}}},
                                     {"width", GenericValue{}}}));

  EXPECT_FALSE(parse_settings_from_properties(values({"tilesmith:ports:0')={'name'=>'o1'}"})).has_value());
  EXPECT_EQ(parse_settings_from_properties(values({h + "{}"})), CellSettings{});
  // An entry that does not read, or is no mapping, is skipped; the last one
  // that reads wins; the value ends at its property's zero byte.
  const CellSettings one{{"a", GenericValue{std::uint64_t{1}}}};
  EXPECT_FALSE(parse_settings_from_properties(values({h + "{'a'=>#1", "}"})).has_value());
  EXPECT_FALSE(parse_settings_from_properties(values({h + "('a')"})).has_value());
  EXPECT_EQ(parse_settings_from_properties(values({h + "{'a'=>#1}", h + "{'b'=>"})), one);
  EXPECT_EQ(parse_settings_from_properties(values({h + "{'b'=>#2}", h + "{'a'=>#1}"})), one);
  EXPECT_EQ(parse_settings_from_properties(values({h + "{'a\xff'=>#1}"})),
            (CellSettings{{"a\xef\xbf\xbd", GenericValue{std::uint64_t{1}}}}));
}

TEST(Metadata, ConcurrentFirstUse) {
  const std::string text = values({"tilesmith:ports:0')={'name'=>'a','trans'=>[trans:r90 1,2]}"});
  std::vector<std::thread> threads;
  std::vector<std::size_t> counts(8);
  for (std::size_t i = 0; i < counts.size(); ++i)
    threads.emplace_back([&, i] {
      auto ports = parse_ports_from_properties(text);
      counts[i] = ports.ok() ? ports->size() : 0;
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t count : counts) EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace plover::gds
