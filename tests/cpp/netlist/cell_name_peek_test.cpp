// The quick scan of a schematic's top-level keys, against a table of texts
// and against the reader itself on broken variants of a real text.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "netlist/cell_name_peek.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::netlist {
namespace {

using Keys = std::optional<std::vector<std::string>>;

struct Case {
  const char* text;
  Keys keys;
};

TEST(CellNamePeek, JsonObjectKeys) {
  const std::vector<Case> cases = {
      {R"({"a": {"instances": {}}, "b": 1})", std::vector<std::string>{"a", "b"}},
      {" \n\t{ \"a\" :\r\n{} , \"b\":[] }", std::vector<std::string>{"a", "b"}},
      {"{}", std::vector<std::string>{}},
      // Quotes, brackets and braces inside strings, nested values.
      {R"({"a": "}{\"]", "b": [1, {"c": "\\"}, [[]]], "c": {"d": {"e": "x\\\"y"}}})",
       std::vector<std::string>{"a", "b", "c"}},
      {R"({"a": 1, "a": 2})", std::vector<std::string>{"a", "a"}},
      {R"({"é": true, "b c": null})", std::vector<std::string>{"é", "b c"}},
      // Given up: escaped keys, no object, unfinished, malformed.
      {R"({"a\u0062": 1})", std::nullopt},
      {"[1]", std::nullopt},
      {"\xEF\xBB\xBF{}", std::nullopt},
      {R"({"a": {"b": 1})", std::nullopt},
      {R"({"a": "x)", std::nullopt},
      {R"({"a" 1})", std::nullopt},
      {R"({"a": 1 "b": 2})", std::nullopt},
      {R"({a: 1})", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(peek_json_keys(c.text), c.keys) << c.text;
}

// Whenever the reader accepts a text and the peek answers, both name the
// same cells. Checked on every text one byte away from a real schematic.
void expect_peek_agrees(const std::string& base) {
  const std::string bytes = "{}[]\":, \n\\a";
  std::vector<std::string> variants = {base};
  for (std::size_t at = 0; at < base.size(); ++at) {
    variants.push_back(base.substr(0, at) + base.substr(at + 1));
    for (char c : bytes) variants.push_back(base.substr(0, at) + c + base.substr(at));
  }
  std::size_t answered = 0;
  for (const std::string& text : variants) {
    const Result<RecursiveNetlist> cells = read_recursive_netlist(text, TextFormat::Json);
    const Keys keys = peek_json_keys(text);
    if (!cells || !keys) continue;
    ++answered;
    std::set<std::string> read;
    for (const auto& [name, cell] : *cells) read.insert(name);
    EXPECT_EQ(std::set<std::string>(keys->begin(), keys->end()), read) << text;
  }
  EXPECT_GT(answered, variants.size() / 4);
}

TEST(CellNamePeek, AgreesWithTheReader) {
  const std::string json =
      R"({"top": {"instances": {"r1": {"component": "ring", "settings": {"r": 1.5, "note": "a \"}\" b"}}},)"
      R"( "nets": [{"p1": "r1,a", "p2": "r1,b"}]}, "ring": {"instances": {"x": {"component": "wg"}},)"
      R"( "ports": {"a": "x,o1"}}, "wg": {}, "top": {}})";
  expect_peek_agrees(json);
}

}  // namespace
}  // namespace plover::netlist
