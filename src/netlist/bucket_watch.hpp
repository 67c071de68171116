#pragma once
// Prefetching for tables filled in order. Filling a chip's instance table
// makes one insertion per name, and each first probes a bucket at a random
// place in an index far larger than the cache: the insertions wait on memory
// one after the other. Knowing where the buckets lie, a filler asks for the
// bucket of an insertion some names ahead, and the waits overlap.
//
// The table's allocator tells where: while a BucketWatch lives on a thread,
// it notes the last array the allocator hands out there for anything but the
// table's entries, which is the index. A hint at a wrong place costs only the
// hint, never a result: a prefetch never faults.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace plover::netlist {

class BucketWatch {
 public:
  BucketWatch() noexcept;
  ~BucketWatch();
  BucketWatch(const BucketWatch&) = delete;
  BucketWatch& operator=(const BucketWatch&) = delete;

  // The last index array allocated on this thread since the watch began.
  const std::byte* data() const { return data_; }
  std::size_t bytes() const { return bytes_; }

  // Called by the allocator; notes the array in this thread's watch, if any.
  static void note(const void* data, std::size_t bytes) noexcept;

 private:
  const std::byte* data_ = nullptr;
  std::size_t bytes_ = 0;
  BucketWatch* outer_;  // the watch this one hides, restored when it ends
};

// std::allocator, except that index arrays (anything but `Entry`) are noted
// in the thread's BucketWatch.
template <class T, class Entry>
struct WatchedAllocator {
  using value_type = T;

  WatchedAllocator() noexcept = default;
  template <class U>
  WatchedAllocator(const WatchedAllocator<U, Entry>&) noexcept {}  // NOLINT: rebinding converts implicitly

  T* allocate(std::size_t count) {
    T* data = std::allocator<T>().allocate(count);
    if constexpr (!std::is_same_v<T, Entry>) BucketWatch::note(data, count * sizeof(T));
    return data;
  }
  void deallocate(T* data, std::size_t count) noexcept { std::allocator<T>().deallocate(data, count); }

  template <class U>
  bool operator==(const WatchedAllocator<U, Entry>&) const noexcept {
    return true;
  }
};

// Inserts `count` entries into `table` in order, `insert(i)` inserting the
// i-th and returning false to stop there, while the bucket of the name
// `name_at(i)` of an insertion a few ahead is prefetched. Reserves room for
// them first. The table hashes names with its hash function into a power of
// two of buckets by the low bits, as an open-addressing table does.
template <class Table, class NameAt, class Insert>
void fill_in_order(Table& table, std::size_t count, const NameAt& name_at, const Insert& insert) {
  constexpr std::size_t kAhead = 16;
  const std::byte* buckets = nullptr;
  std::size_t stride = 0;
  {
    BucketWatch watch;
    table.reserve(table.size() + count);
    const std::size_t bucket_count = table.bucket_count();
    if (watch.data() && std::has_single_bit(bucket_count) && watch.bytes() % bucket_count == 0) {
      buckets = watch.data();
      stride = watch.bytes() / bucket_count;
    }
  }
  const std::size_t mask = table.bucket_count() - 1;
  const auto hash = table.hash_function();
  const auto prefetch = [&](std::size_t i) {
    if (buckets) __builtin_prefetch(buckets + (hash(name_at(i)) & mask) * stride, 1);
  };
  for (std::size_t i = 0; i < std::min(kAhead, count); ++i) prefetch(i);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) prefetch(i + kAhead);
    if (!insert(i)) return;
  }
}

}  // namespace plover::netlist
