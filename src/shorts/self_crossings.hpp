#pragma once
// How often a polygon's outline crosses itself. The boolean engine's time
// grows with the square of the crossings: a 1,001-point star (an 8.7 kB
// file) crosses itself some 250,000 times and took 81 s and 484 MB, so such
// polygons are refused before they reach it.

#include <cstdint>
#include <span>

#include "gds/stream_reader.hpp"

namespace plover::shorts {

// Pairs of edges of the closed outline (the closing point may repeat the
// first) that meet, neighbours along the outline not counted, or `limit`
// + 1 as soon as there are more than `limit`. Repeated consecutive points
// are one point. A sweep in y compares only edges whose y ranges overlap:
// near-linear for the outlines layouts draw, at most n^2 / 2 tests.
std::uint64_t count_self_crossings(std::span<const gds::GdsPoint> outline, std::uint64_t limit);

}  // namespace plover::shorts
