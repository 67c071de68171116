// The project configuration: which files are usable, and how their values
// merge with a front end's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/plover_config.hpp"

namespace plover::config {
namespace {

TEST(PloverConfig, ReadsEveryKey) {
  // The plain keys must stand before the [equivalent-ports] header, since TOML puts every key
  // after a header into that table. The unknown key must not make the file unusable.
  const ConfigParse parsed = parse_plover_toml(
      "tolerance = 5\n"
      "top-cell = \"chip\"\n"
      "short-layers = [[1, 0], [2, -3]]\n"
      "connected-layers = [[[1, 0], [2, 0]]]\n"
      "use-pins = false\n"
      "rules = \"tilewright\"\n"
      "unknown-key = \"ignored\"\n"
      "[equivalent-ports]\n"
      "pad = [\"e1\", \"e2\"]\n"
      "mmi = [\"o2\", \"o3\"]\n",
      "plover.toml");
  // The streamed message is evaluated only when the assertion fails, so the error is not
  // dereferenced after a successful parse.
  ASSERT_TRUE(parsed.config) << *parsed.error;
  const PloverConfig& config = *parsed.config;
  EXPECT_EQ(config.tolerance, 5);
  EXPECT_EQ(config.top_cell, "chip");
  EXPECT_EQ(config.short_layers, (std::vector<shorts::LayerKey>{{1, 0}, {2, -3}}));
  // Three levels of brackets: the list, one connection in it, and the layers of that connection as
  // pairs of numbers.
  EXPECT_EQ(config.connected_layers, (std::vector<shorts::ConnectedLayers>{{{1, 0}, {2, 0}}}));
  EXPECT_EQ(config.use_pins, false);
  EXPECT_EQ(config.rules, lvs::Rules::Tilewright);
  EXPECT_EQ(config.equivalent_ports,
            (EquivalentPortsConfig{EquivalentPortsTable{{"pad", {"e1", "e2"}}, {"mmi", {"o2", "o3"}}}}));
  // This key takes either a table or the string "auto", and the two end up as different
  // alternatives of one type.
  EXPECT_EQ(parse_plover_toml("equivalent-ports = \"auto\"\n", "x").config->equivalent_ports,
            EquivalentPortsConfig{AutoLiteral{}});
  // An empty file is usable and sets nothing.
  EXPECT_EQ(parse_plover_toml("", "x").config, PloverConfig{});
}

// Each text has a fault of type, shape, range, spelling or TOML syntax. 4294967296 is 2^32, too
// large for a 32-bit number; "Auto" and "Tilewright" fail because case matters; the last text sets
// one key twice, which TOML forbids.
TEST(PloverConfig, UnusableFiles) {
  const std::vector<std::string> unusable = {
      "tolerance = 1.5\n",
      "tolerance = \"5\"\n",
      "top-cell = 3\n",
      "short-layers = [[1, 0, 0]]\n",
      "short-layers = [[1]]\n",
      "short-layers = [1, 0]\n",
      "short-layers = [[1, 4294967296]]\n",
      "short-layers = [[1.0, 0]]\n",
      "connected-layers = [[1, 0], [2, 0]]\n",
      "equivalent-ports = \"Auto\"\n",
      "equivalent-ports = [\"e1\"]\n",
      "equivalent-ports = { pad = \"e1\" }\n",
      "equivalent-ports = { pad = [1, 2] }\n",
      "use-pins = \"no\"\n",
      "rules = \"Tilewright\"\n",
      "rules = true\n",
      "tolerance = \n",
      "tolerance = 1\ntolerance = 2\n",
  };
  for (const std::string& text : unusable) {
    const ConfigParse parsed = parse_plover_toml(text, "plover.toml");
    EXPECT_FALSE(parsed.config) << text;
    // A refused file must also say why: a missing or empty message fails the test, so callers have
    // something to show.
    EXPECT_TRUE(parsed.error && !parsed.error->empty()) << text;
  }
  // These two messages are compared in full, so any change of their wording has to be made here
  // too.
  EXPECT_EQ(*parse_plover_toml("equivalent-ports = \"Auto\"\n", "x").error,
            "data did not match any variant of untagged enum EquivalentPortsConfig");
  EXPECT_EQ(*parse_plover_toml("rules = \"strict\"\n", "x").error, "key 'rules' must be \"tilewright\"");
}

// There are three outcomes: a usable table gives a configuration, a missing table gives neither
// configuration nor error, and a malformed one gives an error. A caller must therefore not take a
// missing configuration for a failure.
TEST(PloverConfig, PyprojectTable) {
  const ConfigParse with_table = parse_pyproject_toml("[project]\nname = \"x\"\n[tool.plover]\ntolerance = 7\n", "p");
  ASSERT_TRUE(with_table.config);
  EXPECT_EQ(with_table.config->tolerance, 7);
  // No table: passed over, not an error.
  for (const char* text : {"[project]\nname = \"x\"\n", "[tool.other]\nx = 1\n", ""}) {
    const ConfigParse parsed = parse_pyproject_toml(text, "p");
    EXPECT_FALSE(parsed.config) << text;
    EXPECT_FALSE(parsed.error) << text;
  }
  // A "tool" or "plover" that exists but is no table is an error, unlike one that is absent.
  EXPECT_TRUE(parse_pyproject_toml("tool = 3\n", "p").error);
  EXPECT_TRUE(parse_pyproject_toml("[tool]\nplover = 3\n", "p").error);
  EXPECT_TRUE(parse_pyproject_toml("[tool.plover]\ntolerance = 1.5\n", "p").error);
}

TEST(PloverConfig, DefaultsWithoutFileOrSettings) {
  const lvs::LvsConfig config = PloverConfig{}.to_lvs_config(LvsSettings{});
  EXPECT_EQ(config.tolerance_nm, 1);
  EXPECT_TRUE(config.use_pins);
  EXPECT_TRUE(config.short_layers.empty());
  EXPECT_TRUE(config.connected_layers.empty());
  // The default is an empty set of groups, not the automatic choice.
  EXPECT_EQ(config.equivalent_ports, lvs::EquivalentPorts{lvs::EquivalentPortGroups{}});
  EXPECT_FALSE(config.top_cell);
  EXPECT_EQ(config.rules, lvs::Rules::Standard);
}

// The same file is merged three times: with nothing given, with nearly everything given, and with
// a tolerance whose flag is not set.
TEST(PloverConfig, FrontEndWinsThenFile) {
  PloverConfig file;
  file.tolerance = 9;
  file.top_cell = "file_top";
  file.short_layers = std::vector<shorts::LayerKey>{{1, 0}};
  file.connected_layers = std::vector<shorts::ConnectedLayers>{{{1, 0}, {2, 0}}};
  file.equivalent_ports = EquivalentPortsTable{{"pad", {"e1", "e2"}}};
  file.use_pins = false;
  file.rules = lvs::Rules::Tilewright;

  const lvs::LvsConfig from_file = file.to_lvs_config(LvsSettings{});
  EXPECT_EQ(from_file.rules, lvs::Rules::Tilewright);
  EXPECT_EQ(from_file.tolerance_nm, 9);
  EXPECT_EQ(from_file.top_cell, "file_top");
  EXPECT_EQ(from_file.short_layers, (std::vector<shorts::LayerKey>{{1, 0}}));
  EXPECT_EQ(from_file.connected_layers.size(), 1u);
  // The file's table arrives as the checker's own group type, with names and ports unchanged.
  EXPECT_EQ(from_file.equivalent_ports,
            lvs::EquivalentPorts{(lvs::EquivalentPortGroups{{"pad", {"e1", "e2"}}})});
  EXPECT_FALSE(from_file.use_pins);

  LvsSettings given;
  // The tolerance is a plain number, so its value cannot show whether anyone set it; this flag
  // does.
  given.tolerance_given = true;
  given.tolerance = 1;  // given explicitly: wins even at the default value
  given.short_layers = std::vector<shorts::LayerKey>{};  // present though empty
  given.connected_layers = std::vector<shorts::ConnectedLayers>{};
  given.equivalent_ports = lvs::EquivalentPorts{lvs::AutoEquivalentPorts{}};
  given.use_pins = true;
  given.top_cell = "mine";
  const lvs::LvsConfig merged = file.to_lvs_config(given);
  EXPECT_EQ(merged.tolerance_nm, 1);
  // An empty list from the front end replaces the file's layers, so the merge must ask whether a
  // list is present, not whether it has entries. Otherwise a user could not switch off what the
  // file sets.
  EXPECT_TRUE(merged.short_layers.empty());
  EXPECT_TRUE(merged.connected_layers.empty());
  EXPECT_EQ(merged.equivalent_ports, lvs::EquivalentPorts{lvs::AutoEquivalentPorts{}});
  EXPECT_TRUE(merged.use_pins);
  EXPECT_EQ(merged.top_cell, "mine");

  LvsSettings not_given;
  not_given.tolerance = 4;  // a value without the flag is ignored
  // The file's 9 comes through, not the 4.
  EXPECT_EQ(file.to_lvs_config(not_given).tolerance_nm, 9);
}

}  // namespace
}  // namespace plover::config
