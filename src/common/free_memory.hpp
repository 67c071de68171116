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

}  // namespace plover
