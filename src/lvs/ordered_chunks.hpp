#pragma once
// Loops of the comparison that run on the current task arena in fixed
// chunks: each chunk's results are kept apart and joined in chunk order, so
// what a loop gives never depends on the thread count or on scheduling.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <tbb/parallel_for.h>

namespace plover::lvs {

// Items per chunk: large enough that a chunk outweighs its scheduling,
// small enough that a few millions of items keep every core busy.
inline constexpr std::size_t kItemsPerChunk = std::size_t{1} << 13;

inline std::size_t chunk_count(std::size_t items) { return (items + kItemsPerChunk - 1) / kItemsPerChunk; }

// Calls `body(begin, end)` for the items [0, items) in chunks, in parallel.
template <class Body>
void for_each_chunk(std::size_t items, const Body& body) {
  tbb::parallel_for(std::size_t{0}, chunk_count(items), [&](std::size_t chunk) {
    const std::size_t begin = chunk * kItemsPerChunk;
    body(begin, std::min(items, begin + kItemsPerChunk));
  });
}

// Calls `body(begin, end, out)` for each chunk with a list of its own, and
// appends the lists to `joined` in chunk order.
template <class T, class Body>
void collect_in_order(std::size_t items, std::vector<T>& joined, const Body& body) {
  std::vector<std::vector<T>> lists(chunk_count(items));
  tbb::parallel_for(std::size_t{0}, lists.size(), [&](std::size_t chunk) {
    const std::size_t begin = chunk * kItemsPerChunk;
    body(begin, std::min(items, begin + kItemsPerChunk), lists[chunk]);
  });
  std::size_t total = joined.size();
  for (const std::vector<T>& list : lists) total += list.size();
  joined.reserve(total);
  for (std::vector<T>& list : lists)
    for (T& item : list) joined.push_back(std::move(item));
}

}  // namespace plover::lvs
