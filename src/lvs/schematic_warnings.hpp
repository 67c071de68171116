#pragma once
// Warnings where a typo silently changes what the check compares: a
// schematic net, connection, route link or port naming an instance its cell
// does not have (the comparison then reports a missing net, not the typo),
// a top cell that names no schematic cell (the first cell is compared
// instead), and "auto" equivalent ports without the layers they derive from.

#include <string>
#include <vector>

#include "lvs/lvs_config.hpp"
#include "schematic/schematic_loader.hpp"

namespace plover::lvs {

// The texts, each without the "Warning: " a front end puts before it.
std::vector<std::string> schematic_warnings(const netlist::RecursiveSchematic& schematic, const LvsConfig& config);

// Only the configuration's: "auto" equivalent ports with neither short nor
// connected layers.
std::vector<std::string> config_warnings(const LvsConfig& config);

}  // namespace plover::lvs
