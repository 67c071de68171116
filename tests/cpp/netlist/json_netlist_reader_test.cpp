// The direct JSON reader must never disagree with the general one: when it
// reads a text, the general reader reads the same netlist from it; when it
// gives up, the public readers still answer as the general one does.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "netlist/document.hpp"
#include "netlist/json_netlist_reader.hpp"
#include "netlist/tw_netlist.hpp"
#include "netlist_test_texts.hpp"

namespace plover::netlist {
namespace {

Result<RecursiveNetlist> general_cells(const std::string& text) {
  auto document = parse_json_document(text);
  if (!document) return std::move(document).error();
  return read_recursive_netlist(*document);
}

Result<Netlist> general_netlist(const std::string& text) {
  auto document = parse_json_document(text);
  if (!document) return std::move(document).error();
  return read_netlist(*document);
}

TEST(DirectJsonReader, ReadsWhatTheGeneralReaderReadsAndGivesUpOnTheRest) {
  NetlistTextMaker maker(20261213);
  std::mt19937 random(7);
  const std::string inserts = "{}[],:\"\\ 0-e.x\x01\xff";
  int valid = 0, mutants_read = 0, mutants_refused = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string text = round % 2 ? maker.cells() : maker.netlist();
    const bool recursive = round % 2;
    // Both readers' results, compared value by value (a signed and an unsigned
    // zero are one number in a document, but not in the model).
    bool direct_read, general_read, same = false;
    std::string message;
    if (recursive) {
      auto direct = read_recursive_netlist_json_direct(text);
      auto general = general_cells(text);
      direct_read = direct.has_value(), general_read = general.ok();
      if (direct && general) same = *direct == *general;
      if (!general) message = general.error().message();
    } else {
      auto direct = read_netlist_json_direct(text);
      auto general = general_netlist(text);
      direct_read = direct.has_value(), general_read = general.ok();
      if (direct && general) same = *direct == *general;
      if (!general) message = general.error().message();
    }
    // Every well-formed text the generator writes is one the direct reader handles.
    ASSERT_EQ(direct_read, general_read) << text << "\n" << message;
    if (general_read) {
      ++valid;
      ASSERT_TRUE(same) << text;
    }

    for (int m = 0; m < 8; ++m) {
      std::string mutant = text;
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, mutant.size() - 1)(random);
      switch (m % 3) {
        case 0: mutant.erase(at, 1); break;
        case 1: mutant.insert(at, 1, inserts[random() % inserts.size()]); break;
        default: mutant.resize(at); break;
      }
      auto cells = read_recursive_netlist_json_direct(mutant);
      auto reference = general_cells(mutant);
      if (cells) {
        ++mutants_read;
        ASSERT_TRUE(reference.ok()) << mutant;
        ASSERT_TRUE(*cells == *reference) << mutant;
      } else {
        ++mutants_refused;
        // The public reader falls back and answers exactly as the general one.
        auto answer = read_recursive_netlist(mutant, TextFormat::Json);
        ASSERT_EQ(answer.ok(), reference.ok()) << mutant;
        if (!answer.ok()) {
          ASSERT_EQ(answer.error().message(), reference.error().message());
        }
      }
    }
  }
  EXPECT_GT(valid, 300);
  EXPECT_GT(mutants_read, 50);
  EXPECT_GT(mutants_refused, 500);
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
    auto reference = general_cells(text);
    auto answer = read_recursive_netlist(text, TextFormat::Json);
    ASSERT_EQ(reference.ok(), general_reads) << (reference.ok() ? "" : reference.error().message());
    ASSERT_EQ(answer.ok(), general_reads);
    if (general_reads) EXPECT_TRUE(*answer == *reference);
    else EXPECT_EQ(answer.error().message(), reference.error().message());
  }
}

}  // namespace
}  // namespace plover::netlist
