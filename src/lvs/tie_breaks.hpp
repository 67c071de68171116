#pragma once
// What tells apart layout instances stacked at one spot when they are paired
// with schematic instances: the cell's settings, then the turn and mirror.

#include <vector>

#include "extract/extraction_result.hpp"
#include "gds/metadata.hpp"
#include "lvs/processed_schematic.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::lvs {

// What tells apart layout instances equally near a schematic instance: the
// schematic's settings (by name), and per layout instance (by place) its
// pose, whose cell's settings are `cell_settings` (null for none).
struct TieBreaks {
  const SchematicSettings* schematic_settings = nullptr;
  const extract::InstancePoses* poses = nullptr;
  const std::vector<const gds::CellSettings*>* cell_settings = nullptr;
};

// Whether a schematic instance's settings are a layout cell's: the same
// keys, each with an equal value (numbers by value, whatever their kind).
bool settings_equal(const netlist::Settings& schematic, const gds::CellSettings& layout);

// How well a layout instance with `pose` fits a schematic instance with
// `settings` and `placement` (either may be null) among others equally near
// (lower is better): its cell's settings (from `cell_settings`, by the
// pose's cell) are the schematic instance's (0, 1), and it is turned and
// mirrored alike (0, 2).
int pose_rank(const netlist::Settings* settings, const SchematicPosition* placement, const extract::InstancePose& pose,
              const std::vector<const gds::CellSettings*>& cell_settings);

}  // namespace plover::lvs
