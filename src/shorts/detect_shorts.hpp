#pragma once
// Geometric shorts: the polygons of two separately routed chains that
// overlap on a short layer, or across a pair of connected layers, directly
// or through chains without ports.

#include <cstdint>
#include <vector>

#include "common/result.hpp"
#include "extract/extraction_result.hpp"
#include "gds/layout.hpp"
#include "netlist/extracted_netlist.hpp"
#include "shorts/chain_polygons.hpp"
#include "shorts/layer_key.hpp"
#include "shorts/short_error.hpp"

namespace plover::shorts {

// Overlaps smaller than this (square micrometres) are slivers, not shorts.
inline constexpr double kMinOverlapAreaUm2 = 0.001;

// The position tolerance (micrometres) the LVS run uses: an overlap whose
// point centroid lies this close to a port, in both x and y, is where two
// chains meet on purpose.
inline constexpr double kShortPortTolerance = 0.1;

struct ShortCheckInput {
  const gds::GdsData& layout;
  const netlist::ExtractedNetlist& netlist;  // instance names as the run maps them
  const extract::NetEnds* ends = nullptr;    // its nets, when an extraction numbers them
  const std::vector<LayerKey>& short_layers;
  const std::vector<ConnectedLayers>& connected_layers;
  const extract::PortGeometryTable& port_positions;
  const extract::FlattenSet& cell_names;  // components opened up into sub-instances
  double position_tolerance = kShortPortTolerance;
  const gds::ComponentPortTable& component_ports;
  const InstanceNameMap& instance_mapping;  // layout -> schematic instance names
  std::uint64_t point_limit = kMaxPlacedPolygonPoints;  // see PolygonBudget
};

// The shorts of a layout: first the same-layer ones (short layers in list
// order, each pair of chains reported once, for the first layer it
// overlaps on), then the cross-layer ones, grouped through chains without
// ports. Within a layer, pairs come in ascending chain index order; chain
// indices follow the netlist's first-appearance order (see
// build_chain_assignment), so the result never depends on hash order.
//
// Empty without layers, without a top cell, or without polygons on the
// checked layers. Fails (a GdsError) only when nested references place more
// polygon points than the point limit, when a polygon crosses itself more
// than kMaxPolygonSelfCrossings times, or when the shapes overlap in more
// box pairs, or need more points to compute their overlaps, than
// kMaxOverlappingBoxPairs and kBaseOverlapPoints (with its share per
// placed point) allow.
Result<std::vector<ShortError>> detect_shorts(const ShortCheckInput& input);

// The layer keys of the short layers and of both sides of every connected
// pair, each once, in first-mention order.
LayerList checked_layers(const std::vector<LayerKey>& short_layers,
                         const std::vector<ConnectedLayers>& connected_layers);

}  // namespace plover::shorts
