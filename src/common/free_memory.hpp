#pragma once
// Memory a thread frees stays with that thread's heap (its malloc arena),
// where work on other threads cannot reuse it: a large structure built and
// freed beside another thread's work still counts towards the process's
// peak until its pages are handed back.

namespace plover {

// Hands the free pages of every heap back to the system. Costs a walk over
// the free lists and a page fault for each page reused later; a no-op where
// the C library has no such call.
void release_free_memory();

// While one lives (in any thread), the C library merges each small block
// with its free neighbours as it is freed, instead of keeping it on a fast
// list for reuse. A run that frees a chip's tables frees millions of names
// at once and reuses few: kept on the fast lists, they were merged later in
// bulk passes that cost more than the merging they put off (a tenth of an
// LVS run at a million instances). The setting is the process's own; when
// the last guard goes it returns to the library's default, and a value
// chosen in the environment (GLIBC_TUNABLES) is never touched. A no-op
// where the C library has no such setting.
class SmallBlocksMergedWhenFreed {
 public:
  SmallBlocksMergedWhenFreed();
  ~SmallBlocksMergedWhenFreed();
  SmallBlocksMergedWhenFreed(const SmallBlocksMergedWhenFreed&) = delete;
  SmallBlocksMergedWhenFreed& operator=(const SmallBlocksMergedWhenFreed&) = delete;
};

}  // namespace plover
