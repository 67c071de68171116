#pragma once
// A uniform grid over placed ports: any port within the tolerance of a point
// lies in the 3 x 3 block of cells around it, so matching only compares
// neighbours and never all pairs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "extract/port.hpp"

namespace plover::extract {

struct GridEntry {
  std::int64_t column = 0;  // floor(X / cell size), X in whole nanometres
  std::int64_t row = 0;
  std::uint32_t port = 0;  // index into the PlacedPort list
};

// The same, counted from the grid's first column and row: a grid that spans
// fewer than 2^32 of each (any real chip) is kept this way, in half the
// memory, so that sorting and walking it move half the bytes.
struct CompactGridEntry {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  std::uint32_t port = 0;
};

// The grid walk's share of work for one task: that many entries, walked
// from where their neighbourhoods start. A fixed size, so the chunks (and
// what is counted in each) never depend on the thread count.
inline constexpr std::size_t kEntriesPerWalk = std::size_t{1} << 14;

class PortIndex {
 public:
  // Cell edge: the tolerance, but at least 1 nm.
  PortIndex(const PlacedPorts& ports, std::int64_t tolerance_nm);

  std::int64_t cell_size() const { return cell_size_; }
  // Whether the entries are compact ones.
  bool compact() const { return compact_; }
  // Calls `visit` with every port's entry, compact or not, ordered by
  // column, row, then port index: one cell's ports are contiguous and
  // ascending, as are the rows of one column. Matching needs only the order
  // and the distances between cells, which both kinds keep.
  template <class Visit>
  decltype(auto) visit_entries(Visit&& visit) const {
    return compact_ ? visit(compact_entries_) : visit(entries_);
  }

  // Appends the ports of the nine cells around the nanometre point (x, y):
  // columns left to right, within each column rows bottom to top, each
  // cell's ports ascending.
  void candidates(std::int64_t x, std::int64_t y, std::vector<std::uint32_t>& out) const;

 private:
  std::int64_t cell_size_ = 1;
  bool compact_ = false;
  std::int64_t first_column_ = 0;  // the compact entries' origin
  std::int64_t first_row_ = 0;
  std::vector<GridEntry> entries_;
  std::vector<CompactGridEntry> compact_entries_;
};

namespace detail {

template <class Entry>
bool entry_before(const Entry& entry, std::int64_t column, std::int64_t row) {
  const std::int64_t entry_column = entry.column;
  return entry_column < column || (entry_column == column && std::int64_t{entry.row} < row);
}

template <class Entry>
bool entry_after(const Entry& entry, std::int64_t column, std::int64_t row) {
  const std::int64_t entry_column = entry.column;
  return entry_column > column || (entry_column == column && std::int64_t{entry.row} > row);
}

}  // namespace detail

// Visits the neighbourhood of the entries [begin, end) in grid order. For
// the entry at position k, `visit(k, d, first, last)` is called for each
// column d = 0, 1, 2 (left to right) with the entries [first, last) of that
// column that lie in the three rows around it. Pointers only move forward
// from where the first entry's neighbourhood starts, so the walk is linear in
// the number of entries plus the pairs it yields, and disjoint ranges can be
// walked at once.
template <class Entry, class Visit>
void for_each_neighbourhood(const std::vector<Entry>& entries, std::size_t begin, std::size_t end, Visit&& visit) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::size_t count = entries.size();
  std::size_t first[3] = {0, 0, 0};
  std::size_t last[3] = {0, 0, 0};
  for (std::size_t k = begin; k < end; ++k) {
    const std::int64_t here_column = entries[k].column;
    const std::int64_t here_row = entries[k].row;
    // Rows and columns beyond the int64 range hold no cells.
    const std::int64_t low_row = here_row == kMin ? kMin : here_row - 1;
    const std::int64_t high_row = here_row == kMax ? kMax : here_row + 1;
    for (int d = 0; d < 3; ++d) {
      if ((d == 0 && here_column == kMin) || (d == 2 && here_column == kMax)) continue;
      const std::int64_t column = here_column + (d - 1);
      if (k == begin && begin > 0) {
        // Where a walk from the first entry would have brought the pointers.
        first[d] = static_cast<std::size_t>(
            std::partition_point(entries.begin(), entries.end(),
                                 [&](const Entry& entry) { return detail::entry_before(entry, column, low_row); }) -
            entries.begin());
      }
      while (first[d] < count && detail::entry_before(entries[first[d]], column, low_row)) ++first[d];
      if (last[d] < first[d]) last[d] = first[d];
      while (last[d] < count && !detail::entry_after(entries[last[d]], column, high_row)) ++last[d];
      if (first[d] != last[d]) visit(k, d, first[d], last[d]);
    }
  }
}

// The same over every entry.
template <class Entry, class Visit>
void for_each_neighbourhood(const std::vector<Entry>& entries, Visit&& visit) {
  for_each_neighbourhood(entries, 0, entries.size(), std::forward<Visit>(visit));
}

}  // namespace plover::extract

