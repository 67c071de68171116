#pragma once
// Cache prefetch hints for walks over lists far larger than the cache, where
// the processor's own prefetcher stops at each 4 KiB page and every new page
// costs a table walk. Addresses are computed as integers, so a hint past the
// end of a list is harmless: a prefetch never faults.

#include <cstddef>
#include <cstdint>

namespace plover {

// Asks for the cache line `bytes_ahead` bytes past `place`, to be read.
inline void prefetch_for_reading(const void* place, std::size_t bytes_ahead) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(place) + bytes_ahead), 0);
}

}  // namespace plover
