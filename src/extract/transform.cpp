/*
 * Carries a cell's ports into its parent's coordinates and folds nested placements into one. Port
 * placement and composition both work from a PlacementFrame, which takes the cosine and sine once.
 * Whole-unit ports are rounded to database units and then scaled by dbu, while exact ports stay in
 * floating-point micrometres. Mirroring comes before rotation on both paths, so y and the facing
 * must flip together.
 */
#include "extract/transform.hpp"

#include <cmath>
#include <numbers>

#include "common/angles.hpp"
#include "common/rounding.hpp"

namespace plover::extract {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

}  // namespace

PlacementFrame::PlacementFrame(const Placement& placement_)
    : placement(placement_),
      cos_r(std::cos(placement_.rotation * kRadiansPerDegree)),
      sin_r(std::sin(placement_.rotation * kRadiansPerDegree)) {}

// The turned offset is rounded before the integer origin is added, so a large origin loses no
// digits in a double. With origin (1000, 0), rotation 90 and mirroring, the point (10, 5) gives q
// = -5 and lands on (1005, 10).
void PlacementFrame::apply(std::int64_t px, std::int64_t py, std::int64_t& x, std::int64_t& y) const {
  // Mirrored in double: negating INT64_MIN as an integer would overflow.
  const double fx = static_cast<double>(px);
  const double q = placement.mirrored ? -static_cast<double>(py) : static_cast<double>(py);
  x = saturating_add(placement.x, round_to_int64(cos_r * fx - sin_r * q));
  y = saturating_add(placement.y, round_to_int64(sin_r * fx + cos_r * q));
}

namespace {

// A port written with an exact transformation, kept off the grid: turned in
// micrometres and moved by the placement's origin, rounded by nothing until
// matching rounds to nanometres.
PortPosition place_exact_port(const gds::ExactPortTransform& exact, const PlacementFrame& frame,
                                                double dbu) {
  const Placement& placement = frame.placement;
  const double q = placement.mirrored ? -exact.y_um : exact.y_um;
  // Mirroring about x negates an angle, so a facing of 30 becomes 330 before the rotation is
  // added.
  const double facing = placement.mirrored ? 360.0 - exact.angle : exact.angle;
  // Only the origin is scaled by dbu, since the offset is already in micrometres.
  return {dbu * static_cast<double>(placement.x) + (frame.cos_r * exact.x_um - frame.sin_r * q),
          dbu * static_cast<double>(placement.y) + (frame.sin_r * exact.x_um + frame.cos_r * q),
          fmod_360(placement.rotation + facing)};
}

}  // namespace

PortPosition place_port(const gds::RawPort& port, const PlacementFrame& frame, double dbu) {
  if (port.exact)
    return place_exact_port(*port.exact, frame, dbu);
  std::int64_t x = 0;
  std::int64_t y = 0;
  frame.apply(port.x, port.y, x, y);
  const double facing = frame.placement.mirrored ? 360.0 - port.rotation : static_cast<double>(port.rotation);
  return {dbu * static_cast<double>(x), dbu * static_cast<double>(y),
          fmod_360(frame.placement.rotation + facing)};
}

PortPosition unplaced_port_position(const gds::RawPort& port, double dbu) {
  if (port.exact) return {port.exact->x_um, port.exact->y_um, port.exact->angle};
  return {dbu * static_cast<double>(port.x), dbu * static_cast<double>(port.y), static_cast<double>(port.rotation)};
}

std::vector<Port> transform_ports(const std::vector<gds::RawPort>& ports, const Placement& placement, double dbu) {
  const PlacementFrame frame(placement);
  std::vector<Port> placed;
  placed.reserve(ports.size());
  for (const gds::RawPort& raw : ports) {
    const PortPosition position = place_port(raw, frame, dbu);
    Port& port = placed.emplace_back();
    // Turning and mirroring keep lengths, so scaling is enough; a port without a width keeps
    // Port's default.
    if (raw.width) port.width = dbu * static_cast<double>(*raw.width);
    port.name = raw.name;
    port.cross_section = raw.cross_section;
    port.x = position.x;
    port.y = position.y;
    port.orientation = position.orientation;
  }
  return placed;
}

Placement compose_placement(const Placement& parent, const Placement& child) {
  return compose_placement(PlacementFrame(parent), child);
}

// The child's origin is carried as an ordinary point, so it is rounded at each level of nesting. A
// mirrored parent at 90 with a child at 30 gives 90 - 30 + 360 = 420, which folds to 60.
Placement compose_placement(const PlacementFrame& frame, const Placement& child) {
  const Placement& parent = frame.placement;
  Placement composed;
  frame.apply(child.x, child.y, composed.x, composed.y);
  // A mirrored parent reverses the sense of the child's rotation.
  composed.rotation = parent.mirrored ? fmod_360(parent.rotation - child.rotation + 360.0)
                                      : fmod_360(child.rotation + parent.rotation);
  // Two mirrorings cancel out.
  composed.mirrored = parent.mirrored != child.mirrored;
  return composed;
}

}  // namespace plover::extract
