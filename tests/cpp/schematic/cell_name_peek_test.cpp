// The quick scan of a schematic's top-level keys, against a table of texts
// and against the reader itself on broken variants of a real text.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "netlist/tw_netlist.hpp"
#include "schematic/cell_name_peek.hpp"
#include "schematic/netlist_reading.hpp"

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

TEST(CellNamePeek, YamlMappingKeys) {
  using Names = std::vector<std::string>;
  const std::vector<Case> cases = {
      {"top:\n  instances:\n    a: {component: b}\nring:\n  ports: {}\n", Names{"top", "ring"}},
      // Comments, blank lines, a document start, CRLF, spaces before the colon,
      // values on the key's line, repeats, a byte order mark.
      {"# schematic\n---\n\ntop :\r\n  x: 1\n# c\nsub: {}\ntop: {}\n", Names{"top", "sub", "top"}},
      {"--- # start\nmy cell:\n", Names{"my cell"}},
      {"\xEF\xBB\xBFé:\n  a: b\n", Names{"é"}},
      {"", Names{}},
      // Nested lines never count, whatever they hold.
      {"top:\n  nets:\n  - p1: 'a,o1'\n    p2: \"b,o1\"\n  info: |\n    x: y\n", Names{"top"}},
      // Quotes and brackets inside plain text open nothing.
      {"top:\n  info: it's a[1] {x}\nsub: {a: \"'\"}\n", Names{"top", "sub"}},
      // A block sequence in the first column is the value of the key above.
      {"name: x\nnets:\n- p1: 'a,o1'\n  p2: b,o1\n-\n- 'two\n  lines'\nports: {}\n", Names{"name", "nets", "ports"}},
      {"nets:\n- 'open\nports: {}\n", std::nullopt},
      // A flow collection or a quoted scalar still open in the first column.
      {"top:\n  ports: {a: 'x,o1',\nb: 'y,o1'}\n", std::nullopt},
      {"top:\n  info: \"two\nlines: x\"\n", std::nullopt},
      {"top: [\n]\n", std::nullopt},
      // Given up: flow style, quoted keys, indicators, tabs, directives, a
      // second document, keys holding a colon or a hash, no colon.
      {"{top: {}}\n", std::nullopt},
      {"\"top\": {}\n", std::nullopt},
      {"'top': {}\n", std::nullopt},
      {"? top\n: {}\n", std::nullopt},
      {"&a top: {}\n", std::nullopt},
      {"!!str top: {}\n", std::nullopt},
      {"\ttop: {}\n", std::nullopt},
      {"%YAML 1.2\n---\ntop: {}\n", std::nullopt},
      {"top: {}\n---\nsub: {}\n", std::nullopt},
      {"--- top: {}\n", std::nullopt},
      {"top: {}\n...\n", std::nullopt},
      {"a:b: {}\n", std::nullopt},
      {"top:{}\n", std::nullopt},
      {"top # c: {}\n", std::nullopt},
      {"- top\n", std::nullopt},
      {"top\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(peek_yaml_keys(c.text), c.keys) << c.text;
}

using Peek = Keys (*)(std::string_view);

// Whenever the reader accepts a text and the peek answers, both name the
// same cells. Checked on every text one byte away from a real schematic.
void expect_peek_agrees(const std::string& base, TextFormat format, Peek peek, const std::string& bytes) {
  std::vector<std::string> variants = {base};
  for (std::size_t at = 0; at < base.size(); ++at) {
    variants.push_back(base.substr(0, at) + base.substr(at + 1));
    for (char c : bytes) variants.push_back(base.substr(0, at) + c + base.substr(at));
  }
  std::size_t answered = 0;
  for (const std::string& text : variants) {
    const Result<RecursiveNetlist> cells = read_recursive_netlist(text, format);
    const Keys keys = peek(text);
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
  expect_peek_agrees(json, TextFormat::Json, peek_json_keys, "{}[]\":, \n\\a");
  const std::string yaml =
      "# chip\ntop:\n  instances:\n    r1: {component: ring, settings: {r: 1.5, note: 'a: b'}}\n"
      "  nets:\n    - p1: r1,a\n      p2: r1,b\nring:\n  instances:\n    x:\n      component: wg\n"
      "  ports: {a: 'x,o1'}\nwg: {}\ntop: {}\n";
  expect_peek_agrees(yaml, TextFormat::Yaml, peek_yaml_keys, "{}[]\"':, \n\t-#&*!|>?%a");
}

}  // namespace
}  // namespace plover::netlist
