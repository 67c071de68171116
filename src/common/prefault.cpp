#include "common/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older headers lack the name
#endif

namespace plover {

namespace {

// Below this a buffer is a few pages, and the call would cost more than the
// faults it saves.
constexpr std::size_t kMinimumSize = std::size_t{1} << 20;

}  // namespace

void prefault_for_writing(void* data, std::size_t size) {
  if (size < kMinimumSize) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (end <= begin) return;
  // Failure (an older kernel, no memory to spare now) leaves the pages to be
  // faulted in one by one as they are written, as without the call.
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace plover
