#include "extract/port_index.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <type_traits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include "common/rounding.hpp"

namespace plover::extract {

namespace {

template <class Entry>
bool grid_less(const Entry& a, const Entry& b) {
  if (a.column != b.column) return a.column < b.column;
  if (a.row != b.row) return a.row < b.row;
  return a.port < b.port;
}

// The distance from `min` to `max`: unsigned subtraction wraps to the exact
// distance, which fits in 64 bits.
std::uint64_t span(std::int64_t min, std::int64_t max) {
  return static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
}

// Ports per task when the grid is built on the arena's threads.
constexpr std::size_t kPortsPerTask = std::size_t{1} << 14;

// The grid order is total (the port index breaks every tie), so the sorted
// entries are the same whichever threads sort them.
template <class Entry>
void sort_into_grid_order(std::vector<Entry>& entries) {
  tbb::parallel_sort(entries.begin(), entries.end(), grid_less<Entry>);
}

// Compact entries compare as two numbers: the cell's, column then row, and
// the port's.
void sort_into_grid_order(std::vector<CompactGridEntry>& entries) {
  tbb::parallel_sort(entries.begin(), entries.end(), [](const CompactGridEntry& a, const CompactGridEntry& b) {
    const std::uint64_t a_cell = (std::uint64_t{a.column} << 32) | a.row;
    const std::uint64_t b_cell = (std::uint64_t{b.column} << 32) | b.row;
    return a_cell < b_cell || (a_cell == b_cell && a.port < b.port);
  });
}

// The cells the ports lie in span these columns and rows.
struct Extent {
  std::int64_t min_column = std::numeric_limits<std::int64_t>::max();
  std::int64_t max_column = std::numeric_limits<std::int64_t>::min();
  std::int64_t min_row = std::numeric_limits<std::int64_t>::max();
  std::int64_t max_row = std::numeric_limits<std::int64_t>::min();

  void add(std::int64_t column, std::int64_t row) {
    min_column = std::min(min_column, column);
    max_column = std::max(max_column, column);
    min_row = std::min(min_row, row);
    max_row = std::max(max_row, row);
  }
  void add(const Extent& other) {
    if (other.min_column > other.max_column) return;  // no cell yet
    add(other.min_column, other.min_row);
    add(other.max_column, other.max_row);
  }
};

}  // namespace

PortIndex::PortIndex(const PlacedPorts& ports, std::int64_t tolerance_nm)
    : cell_size_(tolerance_nm >= 2 ? tolerance_nm : 1) {
  if (ports.empty()) return;
  // A cell of 1 nm (the default tolerance) needs no division.
  const std::int64_t divisor = cell_size_;
  const auto cell_of = [divisor](double micrometres) {
    const std::int64_t nanometres = to_nanometres(micrometres);
    return divisor == 1 ? nanometres : floor_div(nanometres, divisor);
  };
  // The extent first: it tells which kind of entry holds the grid. Minima
  // and maxima combine in any order to the same extent.
  const tbb::blocked_range<std::size_t> all(0, ports.size(), kPortsPerTask);
  const Extent extent = tbb::parallel_reduce(
      all, Extent{},
      [&](const tbb::blocked_range<std::size_t>& range, Extent found) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) found.add(cell_of(ports[i].x), cell_of(ports[i].y));
        return found;
      },
      [](Extent a, const Extent& b) {
        a.add(b);
        return a;
      });
  const int column_bits = static_cast<int>(std::bit_width(span(extent.min_column, extent.max_column)));
  const int row_bits = static_cast<int>(std::bit_width(span(extent.min_row, extent.max_row)));
  compact_ = column_bits <= 32 && row_bits <= 32;
  if (compact_) {
    first_column_ = extent.min_column;
    first_row_ = extent.min_row;
    compact_entries_.resize(ports.size());
    tbb::parallel_for(all, [&](const tbb::blocked_range<std::size_t>& range) {
      for (std::size_t i = range.begin(); i < range.end(); ++i) {
        compact_entries_[i] = {static_cast<std::uint32_t>(span(first_column_, cell_of(ports[i].x))),
                               static_cast<std::uint32_t>(span(first_row_, cell_of(ports[i].y))),
                               static_cast<std::uint32_t>(i)};
      }
    });
    sort_into_grid_order(compact_entries_);
  } else {
    entries_.resize(ports.size());
    tbb::parallel_for(all, [&](const tbb::blocked_range<std::size_t>& range) {
      for (std::size_t i = range.begin(); i < range.end(); ++i)
        entries_[i] = {cell_of(ports[i].x), cell_of(ports[i].y), static_cast<std::uint32_t>(i)};
    });
    sort_into_grid_order(entries_);
  }
}

void PortIndex::candidates(std::int64_t x, std::int64_t y, std::vector<std::uint32_t>& out) const {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t column = floor_div(x, cell_size_);
  const std::int64_t row = floor_div(y, cell_size_);
  const std::int64_t low_row = row == kMin ? kMin : row - 1;
  const std::int64_t high_row = row == kMax ? kMax : row + 1;
  // Compact entries count from the grid's first cell; their own cells, put
  // back, are the ports' cells, so the sums stay in range.
  const std::int64_t first_column = compact_ ? first_column_ : 0;
  const std::int64_t first_row = compact_ ? first_row_ : 0;
  visit_entries([&](const auto& entries) {
    using Entry = typename std::decay_t<decltype(entries)>::value_type;
    const auto before = [&](const Entry& e, std::int64_t c) {
      const std::int64_t cell_column = first_column + static_cast<std::int64_t>(e.column);
      return cell_column < c || (cell_column == c && first_row + static_cast<std::int64_t>(e.row) < low_row);
    };
    const auto after = [&](const Entry& e, std::int64_t c) {
      const std::int64_t cell_column = first_column + static_cast<std::int64_t>(e.column);
      return cell_column > c || (cell_column == c && first_row + static_cast<std::int64_t>(e.row) > high_row);
    };
    for (int d = -1; d <= 1; ++d) {
      if ((d < 0 && column == kMin) || (d > 0 && column == kMax)) continue;
      const std::int64_t at = column + d;
      auto first = std::lower_bound(entries.begin(), entries.end(), at, before);
      for (; first != entries.end() && !after(*first, at); ++first) out.push_back(first->port);
    }
  });
}

}  // namespace plover::extract
