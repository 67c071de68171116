#include "extract/port_index.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <type_traits>

#include <tbb/parallel_invoke.h>

#include "common/rounding.hpp"

namespace plover::extract {

namespace {

__extension__ using Key128 = unsigned __int128;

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

// The grid order as one unsigned number: the column's and the row's distance
// from their smallest values, side by side (at most 128 bits).
struct GridKey {
  std::int64_t min_column;
  std::int64_t min_row;
  int row_bits;

  Key128 operator()(const GridEntry& entry) const {
    return (Key128{span(min_column, entry.column)} << row_bits) | span(min_row, entry.row);
  }
};

// The same for compact entries, already counted from their smallest column
// and row (at most 64 bits).
struct CompactGridKey {
  int row_bits;

  std::uint64_t operator()(const CompactGridEntry& entry) const {
    return (std::uint64_t{entry.column} << row_bits) | entry.row;
  }
};

// Most-significant-digit radix sort of `data` by the key's bits below
// `bits`: deal the entries into buckets by the next digit, then sort each
// bucket the same way. Buckets soon fit in the cache, so only the first deal
// moves entries across the whole table; small buckets are sorted by
// comparison. Ties (equal keys) end in port order. With `two_cores`, the
// buckets of the first deal are sorted in two shares of about equal size at
// once: they are independent.
template <class Entry, class Key>
void radix_sort(Entry* data, Entry* scratch, std::size_t count, int bits, const Key& key, bool two_cores = false) {
  constexpr std::size_t kSmall = 32;
  constexpr int kMaxDigitBits = 11;
  while (true) {
    if (count <= kSmall || bits == 0) {
      std::sort(data, data + count, grid_less<Entry>);
      return;
    }
    const int width = std::min({bits, kMaxDigitBits, static_cast<int>(std::bit_width(count / 8))});
    const int shift = bits - width;
    const auto digit_of = [&](const Entry& entry) {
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
    tbb::parallel_invoke([&] { sort_buckets(0, split); }, [&] { sort_buckets(split, bucket_count); });
    return;
  }
}

// Runs `work(begin, end)` over [0, count), in two halves at once for a large
// count.
template <class Work>
void over_halves(std::size_t count, const Work& work) {
  if (count < kTwoCoreGrid) {
    work(std::size_t{0}, count);
    return;
  }
  const std::size_t middle = count / 2;
  tbb::parallel_invoke([&] { work(std::size_t{0}, middle); }, [&] { work(middle, count); });
}

template <class Entry, class Key>
void sort_into_grid_order(std::vector<Entry>& entries, int bits, const Key& key) {
  if (entries.size() < 2) return;
  std::vector<Entry> scratch(entries.size());
  radix_sort(entries.data(), scratch.data(), entries.size(), bits, key, entries.size() >= kTwoCoreGrid);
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

PortIndex::PortIndex(const std::vector<PlacedPort>& ports, std::int64_t tolerance_nm)
    : cell_size_(tolerance_nm >= 2 ? tolerance_nm : 1) {
  if (ports.empty()) return;
  // A cell of 1 nm (the default tolerance) needs no division.
  const std::int64_t divisor = cell_size_;
  const auto cell_of = [divisor](double micrometres) {
    const std::int64_t nanometres = to_nanometres(micrometres);
    return divisor == 1 ? nanometres : floor_div(nanometres, divisor);
  };
  // The extent first: it tells which kind of entry holds the grid.
  Extent halves[2];
  over_halves(ports.size(), [&](std::size_t begin, std::size_t end) {
    Extent& extent = halves[begin == 0 ? 0 : 1];
    for (std::size_t i = begin; i < end; ++i) extent.add(cell_of(ports[i].x), cell_of(ports[i].y));
  });
  Extent extent = halves[0];
  extent.add(halves[1]);
  const int column_bits = static_cast<int>(std::bit_width(span(extent.min_column, extent.max_column)));
  const int row_bits = static_cast<int>(std::bit_width(span(extent.min_row, extent.max_row)));
  compact_ = column_bits <= 32 && row_bits <= 32;
  if (compact_) {
    first_column_ = extent.min_column;
    first_row_ = extent.min_row;
    compact_entries_.resize(ports.size());
    over_halves(ports.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        compact_entries_[i] = {static_cast<std::uint32_t>(span(first_column_, cell_of(ports[i].x))),
                               static_cast<std::uint32_t>(span(first_row_, cell_of(ports[i].y))),
                               static_cast<std::uint32_t>(i)};
      }
    });
    sort_into_grid_order(compact_entries_, column_bits + row_bits, CompactGridKey{row_bits});
  } else {
    entries_.resize(ports.size());
    over_halves(ports.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i)
        entries_[i] = {cell_of(ports[i].x), cell_of(ports[i].y), static_cast<std::uint32_t>(i)};
    });
    sort_into_grid_order(entries_, column_bits + row_bits, GridKey{extent.min_column, extent.min_row, row_bits});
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
