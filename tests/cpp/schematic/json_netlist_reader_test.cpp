// The direct JSON reader must never disagree with the general one: when it
// reads a text, the general reader reads the same netlist from it; when it
// gives up, the public readers still answer as the general one does.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "netlist/tw_netlist.hpp"
#include "schematic/document.hpp"
#include "schematic/json_netlist_reader.hpp"
#include "schematic/netlist_reading.hpp"
#include "netlist_test_texts.hpp"

namespace plover::netlist {
namespace {

TEST(DirectJsonReader, ReadsWhatTheGeneralReaderReadsAndGivesUpOnTheRest) {
  NetlistTextMaker maker(20261213);
  DirectReaderCheck check(TextFormat::Json);
  std::mt19937 random(7);
  const std::string inserts = "{}[],:\"\\ 0-e.x\x01\xff";
  for (int round = 0; round < 400; ++round) {
    const bool recursive = round % 2;
    const std::string text = recursive ? maker.cells() : maker.netlist();
    ASSERT_NO_FATAL_FAILURE(check.well_formed(text, recursive));
    for (int m = 0; m < 8; ++m) ASSERT_NO_FATAL_FAILURE(check.any(mutated(text, m, random, inserts)));
  }
  EXPECT_GT(check.valid, 300);
  EXPECT_GT(check.read, 50);
  EXPECT_GT(check.refused, 500);
}

TEST(DirectJsonReader, GivesUpWhereTheGeneralReaderDecides) {
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  struct Case {
    std::string text;
    bool general_reads;
  };
  const std::vector<Case> cases = {
      {R"({"c": {"instances": {"a": 5}}})", false},                                  // not an instance
      {R"({"c": {"instances": {"a": {"settings": {}}}}})", false},                   // no component
      {R"({"c": {"nets": [{"p1": "a,o1"}]}})", false},                               // no p2
      {R"({"c": {"nets": [{"p1": "a,o1", "p2": "b,o1", "p1": "a,o2"}]}})", false},  // repeated p1
      {R"({"c": {"ports": {"o1": "no comma"}}})", false},
      {R"({"c": {"routes": {"r": {"links": {}, "links": {}}}}})", false},
      {R"({"c": {"info": 18446744073709551616}})", false},  // beyond 64 bits
      {R"({"c": {"info": 1e999}})", false},
      {"{\"c\": {\"info\": \"\\ud800\"}}", false},  // a lone surrogate
      {"{\"c\": {\"info\": \"\xc3\"}}", false},       // broken UTF-8
      {R"({"c": {}} x)", false},
      {R"({"c": {"info": )" + deep + "}}", true},  // deeper than the direct reader goes
      {"\xEF\xBB\xBF{\"c\": {}}", true},           // a byte order mark
  };
  for (const auto& [text, general_reads] : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_recursive_netlist_json_direct(text).has_value());
    auto reference = DirectReaderCheck(TextFormat::Json).general_cells(text);
    auto answer = read_recursive_netlist(text, TextFormat::Json);
    ASSERT_EQ(reference.ok(), general_reads) << (reference.ok() ? "" : reference.error().message());
    ASSERT_EQ(answer.ok(), general_reads);
    if (general_reads) EXPECT_TRUE(*answer == *reference);
    else EXPECT_EQ(answer.error().message(), reference.error().message());
  }
}

}  // namespace
}  // namespace plover::netlist
