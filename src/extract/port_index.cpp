#include "extract/port_index.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "extract/rounding.hpp"

namespace plover::extract {

namespace {

// Sorts entries that are in port order into (column, row, port) order: a
// stable least-significant-digit radix sort over the bytes of row, then
// column, each taken as its distance from the smallest value so that a
// layout around the origin has no spread in its high bytes. Bytes that are
// equal in every entry are skipped, so a typical layout needs a handful of
// linear passes where a comparison sort would need twenty.
void sort_into_grid_order(std::vector<GridEntry>& entries) {
  constexpr int kDigits = 16;  // 8 bytes of row, then 8 of column
  const std::size_t count = entries.size();
  if (count < 2) return;
  std::int64_t min_row = entries.front().row;
  std::int64_t min_column = entries.front().column;
  for (const GridEntry& entry : entries) {
    min_row = std::min(min_row, entry.row);
    min_column = std::min(min_column, entry.column);
  }
  // Unsigned subtraction wraps to the exact distance, which fits in 64 bits.
  auto digit = [&](const GridEntry& entry, int d) -> std::size_t {
    const std::uint64_t key = d < 8 ? static_cast<std::uint64_t>(entry.row) - static_cast<std::uint64_t>(min_row)
                                    : static_cast<std::uint64_t>(entry.column) - static_cast<std::uint64_t>(min_column);
    return (key >> (8 * (d % 8))) & 0xff;
  };
  std::vector<std::array<std::uint32_t, 256>> histograms(kDigits);
  for (const GridEntry& entry : entries)
    for (int d = 0; d < kDigits; ++d) ++histograms[d][digit(entry, d)];

  std::vector<GridEntry> scratch(count);
  for (int d = 0; d < kDigits; ++d) {
    std::array<std::uint32_t, 256>& histogram = histograms[d];
    if (std::find(histogram.begin(), histogram.end(), count) != histogram.end()) continue;
    std::uint32_t offset = 0;
    for (std::uint32_t& bucket : histogram) {
      const std::uint32_t size = bucket;
      bucket = offset;
      offset += size;
    }
    for (const GridEntry& entry : entries) scratch[histogram[digit(entry, d)]++] = entry;
    entries.swap(scratch);
  }
}

}  // namespace

PortIndex::PortIndex(const std::vector<PlacedPort>& ports, std::int64_t tolerance_nm)
    : cell_size_(tolerance_nm >= 2 ? tolerance_nm : 1) {
  entries_.reserve(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    entries_.push_back({floor_div(to_nanometres(ports[i].x), cell_size_),
                        floor_div(to_nanometres(ports[i].y), cell_size_), static_cast<std::uint32_t>(i)});
  }
  sort_into_grid_order(entries_);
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
