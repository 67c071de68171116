#include "extract/port_index.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "common/rounding.hpp"
#include "common/side_by_side.hpp"

namespace plover::extract {

namespace {

__extension__ using Key128 = unsigned __int128;

bool grid_less(const GridEntry& a, const GridEntry& b) {
  if (a.column != b.column) return a.column < b.column;
  if (a.row != b.row) return a.row < b.row;
  return a.port < b.port;
}

// The grid order as one unsigned number: the column's and the row's distance
// from their smallest values, side by side (at most 128 bits).
struct GridKey {
  std::int64_t min_column;
  std::int64_t min_row;
  int row_bits;

  Key128 operator()(const GridEntry& entry) const {
    const std::uint64_t column = static_cast<std::uint64_t>(entry.column) - static_cast<std::uint64_t>(min_column);
    const std::uint64_t row = static_cast<std::uint64_t>(entry.row) - static_cast<std::uint64_t>(min_row);
    return (Key128{column} << row_bits) | row;
  }
};

// Most-significant-digit radix sort of `data` by the key's bits below
// `bits`: deal the entries into buckets by the next digit, then sort each
// bucket the same way. Buckets soon fit in the cache, so only the first deal
// moves entries across the whole table; small buckets are sorted by
// comparison. Ties (equal keys) end in port order. With `two_cores`, the
// buckets of the first deal are sorted in two shares of about equal size at
// once: they are independent.
void radix_sort(GridEntry* data, GridEntry* scratch, std::size_t count, int bits, const GridKey& key,
                bool two_cores = false) {
  constexpr std::size_t kSmall = 32;
  constexpr int kMaxDigitBits = 11;
  while (true) {
    if (count <= kSmall || bits == 0) {
      std::sort(data, data + count, grid_less);
      return;
    }
    const int width = std::min({bits, kMaxDigitBits, static_cast<int>(std::bit_width(count / 8))});
    const int shift = bits - width;
    const auto digit_of = [&](const GridEntry& entry) {
      return static_cast<std::size_t>(key(entry) >> shift) & ((std::size_t{1} << width) - 1);
    };
    std::vector<std::uint32_t> starts((std::size_t{1} << width) + 1, 0);
    for (std::size_t k = 0; k < count; ++k) ++starts[digit_of(data[k]) + 1];
    bits = shift;
    if (std::find(starts.begin() + 1, starts.end(), count) != starts.end()) continue;  // one bucket: next digit
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    {
      std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
      for (std::size_t k = 0; k < count; ++k) scratch[fill[digit_of(data[k])]++] = data[k];
    }
    const auto sort_buckets = [&](std::size_t first, std::size_t last) {
      for (std::size_t b = first; b < last; ++b) {
        const std::size_t size = starts[b + 1] - starts[b];
        if (size == 0) continue;
        radix_sort(scratch + starts[b], data + starts[b], size, bits, key);
        std::copy(scratch + starts[b], scratch + starts[b + 1], data + starts[b]);
      }
    };
    const std::size_t bucket_count = starts.size() - 1;
    if (!two_cores) {
      sort_buckets(0, bucket_count);
      return;
    }
    // The first bucket that starts in the second half of the entries.
    const std::size_t split = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end() - 1, static_cast<std::uint32_t>(count / 2)) - starts.begin());
    run_side_by_side([&] { sort_buckets(0, split); }, [&] { sort_buckets(split, bucket_count); });
    return;
  }
}

// From this many entries on, a sort is worth a second thread.
constexpr std::size_t kTwoCoreSort = std::size_t{1} << 16;

void sort_into_grid_order(std::vector<GridEntry>& entries) {
  const std::size_t count = entries.size();
  if (count < 2) return;
  std::int64_t min_column = entries.front().column;
  std::int64_t max_column = min_column;
  std::int64_t min_row = entries.front().row;
  std::int64_t max_row = min_row;
  for (const GridEntry& entry : entries) {
    min_column = std::min(min_column, entry.column);
    max_column = std::max(max_column, entry.column);
    min_row = std::min(min_row, entry.row);
    max_row = std::max(max_row, entry.row);
  }
  // Unsigned subtraction wraps to the exact distance, which fits in 64 bits.
  const auto bits_of = [](std::int64_t max, std::int64_t min) {
    return static_cast<int>(std::bit_width(static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min)));
  };
  const int row_bits = bits_of(max_row, min_row);
  const GridKey key{min_column, min_row, row_bits};
  std::vector<GridEntry> scratch(count);
  radix_sort(entries.data(), scratch.data(), count, bits_of(max_column, min_column) + row_bits, key,
             count >= kTwoCoreSort);
}

}  // namespace

PortIndex::PortIndex(const std::vector<PlacedPort>& ports, std::int64_t tolerance_nm)
    : cell_size_(tolerance_nm >= 2 ? tolerance_nm : 1) {
  entries_.resize(ports.size());
  // A cell of 1 nm (the default tolerance) needs no division.
  const std::int64_t divisor = cell_size_;
  const auto cell_of = [divisor](double micrometres) {
    const std::int64_t nanometres = to_nanometres(micrometres);
    return divisor == 1 ? nanometres : floor_div(nanometres, divisor);
  };
  const auto place = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      entries_[i] = {cell_of(ports[i].x), cell_of(ports[i].y), static_cast<std::uint32_t>(i)};
  };
  if (ports.size() < kTwoCoreSort) {
    place(0, ports.size());
  } else {
    const std::size_t middle = ports.size() / 2;
    run_side_by_side([&] { place(0, middle); }, [&] { place(middle, ports.size()); });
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
