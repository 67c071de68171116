// The LVS report: record conversions and the exact YAML and JSON texts.

#include <gtest/gtest.h>

#include <string>

#include "lvs/lvs_report.hpp"
#include "lvs/result_rules.hpp"

namespace plover::lvs {
namespace {

using netlist::InstancePortRef;
using netlist::InstancePorts;

// Wraps one port as the single-port form of InstancePortRef. The other form, InstancePorts, holds
// several ports of one instance and is built inline where a test needs it.
InstancePortRef single(std::string instance, std::string port) {
  return InstancePortRef{InstancePort{std::move(instance), std::move(port)}};
}

// One record of every kind, in the order the comparison would list them.
LvsResult every_kind() {
  LvsResult result;
  // ComponentMismatch takes the instance name, then the schematic's component, then the layout's:
  // b2 is mmi2x2 in the schematic and mmi1x2 in the layout. Swapping the last two would still
  // compile, since all are strings.
  result.instance_errors = {InstanceMissingInLayout{"a1", "mmi1x2"}, InstanceMissingInSchematic{"s9", "straight"},
                            ComponentMismatch{"b2", "mmi2x2", "mmi1x2"}};
  // The second error mixes both forms of reference, so the spelling of a grouped one, c3 with o1
  // and o2, is checked beside a single one.
  result.net_errors = {NetError{NetErrorKind::MissingInLayout, {single("a1", "o2"), single("b2", "o1")}},
                       NetError{NetErrorKind::MissingInSchematic,
                                {InstancePortRef{InstancePorts{"c3", {"o1", "o2"}}}, single("d4", "o1")}}};
  // PortMismatch follows the same order as the component mismatch: the schematic's port first,
  // then the layout's.
  result.port_errors = {PortMissingInLayout{"in", {"a1", "o1"}}, PortMissingInSchematic{"out", {"b2", "o3"}},
                        PortMismatch{"x", {"a1", "o3"}, {"b2", "o4"}}};
  result.open_errors = {OpenError{{{"e5", "o1"}, {"e5", "o2"}}}};
  // The two shorts differ in what they leave empty. The first has an overlap ring, closed by
  // repeating its first point, and no through chain; the second has a through chain and no
  // polygon. The port w1,o1 given to the first appears nowhere in the expected YAML.
  result.short_errors = {ShortError{"w1", "w2", {{{0, 0}, {1.5, 0}, {1.5, 0.25}, {0, 0}}}, {{"w1", "o1"}}, {}, {}},
                         ShortError{"w3", "w4", {}, {}, {}, {"via9"}}};
  // Set by hand here, whereas the tests that fill their own lists call recompute_ok.
  result.ok = false;
  return result;
}

TEST(LvsReport, ConversionsFollowTheRecordKinds) {
  const LvsReport report = to_report(every_kind());
  EXPECT_FALSE(report.ok);
  // Each record counts once, however many ports it names: the open error with two ports adds 1,
  // giving 3 + 2 + 3 + 1 + 2 = 11.
  EXPECT_EQ(report.error_count, 3u + 2u + 3u + 1u + 2u);

  // The two empty fields at the end are the schematic and layout components, which only a mismatch
  // fills.
  EXPECT_EQ(report.instance_errors[0], (InstanceErrorReport{"missing_in_layout", "a1", "mmi1x2", {}, {}}));
  EXPECT_EQ(report.instance_errors[1], (InstanceErrorReport{"missing_in_schematic", "s9", "straight", {}, {}}));
  // A mismatch names both components and no plain component.
  EXPECT_EQ(report.instance_errors[2], (InstanceErrorReport{"component_mismatch", "b2", {}, "mmi2x2", "mmi1x2"}));

  EXPECT_EQ(report.net_errors[0], (NetErrorReport{"missing_in_layout", {"a1,o2", "b2,o1"}}));
  // A grouped reference becomes one string with its ports in braces, so this error has two entries
  // for three ports.
  EXPECT_EQ(report.net_errors[1], (NetErrorReport{"missing_in_schematic", {"c3,{o1,o2}", "d4,o1"}}));

  EXPECT_EQ(report.port_errors[0], (PortErrorReport{"missing_in_layout", "in", "a1,o1", {}, {}}));
  EXPECT_EQ(report.port_errors[1], (PortErrorReport{"missing_in_schematic", "out", "b2,o3", {}, {}}));
  // As with components, a mismatch leaves the plain instance_port empty and fills the schematic
  // and layout ports instead.
  EXPECT_EQ(report.port_errors[2], (PortErrorReport{"mismatch", "x", {}, "a1,o3", "b2,o4"}));

  EXPECT_EQ(report.open_errors[0], (OpenErrorReport{{"e5,o1", "e5,o2"}}));
  EXPECT_EQ(report.short_errors[1].through_chains, std::vector<std::string>{"via9"});
}

TEST(LvsReport, CleanRunHasOnlyTheVerdict) {
  const LvsReport report = to_report(LvsResult{});
  // Empty error lists leave no key behind, while the verdict and the count are written even at
  // zero. The YAML text ends with a newline and the JSON text does not.
  EXPECT_EQ(*report_text(report, formats::OutputFormat::Yaml), "ok: true\nerror_count: 0\n");
  EXPECT_EQ(*report_text(report, formats::OutputFormat::Json), "{\n  \"ok\": true,\n  \"error_count\": 0\n}");
}

TEST(LvsReport, OnlyOpenErrors) {
  LvsResult result;
  result.open_errors = {OpenError{{{"a", "o1"}}}, OpenError{{{"b", "o2"}}}};
  // A default result reads as ok, as the clean run shows, so the verdict has to be brought in line
  // once the lists are filled.
  recompute_ok(result);
  EXPECT_EQ(*report_text(to_report(result), formats::OutputFormat::Yaml),
            "ok: false\n"
            "error_count: 2\n"
            "open_errors:\n"
            "- instance_ports:\n"
            "  - a,o1\n"
            "- instance_ports:\n"
            "  - b,o2\n");
}

TEST(LvsReport, YamlTextOfEveryKind) {
  // An empty overlap_polygons is still written, as [], while an empty through_chains is dropped.
  // The three dashes in a row open a polygon, its first point and that point's x. Whole
  // coordinates keep a decimal, so 0 is written 0.0.
  EXPECT_EQ(*report_text(to_report(every_kind()), formats::OutputFormat::Yaml),
            "ok: false\n"
            "error_count: 11\n"
            "instance_errors:\n"
            "- error_type: missing_in_layout\n"
            "  name: a1\n"
            "  component: mmi1x2\n"
            "- error_type: missing_in_schematic\n"
            "  name: s9\n"
            "  component: straight\n"
            "- error_type: component_mismatch\n"
            "  name: b2\n"
            "  schematic_component: mmi2x2\n"
            "  layout_component: mmi1x2\n"
            "net_errors:\n"
            "- error_type: missing_in_layout\n"
            "  ports:\n"
            "  - a1,o2\n"
            "  - b2,o1\n"
            "- error_type: missing_in_schematic\n"
            "  ports:\n"
            "  - c3,{o1,o2}\n"
            "  - d4,o1\n"
            "port_errors:\n"
            "- error_type: missing_in_layout\n"
            "  name: in\n"
            "  instance_port: a1,o1\n"
            "- error_type: missing_in_schematic\n"
            "  name: out\n"
            "  instance_port: b2,o3\n"
            "- error_type: mismatch\n"
            "  name: x\n"
            "  schematic_port: a1,o3\n"
            "  layout_port: b2,o4\n"
            "open_errors:\n"
            "- instance_ports:\n"
            "  - e5,o1\n"
            "  - e5,o2\n"
            "short_errors:\n"
            "- chain1: w1\n"
            "  chain2: w2\n"
            "  overlap_polygons:\n"
            "  - - - 0.0\n"
            "      - 0.0\n"
            "    - - 1.5\n"
            "      - 0.0\n"
            "    - - 1.5\n"
            "      - 0.25\n"
            "    - - 0.0\n"
            "      - 0.0\n"
            "- chain1: w3\n"
            "  chain2: w4\n"
            "  overlap_polygons: []\n"
            "  through_chains:\n"
            "  - via9\n");
}

TEST(LvsReport, JsonTextKeepsTheFieldOrder) {
  LvsResult result;
  result.instance_errors = {ComponentMismatch{"b2", "mmi2x2", "mmi1x2"}};
  result.net_errors = {NetError{NetErrorKind::MissingInSchematic, {InstancePortRef{InstancePorts{"c3", {"o1", "o2"}}}}}};
  // 0.1 has no exact binary value, so this point checks that the writer gives the short form 0.1
  // and not a longer run of digits.
  result.short_errors = {ShortError{"w1", "w2", {{{0, 0}, {1.5, 0.1}}}, {}, {}, {}}};
  recompute_ok(result);
  // Keys follow the order of the fields, not the alphabet: ok precedes error_count, and
  // schematic_component precedes layout_component. The kinds without errors, ports and opens, have
  // no key.
  EXPECT_EQ(*report_text(to_report(result), formats::OutputFormat::Json),
            "{\n"
            "  \"ok\": false,\n"
            "  \"error_count\": 3,\n"
            "  \"instance_errors\": [\n"
            "    {\n"
            "      \"error_type\": \"component_mismatch\",\n"
            "      \"name\": \"b2\",\n"
            "      \"schematic_component\": \"mmi2x2\",\n"
            "      \"layout_component\": \"mmi1x2\"\n"
            "    }\n"
            "  ],\n"
            "  \"net_errors\": [\n"
            "    {\n"
            "      \"error_type\": \"missing_in_schematic\",\n"
            "      \"ports\": [\n"
            "        \"c3,{o1,o2}\"\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"short_errors\": [\n"
            "    {\n"
            "      \"chain1\": \"w1\",\n"
            "      \"chain2\": \"w2\",\n"
            "      \"overlap_polygons\": [\n"
            "        [\n"
            "          [\n"
            "            0.0,\n"
            "            0.0\n"
            "          ],\n"
            "          [\n"
            "            1.5,\n"
            "            0.1\n"
            "          ]\n"
            "        ]\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}");
}

// Rendering writes straight from the result; it must give the report's text
// to the byte, quoting a joined port text as a whole.
TEST(LvsReport, TextStraightFromTheResultIsTheReportsText) {
  LvsResult quoted;
  // These names matter only to YAML quoting: a leading dash and space, a colon followed by a
  // space, and parts that alone would read as numbers but are written joined as 1,2.
  quoted.open_errors = {OpenError{{{"- a", "o1"}, {"b", "o2: x"}}}, OpenError{{{"1", "2"}}}};
  recompute_ok(quoted);
  LvsResult not_utf8;
  // The byte 0xff never occurs in valid UTF-8, so this result exercises the failing path.
  not_utf8.open_errors = {OpenError{{{"bad\xff", "o1"}}}};
  for (const LvsResult& result : {every_kind(), quoted, LvsResult{}, not_utf8}) {
    for (auto format : {formats::OutputFormat::Yaml, formats::OutputFormat::Json}) {
      const auto via_report = report_text(to_report(result), format);
      const auto direct = report_text(result, format);
      // Both routes must succeed or fail together. Stopping here on a difference also keeps the
      // comparison below from reading a text that does not exist.
      ASSERT_EQ(bool(direct), bool(via_report));
      if (direct) {
        EXPECT_EQ(*direct, *via_report);
      }
    }
  }
  // The loop checks only that the two routes agree, which two successes would also satisfy; this
  // pins the JSON outcome as a failure.
  EXPECT_FALSE(report_text(not_utf8, formats::OutputFormat::Json));
}

TEST(LvsReport, TextThatIsNotUtf8IsAWriterError) {
  LvsResult result;
  // Here the bad byte sits in a plain name field, not in a joined port text.
  result.instance_errors = {InstanceMissingInLayout{"bad\xff", "c"}};
  recompute_ok(result);
  for (auto format : {formats::OutputFormat::Yaml, formats::OutputFormat::Json}) {
    auto text = report_text(to_report(result), format);
    // Must stop the test on success, because error() may be read only when there is no text.
    ASSERT_FALSE(text);
    EXPECT_TRUE(std::holds_alternative<SerializationError>(text.error().kind));
  }
}

}  // namespace
}  // namespace plover::lvs
