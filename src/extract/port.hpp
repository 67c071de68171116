#pragma once
// Ports carried from a cell into top-cell coordinates, and the placement
// that carries them.

#include <cstdint>
#include <limits>
#include <optional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/placement.hpp"

namespace plover::extract {

using plover::Placement;

// A port placed in top-cell coordinates; positions and width in micrometres.
struct Port {
  std::optional<double> width;
  std::string name;
  std::optional<std::string> cross_section;
  double x = 0.0;
  double y = 0.0;
  double orientation = 0.0;  // degrees, the direction the port faces

  bool operator==(const Port&) const = default;
};

// Marks a PlacedPort of no cross-section and no port type (it matches any).
inline constexpr std::uint32_t kNoCrossSection = std::numeric_limits<std::uint32_t>::max();

// Marks a PlacedPort without a width.
inline constexpr std::uint32_t kNoWidth = std::numeric_limits<std::uint32_t>::max();

// One port of one placed instance, in the compact form the matching works
// on: the instance and the names are small ids (interned by the extractor),
// so comparing them never touches a string. Equal ids mean equal texts.
struct PlacedPort {
  std::uint32_t instance = 0;
  std::uint32_t name = 0;
  std::uint32_t kind = kNoCrossSection;  // its port type and cross-section (PortKinds)
  std::uint32_t width = kNoWidth;  // interned by the extractor; in what would be padding
  double x = 0.0;  // micrometres, top-cell coordinates
  double y = 0.0;
  double orientation = 0.0;  // degrees
};

// Millions of these are held at once.
static_assert(sizeof(PlacedPort) == 40);

// Leaves the elements a table is sized with unwritten (they are plain
// aggregates, whose storage alone makes them): the walk sizes the port
// table once and fills its parts in parallel, and filling it with
// defaults first would touch every fresh page on one thread.
template <class T>
struct UnwrittenAllocator : std::allocator<T> {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  template <class U>
  struct rebind {
    using other = UnwrittenAllocator<U>;
  };
  UnwrittenAllocator() = default;
  template <class U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// The placed ports, by their place in the walk.
using PlacedPorts = std::vector<PlacedPort, UnwrittenAllocator<PlacedPort>>;

}  // namespace plover::extract
