#pragma once
// The polygons of one cell on the layers a short check looks at, and the
// budget that keeps nested placements from multiplying them without end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/limits.hpp"
#include "common/result.hpp"
#include "shorts/layer_key.hpp"
#include "shorts/short_error.hpp"

namespace plover::shorts {

// The checked layer keys of one run, each once, in first-mention order. A
// cell's polygons are kept per position in this list, so every walk over
// layers goes in this fixed order.
using LayerList = std::vector<LayerKey>;

// Position of a (layer, datatype) in the list, or -1.
inline int layer_index(const LayerList& layers, std::int32_t layer, std::int32_t datatype) {
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].layer == layer && layers[i].datatype == datatype) return static_cast<int>(i);
  return -1;
}

// Polygons of one layer key: point lists end to end, `ends[k]` one past the
// last point of polygon k. Inside a cell the points are database units
// relative to the cell origin (doubles, since references may rotate by any
// angle).
struct PolygonList {
  std::vector<GeoPoint> points;
  std::vector<std::size_t> ends;

  std::size_t size() const { return ends.size(); }
  bool empty() const { return ends.empty(); }
  std::span<const GeoPoint> polygon(std::size_t k) const {
    const std::size_t begin = k == 0 ? 0 : ends[k - 1];
    return {points.data() + begin, ends[k] - begin};
  }
  void append(std::span<const GeoPoint> polygon) {
    points.insert(points.end(), polygon.begin(), polygon.end());
    ends.push_back(points.size());
  }
};

// One PolygonList per entry of the run's LayerList.
struct LayerPolygons {
  std::vector<PolygonList> layers;

  bool empty() const {
    for (const PolygonList& list : layers)
      if (!list.empty()) return false;
    return true;
  }
};

// kMaxPlacedPolygonPoints (common/limits.hpp) bounds the points one run places.

// Counts the points a run places and fails once they pass the bound.
class PolygonBudget {
 public:
  explicit PolygonBudget(std::uint64_t limit = kMaxPlacedPolygonPoints) : remaining_(limit), limit_(limit) {}

  Status take(std::uint64_t points) {
    if (points > remaining_)
      return PloverError{GdsError{"the layout places more than " + std::to_string(limit_) +
                                  " polygon points on the checked layers"}};
    remaining_ -= points;
    return success();
  }

 private:
  std::uint64_t remaining_;
  std::uint64_t limit_;
};

// Counts one kind of geometry work of a run (box pairs, points handed to
// the boolean engine, edge tests) against its bound in common/limits.hpp;
// the caller's error says what overflowed.
class WorkBudget {
 public:
  explicit WorkBudget(std::uint64_t limit) : remaining_(limit), limit_(limit) {}

  // False, taking nothing, when the amount is more than is left.
  bool take(std::uint64_t amount) {
    if (amount > remaining_) {
      exhausted_ = true;
      return false;
    }
    remaining_ -= amount;
    return true;
  }
  std::uint64_t limit() const { return limit_; }
  bool exhausted() const { return exhausted_; }

 private:
  std::uint64_t remaining_;
  std::uint64_t limit_;
  bool exhausted_ = false;
};

}  // namespace plover::shorts
