#pragma once
// Layer keys: a (layer, datatype) pair naming the polygons that the short
// check and the geometric equivalent-port derivation look at, and the pairs
// of such keys that a via or contact connects.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace plover::shorts {

// GDS boundaries carry 16-bit values; they are widened before comparison.
struct LayerKey {
  std::int32_t layer = 0;
  std::int32_t datatype = 0;

  bool operator==(const LayerKey&) const = default;
  auto operator<=>(const LayerKey&) const = default;
};

struct LayerKeyHash {
  std::size_t operator()(const LayerKey& key) const noexcept {
    auto bits = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.layer)) << 32) |
                static_cast<std::uint32_t>(key.datatype);
    return std::hash<std::uint64_t>{}(bits);
  }
};

// Two layers whose overlapping shapes are one conductor.
using ConnectedLayers = std::pair<LayerKey, LayerKey>;

}  // namespace plover::shorts
