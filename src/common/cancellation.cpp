/*
 * Holds one process-wide cancellation check, which a scoped guard installs and takes out again.
 * Polling runs the callback on the installing thread only and latches a yes in an atomic flag.
 * Other threads read that flag, so they see a request only after the installing thread has polled.
 */
#include "common/cancellation.hpp"

#include <atomic>
#include <thread>

namespace plover {

namespace {

constexpr auto kAskEvery = std::chrono::milliseconds(5);

struct InstalledCheck {
  std::atomic<bool> active{false};
  std::atomic<bool> requested{false};
  CancelCheck check = nullptr;
  void* context = nullptr;
  std::thread::id owner;
  std::chrono::steady_clock::time_point last_asked;
};

InstalledCheck& installed() {
  static InstalledCheck state;
  return state;
}

}  // namespace

ScopedCancelCheck::ScopedCancelCheck(CancelCheck check, void* context) {
  InstalledCheck& state = installed();
  if (state.active.load(std::memory_order_acquire)) return;
  // These plain fields are written before the release store to `active`, so a thread whose acquire
  // load sees true sees them too.
  state.check = check;
  state.context = context;
  state.owner = std::this_thread::get_id();
  state.last_asked = {};
  state.requested.store(false, std::memory_order_relaxed);
  state.active.store(true, std::memory_order_release);
  installed_ = true;
}

ScopedCancelCheck::~ScopedCancelCheck() {
  // A nested guard that was ignored must leave the outer guard's check in place.
  if (!installed_) return;
  InstalledCheck& state = installed();
  state.active.store(false, std::memory_order_release);
  state.requested.store(false, std::memory_order_relaxed);
}

bool cancel_requested() {
  InstalledCheck& state = installed();
  if (!state.active.load(std::memory_order_acquire)) return false;
  // Once latched, a yes holds until the guard goes, without asking the callback again.
  if (state.requested.load(std::memory_order_relaxed)) return true;
  if (std::this_thread::get_id() != state.owner) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - state.last_asked < kAskEvery) return false;
  state.last_asked = now;
  if (!state.check(state.context)) return false;
  state.requested.store(true, std::memory_order_relaxed);
  return true;
}

PloverError cancelled_error() { return PloverError{IoError{"interrupted"}}; }

}  // namespace plover
