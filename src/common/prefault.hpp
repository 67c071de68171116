#pragma once
// Fresh memory costs a page fault per 4 KiB page on first write, and for the
// hundreds of megabytes a large layout loads into, those faults are a good
// part of the load time. Asking the kernel to map a buffer that is about to
// be filled in one call saves the trap per page.

#include <cstddef>
#include <vector>

namespace plover {

// Maps the whole pages of [data, data + size) for writing ahead of use. Only
// a hint: contents are unchanged, small ranges are left alone, and where the
// kernel cannot do it (before Linux 5.14) pages fault in as usual.
void prefault_for_writing(void* data, std::size_t size);

// The same for the spare capacity of a vector about to be filled.
template <class T, class Allocator>
void prefault_capacity(std::vector<T, Allocator>& items) {
  prefault_for_writing(items.data() + items.size(), (items.capacity() - items.size()) * sizeof(T));
}

}  // namespace plover
