#pragma once
// Polygon booleans on an integer grid (Clipper). Chain geometry arrives in
// micrometres as doubles; it is snapped to a grid of 2^-10 database units
// (coarser only when a layout's coordinates would not fit Clipper's range),
// where whole-unit shapes are exact and the vertices that arbitrary rotations
// and edge crossings produce move by at most half a grid step. Overlap areas
// then agree with exact arithmetic to about (perimeter x 2^-11 database
// units): for a 1 nm unit and an overlap of 10 um perimeter, 5e-6 square
// micrometres, far below the 0.001 threshold of the short check.
//
// Each input polygon is filled by the even-odd rule on its own, and a set of
// polygons means the union of their regions (not the even-odd combination
// of all their rings, which would cancel where two polygons overlap).

#include <polyclipping/clipper.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "shorts/layer_polygons.hpp"
#include "shorts/short_error.hpp"

namespace plover::shorts {

using GridPoint = ClipperLib::IntPoint;
using GridPath = ClipperLib::Path;  // an open ring: the first point is not repeated

// Inclusive bounds; boxes that share only an edge or a corner touch.
struct GridBox {
  ClipperLib::cInt min_x = 0;
  ClipperLib::cInt min_y = 0;
  ClipperLib::cInt max_x = -1;
  ClipperLib::cInt max_y = -1;

  static GridBox of(const GridPath& path);
  bool touches(const GridBox& other) const {
    return min_x <= other.max_x && other.min_x <= max_x && min_y <= other.max_y && other.min_y <= max_y;
  }
  void include(const GridBox& other);
};

// Micrometres <-> grid units.
struct GridFrame {
  double units_per_um = 1024000.0;  // 2^10 units per 1 nm database unit

  // The finest grid of at most 2^10 units per database unit on which every
  // coordinate of `extent_um` (the largest absolute coordinate) stays within
  // 2^60 units, well inside Clipper's range.
  static GridFrame for_extent(double extent_um, double dbu);

  GridPoint to_grid(const GeoPoint& point) const;
  GeoPoint to_um(const GridPoint& point) const { return {point.X / units_per_um, point.Y / units_per_um}; }
  double to_um2(double grid_area) const { return grid_area / units_per_um / units_per_um; }
  // A closed ring in micrometres to a grid path (the closing point dropped).
  GridPath path_of(const Ring& ring) const;
  // A grid path to a closed ring in micrometres.
  Ring ring_of(const GridPath& path) const;
};

// One polygon of a region: an outer ring (counter-clockwise) and its holes
// (clockwise). Islands inside holes are polygons of their own.
struct GridShape {
  GridPath outer;
  ClipperLib::Paths holes;
  GridBox box;

  // |outer| minus the holes, in square grid units.
  double area() const;
};

// The region covered by the polygons, each filled by the even-odd rule on
// its own (self-crossing and repeated points allowed; zero-area polygons
// cover nothing). Convex simple polygons skip the boolean engine.
std::vector<GridShape> union_region(std::span<const GridPath> polygons);

// The intersection of two regions, each given as disjoint shapes.
std::vector<GridShape> intersect_regions(std::span<const GridShape* const> a, std::span<const GridShape* const> b);

// Whether the path is a convex polygon winding once (turns all one way,
// no reversal), so that its even-odd region is its nonzero region.
bool is_convex_simple(const GridPath& path);

// All pairs (i, j), i < j, of boxes that touch, by a sweep along x: boxes
// apart in x are never compared. Pairs come in no particular order. Each
// pair is taken from one budget and each comparison from the other; nothing
// once either runs out (n boxes on one spot make n^2 / 2 pairs, n boxes in
// a column n^2 / 2 comparisons).
using BoxPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
struct SweepBudgets {
  WorkBudget& pairs;
  WorkBudget& comparisons;
};
std::optional<BoxPairs> touching_pairs(std::span<const GridBox> boxes, const SweepBudgets& budgets);
// All pairs (i in a, j in b) of touching boxes.
std::optional<BoxPairs> touching_pairs(std::span<const GridBox> a, std::span<const GridBox> b,
                                       const SweepBudgets& budgets);
// The error of a sweep that gave up: which of its budgets ran out, for the
// shapes `where` ("on layer 1/0", "of cell 'x'").
PloverError sweep_overflow(const WorkBudget& pairs, const WorkBudget& comparisons, const std::string& where);

}  // namespace plover::shorts
