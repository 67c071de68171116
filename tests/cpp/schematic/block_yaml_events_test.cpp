// The fast block-style events must be libyaml's events for every text they
// read to the end, and must give up on the rest.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "schematic/block_yaml_events.hpp"
#include "schematic/yaml_events.hpp"
#include "netlist_test_texts.hpp"

namespace plover::netlist {
namespace {

struct OwnedEvent {
  YamlEventType type;
  std::string text;
  bool plain;
  bool decorated;
  bool operator==(const OwnedEvent&) const = default;
};

struct EventStream {
  std::vector<OwnedEvent> events;
  bool complete = false;  // read to the stream's end
};

template <class Events>
EventStream collect(const std::string& text) {
  EventStream stream;
  Events events(text);
  YamlEvent event;
  while (events.next(event))
    stream.events.push_back({event.type, std::string(event.text), event.plain, event.decorated});
  stream.complete = !stream.events.empty() && stream.events.back().type == YamlEventType::StreamEnd;
  return stream;
}

// Whether the fast events read `text` to its end; when they do, libyaml
// must have read the same events.
bool read_alike(const std::string& text) {
  const EventStream fast = collect<BlockYamlEvents>(text);
  if (!fast.complete) return false;
  const EventStream reference = collect<LibyamlEvents>(text);
  EXPECT_TRUE(reference.complete) << text;
  EXPECT_TRUE(fast.events == reference.events) << text;
  return true;
}

TEST(BlockYamlEvents, CasesReadAndLeftToLibyaml) {
  struct Case {
    std::string text;
    bool read;
  };
  const std::vector<Case> cases = {
      // What large schematics hold.
      {"top:\n  instances:\n    a:\n      component: mmi\n      settings:\n        \"n\": 4\n        w: 0.5\n", true},
      {"top:\n  routes:\n    r:\n      links:\n        a,o1: b,o2\n  ports:\n    o1: a,o1\n", true},
      {"c:\n  settings:\n    size: [100.0, 100.0]\n    none: []\n    empty: {}\n    e2: { }\n", true},
      {"# header\n\nc:\n\n  # note\n  x: 1   \n  y:\n", true},
      {"a:\nb: ''\nc: \"\"\nd: ~\ne: 'x y'\nf: \"a 'b' c\"\ng: 'a \"b\"'\n", true},
      {"a:\n    b:\n       c: 1\n    d: 2\ne: 3", true},
      {"'q k': 1\n\"r\" : 2\nx y  : 3\n-k: 4\nk:v: 5\nu: http://x\nv: a:b\nw: -1.5e3\n", true},
      {"a: [x y, -1, 0x1F, .inf, ~]\n", true},
      {"a: {x: 0, y: -5.5}\nb: { rotation: 90 ,  mirror: false }\nc: {k k: v w, -n: ~, t: a'b}\n", true},
      {"a:\n- {p: 1 }\n- b: {c: 1}\n- {d : 2}\n", true},
      {"nets:\n- {p1: 'm1,o2', p2: \"a<0.1>,e1\"}\nc: {'s1,o2': 'm1,o1', \"k\": '}'}\nt: ['a,b', \"c\", d]\n", true},
      {"a:\n  b:\nc:\n", true},
      // Block sequences: indented or in their key's column, of scalars, of
      // mappings written "- key: value", and nested.
      {"a:\n  - x\n  - 'y'\n  -\n  - [1]\n", true},
      {"nets:\n- p1: a,o1\n  p2: b,o2\n-   p1: c,o1\n    p2: d,o2\nports:\n  o1: a,o2\n", true},
      {"a:\n  - b:\n    - c\n    d: 1\n  -\n    e: 2\n  -\n    - f\n", true},
      {"a:\n- \"k\" : v\n- 'q'\n- x: [a, b]\n  y: {}\n", true},
      // Left to libyaml: other styles and constructs...
      {"", false},
      {"# only a comment\n", false},
      {"  a: 1\n", false},
      {"---\na: 1\n", false},
      {"a: 1\n...\n", false},
      {"%YAML 1.1\n---\na: 1\n", false},
      {"- x\n", false},
      {"a:\n  - - x\n", false},
      {"a: 1 # note\n", false},
      {"a: 'it''s'\n", false},
      {"a: \"tab\\t\"\n", false},
      {"a: &x 1\nb: *x\n", false},
      {"a: !!str 1\n", false},
      {"a: |\n  text\n", false},
      {"a: >\n  text\n", false},
      {"a: {b}\n", false},
      {"a: {b: }\n", false},
      {"a: {b:}\n", false},
      {"a: {b:1}\n", false},
      {"a: {b: 1,}\n", false},
      {"a: {b: 1, , c: 2}\n", false},
      {"a: {b: c: d}\n", false},
      {"a: {b: [1]}\n", false},
      {"a: {b: {c: 1}}\n", false},
      {"a: {'b' : 1}\n", false},
      {"a: {\"b\":1}\n", false},
      {"a: {'b''c': 1}\n", false},
      {"a: ['b''c']\n", false},
      {"a: {b: \"c\\d\"}\n", false},
      {"a: {b: 'c' d}\n", false},
      {"a: {b: 'c}\n", false},
      {"a: ['x',]\n", false},
      {"a: [, x]\n", false},
      {"a: {b, c: 1}\n", false},
      {"a: {? b: 1}\n", false},
      {"a: {-: 1}\n", false},
      {"a: [[1]]\n", false},
      {"a: [x, ]\n", false},
      {"a:\tb\n", false},
      {"a: 1\r\nb: 2\r\n", false},
      {"a: caf\xC3\xA9\n", false},
      {"\xEF\xBB\xBF" "a: 1\n", false},
      {"? a\n: 1\n", false},
      {"a: b\n  c\n", false},
      {"'a''b': 1\n", false},
      {"\"a\":b\n", false},
      {std::string(1100, 'k') + ": 1\n", false},
      // ...and errors.
      {"a: b: c\n", false},
      {"a: b:\n", false},
      {"a: 1\n  b: 2\n", false},
      {"a:\n    b: 1\n  c: 2\n", false},
      {"a\n", false},
      {"a: [1, 2\n", false},
      {"a: 'x\n", false},
      {"a: \"x\" y\n", false},
      {"a: @x\n", false},
      {"a: `x\n", false},
      {"a: -\n", false},
      {"a: - x\n", false},
      {"a: {\n", false},
      {"a:\n  - x\n  b: 1\n", false},
      {"a: 1\n- x\n", false},
      {"a:\n  - x\n - y\n", false},
      {"a:\n- x\n  y\n", false},
      {"a:\n  -   b: 1\n    c: 2\n", false},
      {"a: b\x01\n", false},
  };
  for (const auto& [text, read] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_alike(text), read);
  }
}

// Random texts of the style the fast events read, and their variants one
// change away: whatever the fast events read to the end, libyaml reads alike.
class PlainBlockWriter {
 public:
  explicit PlainBlockWriter(unsigned seed) : random_(seed) {}

  std::string write() {
    std::string out;
    mapping(0, 0, out);
    return out;
  }

 private:
  std::mt19937 random_;

  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  std::string pick(const std::vector<std::string>& options) {
    return options[std::uniform_int_distribution<std::size_t>(0, options.size() - 1)(random_)];
  }

  std::string key() {
    return pick({"instances", "component", "settings", "a,o1", "x:y", "-k", "n", "\"n\"", "'y'", "k k", "1", "~",
                 "true", "\"a b\"", "''", "0x1F", "null"});
  }
  std::string scalar() {
    return pick({"mmi", "a,o1", "0.5", "-3", "+7", "1e3", ".inf", "true", "False", "~", "null", "''", "\"\"",
                 "'two words'", "\"it's\"", "a:b", "http://x", "x y", "0o17", "18446744073709551616", "-.5"});
  }
  std::string value() {
    if (chance(0.15)) return "[" + pick({"", " ", "1, 2", "a, b c, -1", "~, .nan", "'a,o1', \"b\""}) + "]";
    if (chance(0.05)) return pick({"{}", "{ }"});
    if (chance(0.1))
      return "{" + pick({"a: 1", "x: 0, y: -5.5", " k k: v w ,n: ~ ", "t: a'b, u: 1e3", "'s1,o2': 'm1,o1'",
                         "p1: 'm1,o2', p2: \"a<0.1>,e1\""}) + "}";
    return scalar();
  }

  int step() { return pick({"2", "2", "4", "1"})[0] - '0'; }
  static std::string pad(int indent) { return std::string(static_cast<std::size_t>(indent), ' '); }

  // What follows "key:" or "-": a block on the next lines (a sequence after
  // a key may start in the key's own column), nothing, or a value.
  void rest(int depth, int indent, bool after_key, std::string& out) {
    if (depth < 4 && chance(0.45)) {
      out += "\n";
      if (chance(0.3)) sequence(depth + 1, indent + (after_key && chance(0.5) ? 0 : step()), out);
      else mapping(depth + 1, indent + step(), out);
    } else if (chance(0.1)) {
      out += pick({"\n", "  \n"});
    } else {
      out += pick({" ", " ", "   "}) + value() + pick({"\n", "\n", "  \n"});
    }
  }

  // The entries of a mapping; the first one's line may have been begun
  // already (by "- ").
  void mapping(int depth, int indent, std::string& out, bool begun = false) {
    const int entries = std::uniform_int_distribution<int>(1, 4)(random_);
    for (int i = 0; i < entries; ++i) {
      if (!(begun && i == 0)) {
        if (chance(0.05)) out += pad(indent) + "# c\n";
        if (chance(0.05)) out += "\n";
        out += pad(indent);
      }
      out += key() + pick({":", ":", " :"});
      rest(depth, indent, true, out);
    }
  }

  void sequence(int depth, int indent, std::string& out) {
    const int items = std::uniform_int_distribution<int>(1, 3)(random_);
    for (int i = 0; i < items; ++i) {
      out += pad(indent) + "-";
      if (depth < 4 && chance(0.4)) {  // "- key: value", more keys below
        const std::string gap = pick({" ", " ", "  "});
        out += gap;
        mapping(depth + 1, indent + 1 + static_cast<int>(gap.size()), out, true);
      } else {
        rest(depth, indent, false, out);
      }
    }
  }
};

TEST(BlockYamlEvents, ReadAsLibyamlReadsOrGiveUp) {
  PlainBlockWriter writer(20261213);
  std::mt19937 random(3);
  const std::string inserts = ":-# '\"[]{},\n ?&*!|>%@`\t\r\\.";
  int written_read = 0;
  int variants_read = 0;
  int variants_left = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::string text = writer.write();
    written_read += read_alike(text) ? 1 : 0;
    for (int m = 0; m < 8; ++m) {
      if (read_alike(mutated(text, m, random, inserts))) ++variants_read;
      else ++variants_left;
    }
    if (testing::Test::HasFailure()) break;
  }
  // Every written text is of the style, and the variants go both ways.
  EXPECT_EQ(written_read, 1500);
  EXPECT_GT(variants_read, 3000);
  EXPECT_GT(variants_left, 2000);
}

}  // namespace
}  // namespace plover::netlist
