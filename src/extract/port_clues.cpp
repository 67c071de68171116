#include "extract/port_clues.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "common/angles.hpp"
#include "common/limits.hpp"
#include "common/rounding.hpp"

namespace plover::extract {

namespace {

ClueSide side_of(const PlacedPortFacts& facts, std::uint32_t index) {
  const PlacedPort& port = facts.ports[index];
  return {port.instance, port.name, port.cross_section, facts.port_types[index],
          port.width == kNoWidth ? PortWidth() : facts.widths[port.width]};
}

// Both given and different; with `missing_differs`, also one given alone.
bool names_differ(std::uint32_t a, std::uint32_t b, std::uint32_t none, bool missing_differs) {
  if (a == none || b == none) return missing_differs && a != b;
  return a != b;
}

// A cell of the search grid, `size` nanometres on a side.
struct CellKey {
  std::int64_t column = 0;
  std::int64_t row = 0;
  bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
  std::size_t operator()(const CellKey& key) const noexcept {
    return std::hash<std::int64_t>{}(key.column * 0x9E3779B97F4A7C15ULL ^ key.row);
  }
};

// The cell of a point, or none for a point no grid holds.
std::optional<CellKey> cell_of(const PlacedPort& port, double cell_nm) {
  const double column = std::floor(1000.0 * port.x / cell_nm);
  const double row = std::floor(1000.0 * port.y / cell_nm);
  constexpr double kBound = 4.0e18;  // keeps neighbours +-1 inside int64
  if (!(std::fabs(column) < kBound && std::fabs(row) < kBound)) return std::nullopt;
  return CellKey{static_cast<std::int64_t>(column), static_cast<std::int64_t>(row)};
}

}  // namespace

double default_clue_radius_um(std::int64_t tolerance_nm) {
  return std::max(10.0 * static_cast<double>(tolerance_nm) / 1000.0, 2.0);
}

PortClue clue_of(const PlacedPortFacts& facts, std::uint32_t port, std::uint32_t other, std::int64_t tolerance_nm,
                 bool missing_differs) {
  const PlacedPort& a = facts.ports[port];
  const PlacedPort& b = facts.ports[other];
  PortClue clue{side_of(facts, port), side_of(facts, other)};
  clue.dx_nm = to_nanometres(b.x - a.x);
  clue.dy_nm = to_nanometres(b.y - a.y);
  clue.facing_difference_deg = std::fabs(fmod_360(std::fabs(a.orientation - b.orientation)) - 180.0);
  std::uint8_t differences = 0;
  const bool farther = exceeds_tolerance(b.x - a.x, tolerance_nm) || exceeds_tolerance(b.y - a.y, tolerance_nm);
  if (farther) differences |= kFartherThanTolerance;
  else if (clue.dx_nm != 0 || clue.dy_nm != 0) differences |= kOffset;
  // The matching's own test: strictly below one degree off (NaN faces nothing).
  if (!(clue.facing_difference_deg < 1.0)) differences |= kNotFacing;
  if (a.instance == b.instance) differences |= kSameInstance;
  if (names_differ(clue.port.port_type, clue.other.port_type, kNoPortType, missing_differs))
    differences |= kPortTypesDiffer;
  if (names_differ(a.cross_section, b.cross_section, kNoCrossSection, missing_differs))
    differences |= kCrossSectionsDiffer;
  if (clue.port.width && clue.other.width && *clue.port.width != *clue.other.width) differences |= kWidthsDiffer;
  clue.differences = differences;
  return clue;
}

Result<std::vector<PortClue>> nearest_port_clues(const PlacedPortFacts& facts, const std::vector<std::uint32_t>& open,
                                                 std::int64_t tolerance_nm, double radius_um) {
  std::vector<PortClue> clues(open.size());
  if (open.empty()) return clues;
  // A grid of cells one radius wide: a port within the radius of an open
  // port lies in the 3 x 3 cells around it. Only the open ports' cells are
  // kept, so one pass over all ports, a lookup each, finds every candidate.
  const double cell_nm = std::max(1.0, std::ceil(1000.0 * radius_um));
  std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash> open_in_cell;
  for (std::uint32_t k = 0; k < open.size(); ++k)
    if (const auto cell = cell_of(facts.ports[open[k]], cell_nm)) open_in_cell[*cell].push_back(k);

  constexpr std::uint32_t kNone = kNoClueInstance;
  std::vector<std::uint32_t> nearest(open.size(), kNone);
  std::vector<double> best(open.size(), radius_um * radius_um);
  std::uint64_t comparisons = 0;
  for (std::uint32_t p = 0; p < facts.ports.size(); ++p) {
    const PlacedPort& port = facts.ports[p];
    const auto cell = cell_of(port, cell_nm);
    if (!cell) continue;
    for (std::int64_t dc = -1; dc <= 1; ++dc) {
      for (std::int64_t dr = -1; dr <= 1; ++dr) {
        const auto found = open_in_cell.find(CellKey{cell->column + dc, cell->row + dr});
        if (found == open_in_cell.end()) continue;
        comparisons += found->second.size();
        if (comparisons > kMaxNearestPortComparisons)
          return PloverError{GdsError{"the layout piles up ports that would need more than " +
                                      std::to_string(kMaxNearestPortComparisons) +
                                      " comparisons to find the nearest port of each open port"}};
        for (const std::uint32_t k : found->second) {
          const std::uint32_t from = open[k];
          if (facts.identity[from] == facts.identity[p]) continue;  // the same instance port
          const double dx = port.x - facts.ports[from].x;
          const double dy = port.y - facts.ports[from].y;
          const double distance = dx * dx + dy * dy;
          // Placed order breaks ties: the first port at a distance stays.
          if (distance < best[k] || (distance == best[k] && nearest[k] == kNone)) {
            best[k] = distance;
            nearest[k] = p;
          }
        }
      }
    }
  }
  for (std::size_t k = 0; k < open.size(); ++k) {
    if (nearest[k] == kNone) {
      clues[k].port = side_of(facts, open[k]);
      continue;
    }
    clues[k] = clue_of(facts, open[k], nearest[k], tolerance_nm);
  }
  return clues;
}

}  // namespace plover::extract
