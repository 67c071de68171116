// The nesting measured before a configuration reaches the TOML parser: deep
// texts refused with their line, and what real files hold (dots in strings,
// comments, floats, dates, long arrays) never counted as depth.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/toml_depth.hpp"

namespace plover::config {
namespace {

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct DepthCase {
  const char* name;
  std::string text;
  // Empty when the text is accepted; otherwise the full message, with the line on which the limit
  // is passed.
  std::optional<std::string> problem;  // with a limit of 4
};

TEST(TomlDepth, MeasuresKeysHeadersAndValues) {
  // Only the start of the message: each case adds its line number and the closing bracket.
  const std::string too_deep = "keys and tables nested more than 4 levels deep (line ";
  // Depth adds up the parts of the header, the parts of each key and one for every array level. "a
  // = {b.c = {d = 1}}" makes 1 + 2 + 1 = 4 and passes; "[a.b]" with "c.d.e" makes 2 + 3 = 5 and is
  // refused.
  const DepthCase cases[] = {
      {"dotted key at the limit", "a.b.c.d = 1\n", std::nullopt},
      {"dotted key past it", "a.b.c.d.e = 1\n", too_deep + "1)"},
      {"header past it", "x = 1\n[a.b.c.d.e]\n", too_deep + "2)"},
      {"array of tables counts its element", "[[a.b.c.d]]\n", too_deep + "1)"},
      {"header and key add up", "[a.b]\nc.d = 1\n", std::nullopt},
      {"header and key past it", "[a.b]\nc.d.e = 1\n", too_deep + "2)"},
      {"inline tables add their keys", "a = {b.c = {d = 1}}\n", std::nullopt},
      {"inline tables past it", "a = {b.c = {d.e = 1}}\n", too_deep + "1)"},
      {"nested arrays", "a = [[[1]]]\n", std::nullopt},
      {"nested arrays past it", "a = [[[[1]]]]\n", too_deep + "1)"},
      {"arrays of inline tables", "a.b = [{c = 1}, {d = 2}]\n", std::nullopt},
      {"quoted key parts keep their dots", "\"a.b.c.d.e\" = 1\n'f.g.h.i.j' = 2\n[\"k.l.m.n.o\"]\n", std::nullopt},
      {"dots in values", "a = \"x.y.z.w.v.u\"\nb = 1.5\nc = 1979-05-27T07:32:00.999Z\n", std::nullopt},
      {"dots in comments", "# a.b.c.d.e.f\na = 1 # x.y.z.w.v\n", std::nullopt},
      {"multi-line strings", "a = \"\"\"\nx.y.z.w.v = 1\n[p.q.r.s.t]\n\"\"\"\nb = '''\n[p.q.r.s.t]\n'''\n",
       std::nullopt},
      {"escaped quotes stay in the string", "a = \"x\\\"y.z.w.v.u\"\nb = 'p\\'\nc.d = 1\n", std::nullopt},
      {"lines counted through strings", "a = \"\"\"\n\n\"\"\"\nb.c.d.e.f = 1\n", too_deep + "4)"},
      {"multi-line arrays of floats", "a = [\n  1.0, 2.0, 3.0, 4.0, 5.0, 6.0,\n  7.5,\n]\nb = 1\n", std::nullopt},
      {"not TOML", "]]]}}}=.=.=.\n[[[", std::nullopt},
  };
  // Text that is not TOML may yield no problem here, so no result means only that the depth is
  // acceptable, not that the text will parse.
  for (const DepthCase& c : cases) EXPECT_EQ(toml_depth_problem(c.text, 4), c.problem) << c.name;
}

TEST(TomlDepth, RefusesTheStackOverflowingTexts) {
  EXPECT_TRUE(toml_depth_problem("[" + repeat("a.", 40000) + "b]\n", 256));
  EXPECT_TRUE(toml_depth_problem(repeat("a.", 40000) + "b = 1\n", 256));
  // The 200 braces alone would stay under 256, but each table adds a key of three parts: 1 + 200 *
  // 3 = 601.
  EXPECT_TRUE(toml_depth_problem("x = " + repeat("{a.b.c = ", 200) + "1" + repeat("}", 200) + "\n", 256));
  // An ordinary configuration stays far below the limit: two header parts, two keys and one array
  // make 5.
  EXPECT_FALSE(toml_depth_problem("[tool.plover]\ntolerance = 2\nequivalent-ports = { pad = [\"e1\", \"e2\"] }\n", 256));
}

}  // namespace
}  // namespace plover::config
