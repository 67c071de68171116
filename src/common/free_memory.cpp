/*
 * Under glibc, returns free heap memory to the system and keeps malloc's fast lists off while at
 * least one guard lives; elsewhere both do nothing.
 */
#include "common/free_memory.hpp"

#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstring>
#include <mutex>
#endif

namespace plover {

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

#if defined(__GLIBC__)

namespace {

// glibc's default largest fast-list block (64 * sizeof(size_t) / 4).
constexpr int kDefaultFastBlockLimit = static_cast<int>(64 * sizeof(std::size_t) / 4);

// Guards the two variables below, which all guard objects share.
std::mutex guards_mutex;
int live_guards = 0;
bool fast_lists_off = false;  // by the guards

bool chosen_in_environment() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return tunables && std::strstr(tunables, "glibc.malloc.mxfast");
}

}  // namespace

SmallBlocksMergedWhenFreed::SmallBlocksMergedWhenFreed() {
  const std::lock_guard lock(guards_mutex);
  // Only the first guard changes the setting, and a limit set through the environment is left
  // alone.
  if (live_guards++ == 0 && !chosen_in_environment()) fast_lists_off = mallopt(M_MXFAST, 0) == 1;
}

SmallBlocksMergedWhenFreed::~SmallBlocksMergedWhenFreed() {
  const std::lock_guard lock(guards_mutex);
  // The last guard restores the limit only if a guard had changed it.
  if (--live_guards == 0 && fast_lists_off) {
    mallopt(M_MXFAST, kDefaultFastBlockLimit);
    fast_lists_off = false;
  }
}

#else

SmallBlocksMergedWhenFreed::SmallBlocksMergedWhenFreed() = default;
SmallBlocksMergedWhenFreed::~SmallBlocksMergedWhenFreed() = default;

#endif

}  // namespace plover
