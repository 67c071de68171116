#pragma once
// Two independent pieces of work on the machine's cores at once: `side` on a
// second thread while `main` runs on this one. Whatever either throws is
// rethrown here once both are done (main's first), so callers see the same
// failures as when the two run one after the other, which is what happens
// when no second thread can be started.

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace plover {

template <class Main, class Side>
void run_side_by_side(Main&& main, Side&& side) {
  std::exception_ptr side_failure;
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        side();
      } catch (...) {
        side_failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    main();
    side();
    return;
  }
  try {
    main();
  } catch (...) {
    thread.join();
    throw;
  }
  thread.join();
  if (side_failure) std::rethrow_exception(side_failure);
}

}  // namespace plover
