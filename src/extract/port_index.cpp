#include "extract/port_index.hpp"

#include <algorithm>
#include <limits>

#include "extract/rounding.hpp"

namespace plover::extract {

namespace {

bool grid_order(const GridEntry& a, const GridEntry& b) {
  if (a.column != b.column) return a.column < b.column;
  if (a.row != b.row) return a.row < b.row;
  return a.port < b.port;
}

}  // namespace

PortIndex::PortIndex(const std::vector<PlacedPort>& ports, std::int64_t tolerance_nm)
    : cell_size_(tolerance_nm >= 2 ? tolerance_nm : 1) {
  entries_.reserve(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    entries_.push_back({floor_div(to_nanometres(ports[i].x), cell_size_),
                        floor_div(to_nanometres(ports[i].y), cell_size_), static_cast<std::uint32_t>(i)});
  }
  std::sort(entries_.begin(), entries_.end(), grid_order);
}

void PortIndex::candidates(std::int64_t x, std::int64_t y, std::vector<std::uint32_t>& out) const {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t column = floor_div(x, cell_size_);
  const std::int64_t row = floor_div(y, cell_size_);
  const std::int64_t low_row = row == kMin ? kMin : row - 1;
  const std::int64_t high_row = row == kMax ? kMax : row + 1;
  for (int d = -1; d <= 1; ++d) {
    if ((d < 0 && column == kMin) || (d > 0 && column == kMax)) continue;
    const std::int64_t at = column + d;
    auto first = std::lower_bound(entries_.begin(), entries_.end(), at, [&](const GridEntry& e, std::int64_t c) {
      return detail::entry_before(e, c, low_row);
    });
    for (; first != entries_.end() && !detail::entry_after(*first, at, high_row); ++first) out.push_back(first->port);
  }
}

}  // namespace plover::extract
