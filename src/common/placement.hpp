#pragma once
// Where a cell is placed, as extraction, the LVS comparison and the geometry
// of shorts all read it.

#include <cstdint>

namespace plover {

// How a cell is placed: origin in database units, rotation in degrees
// counter-clockwise, and a reflection about the x axis applied first.
struct Placement {
  std::int64_t x = 0;
  std::int64_t y = 0;
  double rotation = 0.0;
  bool mirrored = false;

  bool operator==(const Placement&) const = default;
};

}  // namespace plover
