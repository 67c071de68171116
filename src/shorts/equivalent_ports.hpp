#pragma once
// Equivalent ports from geometry: the ports of one cell that lie on one
// connected shape of the checked layers are one electrical node.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "gds/layout.hpp"
#include "shorts/layer_key.hpp"
#include "shorts/layer_polygons.hpp"
#include "shorts/short_error.hpp"

namespace plover::shorts {

// Ports of every instance of `component` that one shape joins.
struct DerivedPortGroup {
  std::string component;
  std::vector<std::string> ports;  // two or more, ascending byte order (duplicates kept)

  bool operator==(const DerivedPortGroup&) const = default;
};

// How far (database units) a port may lie outside a shape's bounding box
// and still be taken as on that shape.
inline constexpr double kPortShapeMargin = 10.0;

// For every cell with two or more metadata ports (in the layout's port
// metadata order): its polygons on the checked layers (references followed,
// cell coordinates) are joined where they touch or overlap on one short
// layer, or across a connected pair; each port goes to the first polygon
// (in layer-list order, then element order) whose bounding box, widened by
// kPortShapeMargin on every side, holds it; each joined shape holding two or
// more ports gives a group, shapes in the order their first port was
// assigned. Empty when both layer lists are. Fails only when nested
// references place more polygon points than kMaxPlacedPolygonPoints, when
// a polygon crosses itself more than kMaxPolygonSelfCrossings times, or
// when joining the shapes passes kMaxOverlappingBoxPairs or
// kMaxShapeEdgeTests.
Result<std::vector<DerivedPortGroup>> derive_equivalent_ports(const gds::GdsData& layout,
                                                              const std::vector<LayerKey>& short_layers,
                                                              const std::vector<ConnectedLayers>& connected_layers,
                                                              std::uint64_t point_limit = kMaxPlacedPolygonPoints);

// Whether two closed rings share a point (touching counts): an edge of one
// meets an edge of the other, or one lies inside the other (even-odd).
bool polygons_intersect(std::span<const GeoPoint> a, std::span<const GeoPoint> b);

}  // namespace plover::shorts
