#pragma once
// Project configuration: LVS settings stored in "plover.toml" or in the
// [tool.plover] table of "pyproject.toml", found by walking up from the
// working directory, and merged with what a front end was given.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lvs/lvs_config.hpp"
#include "shorts/layer_key.hpp"

namespace plover::config {

// equivalent-ports = "auto" (exactly so).
struct AutoLiteral {
  bool operator==(const AutoLiteral&) const = default;
};
// equivalent-ports as a table: component -> its equivalent port names. The
// file's key order is not kept; the table iterates by component name.
using EquivalentPortsTable = std::map<std::string, std::vector<std::string>>;
using EquivalentPortsConfig = std::variant<AutoLiteral, EquivalentPortsTable>;

// What a front end was given; absent (or, for the tolerance, not given)
// means "let the file decide".
struct LvsSettings {
  bool tolerance_given = false;
  std::int64_t tolerance = lvs::kDefaultLvsToleranceNm;
  std::optional<std::vector<shorts::LayerKey>> short_layers;
  std::optional<std::vector<shorts::ConnectedLayers>> connected_layers;
  std::optional<lvs::EquivalentPorts> equivalent_ports;
  std::optional<bool> use_pins;
  std::optional<std::string> top_cell;
  std::optional<lvs::Rules> rules;
};

// One optional value per key of the file; keys it does not know are ignored.
struct PloverConfig {
  std::optional<std::int64_t> tolerance;                                 // tolerance
  std::optional<std::string> top_cell;                                   // top-cell
  std::optional<std::vector<shorts::LayerKey>> short_layers;             // short-layers
  std::optional<std::vector<shorts::ConnectedLayers>> connected_layers;  // connected-layers
  std::optional<EquivalentPortsConfig> equivalent_ports;                 // equivalent-ports
  std::optional<bool> use_pins;                                          // use-pins
  std::optional<lvs::Rules> rules;                                       // rules

  bool operator==(const PloverConfig&) const = default;

  // The first usable file from the working directory upward; every key
  // absent when there is none. Never fails: a file that cannot be read, is
  // not TOML or holds a wrongly typed key is passed over, and when `skipped`
  // is given one text "ignoring {file}: {reason}" is added for it, so the
  // front end can say why the user's settings did not apply. Missing files
  // and a pyproject.toml without [tool.plover] are passed over in silence.
  // The file used adds one text per key it does not know (the front ends
  // show every text as a warning).
  static PloverConfig load(std::vector<std::string>* skipped = nullptr);
  // The same search, starting in `directory`.
  static PloverConfig load_from(const std::filesystem::path& directory, std::vector<std::string>* skipped = nullptr);

  // The settings of one run: each front-end value wins, then the file's,
  // then the built-in default.
  lvs::LvsConfig to_lvs_config(const LvsSettings& settings) const;
};

// The text of a plover.toml, or of a pyproject.toml's [tool.plover] table,
// read into the record; nothing when a pyproject.toml has no such table.
// The error is the reason the text is unusable.
struct ConfigParse {
  std::optional<PloverConfig> config;  // absent: a pyproject.toml without the table
  std::optional<std::string> error;    // set: unusable
  std::vector<std::string> warnings = {};  // unknown keys of a usable table (known_keys.hpp)
};
ConfigParse parse_plover_toml(const std::string& text, const std::string& source_name);
ConfigParse parse_pyproject_toml(const std::string& text, const std::string& source_name);

}  // namespace plover::config
