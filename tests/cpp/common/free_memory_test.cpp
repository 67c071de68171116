// The guard that keeps freed small blocks off glibc's fast lists, seen in
// the allocator's own statistics. (Under a sanitizer the allocator is not
// glibc's, and there is nothing to see.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/free_memory.hpp"

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#define PLOVER_GLIBC_MALLOC 1
#endif

namespace plover {
namespace {

#if defined(PLOVER_GLIBC_MALLOC)

// Whether freeing many small blocks leaves any on the fast lists (more
// than the thread's own small cache takes).
bool frees_fill_fast_lists() {
  std::vector<void*> blocks;
  for (int k = 0; k < 200; ++k) blocks.push_back(std::malloc(24));
  const std::size_t before = mallinfo2().fsmblks;
  for (void* block : blocks) std::free(block);
  return mallinfo2().fsmblks > before;
}

TEST(SmallBlocksMergedWhenFreed, FastListsStayEmptyWhileAGuardLivesAndReturnAfterTheLast) {
  ASSERT_TRUE(frees_fill_fast_lists());  // the library's default
  {
    const SmallBlocksMergedWhenFreed lone;
    EXPECT_FALSE(frees_fill_fast_lists());
  }
  EXPECT_TRUE(frees_fill_fast_lists());
  {
    const SmallBlocksMergedWhenFreed outer;
    {
      const SmallBlocksMergedWhenFreed inner;
      EXPECT_FALSE(frees_fill_fast_lists());
    }
    EXPECT_FALSE(frees_fill_fast_lists());  // the outer guard still lives
  }
  EXPECT_TRUE(frees_fill_fast_lists());
}

#endif

}  // namespace
}  // namespace plover
