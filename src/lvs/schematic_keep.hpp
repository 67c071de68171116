#pragma once
// What an LVS run reads of its schematic. A comparison of connectivity
// needs neither the instances' settings nor the placements' entries other
// than "x" and "y", which are most of a large schematic's memory; the
// settings check needs the settings. The run reads the text again whole in
// the rare case that needs the rest (stacked instances, instances inside
// opened cells paired by position).

#include "schematic/netlist_reading.hpp"

namespace plover::lvs {

inline netlist::NetlistKeep schematic_keep_for_comparison(bool check_settings) {
  return {.instance_settings = check_settings, .placement_extras = false};
}

}  // namespace plover::lvs
