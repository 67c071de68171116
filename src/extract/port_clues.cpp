#include "extract/port_clues.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "common/angles.hpp"
#include "common/limits.hpp"
#include "common/rounding.hpp"
#include "extract/port_index.hpp"

namespace plover::extract {

namespace {

ClueSide side_of(const PlacedPortFacts& facts, std::uint32_t index) {
  const PlacedPort& port = facts.ports[index];
  return {port.instance, port.name, cross_section_of(facts, port), facts.port_types[index],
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

// The cell of a point, or none for a point no grid holds.
// `per_cell` is 1000 / the cell's width in nanometres: cells per micrometre.
std::optional<CellKey> cell_of(const PlacedPort& port, double per_cell) {
  const double column = std::floor(port.x * per_cell);
  const double row = std::floor(port.y * per_cell);
  constexpr double kBound = 4.0e18;  // keeps neighbours +-1 inside int64
  if (!(std::fabs(column) < kBound && std::fabs(row) < kBound)) return std::nullopt;
  return CellKey{static_cast<std::int64_t>(column), static_cast<std::int64_t>(row)};
}

// Cells are twice the radius (and a nanometre or two against rounding)
// wide: the disc of the radius around a point then touches its own cell and
// at most the neighbours towards its nearer edges, these four cells.
std::array<CellKey, 4> block_around(const PlacedPort& port, const CellKey& cell, double per_cell) {
  const std::int64_t column = cell.column + (port.x * per_cell - static_cast<double>(cell.column) < 0.5 ? -1 : 1);
  const std::int64_t row = cell.row + (port.y * per_cell - static_cast<double>(cell.row) < 0.5 ? -1 : 1);
  return {cell, CellKey{column, cell.row}, CellKey{cell.column, row}, CellKey{column, row}};
}

// Where the open ports are, by cell: a placed port finds every open port
// within the radius in the cells around its own. The lookups are one
// per placed port (millions) and mostly find nothing, so a bit per hashed
// cell, set for the 3 x 3 cells around each open port, turns most ports away
// before any lookup; the cells themselves are an open-addressing table over
// the open ports' indices grouped by cell.
class OpenPortCells {
 public:
  OpenPortCells(const PlacedPorts& ports, const std::vector<std::uint32_t>& open, double per_cell) {
    std::size_t capacity = 16;
    while (capacity < 2 * open.size()) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    std::size_t bits = std::size_t{1} << 16;
    while (bits < 64 * open.size() && bits < (std::size_t{1} << 27)) bits *= 2;
    near_bits_.assign(bits / 64, 0);
    bit_mask_ = bits - 1;
    // Counted, then placed: each cell's open ports lie together in `grouped_`.
    constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> slot_of(open.size(), kNoSlot);
    for (std::uint32_t k = 0; k < open.size(); ++k) {
      const PlacedPort& port = ports[open[k]];
      const auto cell = cell_of(port, per_cell);
      if (!cell) continue;
      Slot& slot = slot_for(*cell);
      ++slot.count;
      slot_of[k] = static_cast<std::uint32_t>(&slot - slots_.data());
      // The points within the radius of the port lie in these cells.
      for (const CellKey& reach : block_around(port, *cell, per_cell)) mark(reach);
    }
    std::uint32_t next = 0;
    for (Slot& slot : slots_) {
      slot.first = next;
      next += slot.count;
      slot.count = 0;
    }
    grouped_.resize(next);
    for (std::uint32_t k = 0; k < open.size(); ++k) {
      if (slot_of[k] == kNoSlot) continue;
      Slot& slot = slots_[slot_of[k]];
      grouped_[slot.first + slot.count++] = k;
    }
  }

  // Whether an open port may lie within the radius of a point of `cell`.
  bool maybe_near(const CellKey& cell) const {
    const std::size_t bit = hash(cell) & bit_mask_;
    return (near_bits_[bit / 64] >> (bit % 64)) & 1;
  }

  // The open ports (indices into the open list) in one cell, in their order.
  std::span<const std::uint32_t> in(const CellKey& cell) const {
    for (std::size_t at = hash(cell) & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (!slot.used) return {};
      if (slot.cell == cell) return {grouped_.data() + slot.first, slot.count};
    }
  }

 private:
  struct Slot {
    CellKey cell;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool used = false;
  };

  static std::size_t hash(const CellKey& cell) {
    std::uint64_t h = static_cast<std::uint64_t>(cell.column) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<std::uint64_t>(cell.row) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }

  void mark(const CellKey& cell) {
    const std::size_t bit = hash(cell) & bit_mask_;
    near_bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }

  // The cell's slot, claimed when the cell has none yet.
  Slot& slot_for(const CellKey& cell) {
    for (std::size_t at = hash(cell) & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (!slot.used) {
        slot.used = true;
        slot.cell = cell;
        return slot;
      }
      if (slot.cell == cell) return slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<std::uint64_t> near_bits_;
  std::size_t bit_mask_ = 0;
  std::vector<std::uint32_t> grouped_;
};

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
  if (names_differ(clue.port.cross_section, clue.other.cross_section, kNoCrossSection, missing_differs))
    differences |= kCrossSectionsDiffer;
  if (clue.port.width && clue.other.width && *clue.port.width != *clue.other.width) differences |= kWidthsDiffer;
  clue.differences = differences;
  return clue;
}

namespace {

// The nearest open-port candidates found from some of the placed ports.
struct NearestFound {
  std::vector<std::uint32_t> nearest;  // per open port, a placed port or kNoClueInstance
  std::vector<double> best;            // its squared distance
  std::uint64_t comparisons = 0;
  bool too_many = false;
};

// Goes on with `found` over the placed ports [begin, end), as a scan in one
// piece would from `begin`.
void find_nearest(const PlacedPortFacts& facts, const std::vector<std::uint32_t>& open,
                  const OpenPortCells& open_cells, double per_cell, std::uint32_t begin, std::uint32_t end,
                  NearestFound& found) {
  // Consecutive ports mostly share a cell (an instance's, a route's): the
  // last cell's answer is kept.
  CellKey last{std::numeric_limits<std::int64_t>::min(), 0};
  bool last_near = false;
  for (std::uint32_t p = begin; p < end; ++p) {
    const PlacedPort& port = facts.ports[p];
    const auto cell = cell_of(port, per_cell);
    if (!cell) continue;
    if (!(*cell == last)) {
      last = *cell;
      last_near = open_cells.maybe_near(*cell);
    }
    if (!last_near) continue;
    for (const CellKey& reach : block_around(port, *cell, per_cell)) {
      const std::span<const std::uint32_t> near = open_cells.in(reach);
      found.comparisons += near.size();
      if (found.comparisons > kMaxNearestPortComparisons) {
        found.too_many = true;
        return;
      }
      for (const std::uint32_t k : near) {
        const std::uint32_t from = open[k];
        if (facts.identity[from] == facts.identity[p]) continue;  // the same instance port
        const double dx = port.x - facts.ports[from].x;
        const double dy = port.y - facts.ports[from].y;
        const double distance = dx * dx + dy * dy;
        // Placed order breaks ties: the first port at a distance stays.
        if (distance < found.best[k] || (distance == found.best[k] && found.nearest[k] == kNoClueInstance)) {
          found.best[k] = distance;
          found.nearest[k] = p;
        }
      }
    }
  }
}

// `upper`'s finds, made after `lower`'s, joined to them: the lower wins
// ties, as a scan in one piece keeps its earlier port.
NearestFound join_nearest(NearestFound lower, const NearestFound& upper) {
  if (lower.nearest.empty()) return upper;
  if (upper.nearest.empty()) return lower;
  lower.comparisons += upper.comparisons;
  lower.too_many = lower.too_many || upper.too_many;
  for (std::size_t k = 0; k < lower.nearest.size(); ++k) {
    if (upper.nearest[k] != kNoClueInstance &&
        (lower.nearest[k] == kNoClueInstance || upper.best[k] < lower.best[k])) {
      lower.nearest[k] = upper.nearest[k];
      lower.best[k] = upper.best[k];
    }
  }
  return lower;
}

// The scan over every placed port on the arena's threads. Each task goes on
// from where its last range ended and the joins keep range order, so the
// finds are those of a scan in one piece.
NearestFound find_nearest_all(const PlacedPortFacts& facts, const std::vector<std::uint32_t>& open,
                              const OpenPortCells& open_cells, double per_cell, double radius_um) {
  const auto count = static_cast<std::uint32_t>(facts.ports.size());
  return tbb::parallel_reduce(
      tbb::blocked_range<std::uint32_t>(0, count, kEntriesPerWalk), NearestFound{},
      [&](const tbb::blocked_range<std::uint32_t>& range, NearestFound found) {
        if (found.nearest.empty()) {
          found.nearest.assign(open.size(), kNoClueInstance);
          found.best.assign(open.size(), radius_um * radius_um);
        }
        if (!found.too_many) find_nearest(facts, open, open_cells, per_cell, range.begin(), range.end(), found);
        return found;
      },
      [](NearestFound lower, const NearestFound& upper) { return join_nearest(std::move(lower), upper); });
}

}  // namespace

Result<std::vector<PortClue>> nearest_port_clues(const PlacedPortFacts& facts, const std::vector<std::uint32_t>& open,
                                                 std::int64_t tolerance_nm, double radius_um) {
  std::vector<PortClue> clues(open.size());
  if (open.empty()) return clues;
  const double per_cell = 1000.0 / std::max(1.0, std::ceil(2000.0 * radius_um) + 2.0);
  const OpenPortCells open_cells(facts.ports, open, per_cell);
  NearestFound found = find_nearest_all(facts, open, open_cells, per_cell, radius_um);
  if (found.too_many || found.comparisons > kMaxNearestPortComparisons)
    return PloverError{GdsError{"the layout piles up ports that would need more than " +
                                std::to_string(kMaxNearestPortComparisons) +
                                " comparisons to find the nearest port of each open port"}};
  for (std::size_t k = 0; k < open.size(); ++k) {
    if (found.nearest[k] == kNoClueInstance) {
      clues[k].port = side_of(facts, open[k]);
      continue;
    }
    clues[k] = clue_of(facts, open[k], found.nearest[k], tolerance_nm);
  }
  return clues;
}

}  // namespace plover::extract
