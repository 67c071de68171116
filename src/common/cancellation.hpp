#pragma once
// Stopping a long run when its caller asks (Ctrl-C at the command line).
// A front end installs a check for the length of one call; the core asks at
// its stage boundaries and inside its long loops, and gives up with
// `cancelled_error()`. Signal handlers stay the caller's: the command line's
// check asks the interpreter whether its own SIGINT handler has run.

#include <chrono>

#include "common/result.hpp"

namespace plover {

// True when the run is to stop. Called on the thread that installed it.
using CancelCheck = bool (*)(void* context);

// Installs a check for its lifetime (one at a time; a nested one is
// ignored).
class ScopedCancelCheck {
 public:
  ScopedCancelCheck(CancelCheck check, void* context);
  ~ScopedCancelCheck();
  ScopedCancelCheck(const ScopedCancelCheck&) = delete;
  ScopedCancelCheck& operator=(const ScopedCancelCheck&) = delete;

 private:
  bool installed_ = false;
};

// Whether the run is to stop. On the installing thread the check is asked
// at most every few milliseconds (the question is cheap to repeat); other
// threads see what it last answered. False without a check.
bool cancel_requested();

// The error a cancelled operation returns (the front end tells it apart by
// asking cancel_requested()).
PloverError cancelled_error();

}  // namespace plover
