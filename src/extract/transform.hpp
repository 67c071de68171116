#pragma once
// Carrying a cell's metadata ports into top-cell coordinates, and composing
// the placements of nested cells.

#include <cstdint>
#include <vector>

#include "extract/port.hpp"
#include "gds/metadata.hpp"

namespace plover::extract {

// A placement with its trigonometry worked out once for all of its points.
struct PlacementFrame {
  Placement placement;
  double cos_r = 1.0;
  double sin_r = 0.0;

  explicit PlacementFrame(const Placement& placement);
  // With the cosine and sine of the rotation already at hand.
  PlacementFrame(const Placement& placement, double cos_rotation, double sin_rotation)
      : placement(placement), cos_r(cos_rotation), sin_r(sin_rotation) {}

  // A point of the placed cell (database units) in the parent's frame,
  // rounded to whole database units: mirror about x, rotate, translate.
  // Saturates at the int64 limits instead of overflowing.
  void apply(std::int64_t px, std::int64_t py, std::int64_t& x, std::int64_t& y) const;
};

// Position (micrometres) and facing (degrees) of one placed metadata port.
struct PortPosition {
  double x = 0.0;
  double y = 0.0;
  double orientation = 0.0;
};

// A port written with an exact transformation keeps its fraction of a
// database unit (and its angle) through the placement.
PortPosition place_port(const gds::RawPort& port, const PlacementFrame& frame, double dbu);

// A port of the top cell itself, where it stands (micrometres).
PortPosition unplaced_port_position(const gds::RawPort& port, double dbu);

// A cell's metadata ports placed by `placement`, in input order; the width is
// scaled to micrometres, names and cross-sections are copied.
std::vector<Port> transform_ports(const std::vector<gds::RawPort>& ports, const Placement& placement, double dbu);

// The placement of a child cell inside a parent placed by `parent`.
Placement compose_placement(const Placement& parent, const Placement& child);
Placement compose_placement(const PlacementFrame& parent, const Placement& child);

}  // namespace plover::extract
