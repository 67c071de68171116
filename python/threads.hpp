#pragma once
// The thread count of a call from Python, and running a call's work on it.
// The functions' signatures are fixed, so the count comes from
// PLOVER_THREADS (every core when it is unset); lvs_report's options may
// name one instead.

#include <optional>
#include <utility>

#include "common/thread_count.hpp"
#include "errors.hpp"
#include "gil.hpp"

namespace plover::python {

// PLOVER_THREADS, or nullopt with a ValueError naming it.
inline std::optional<ThreadCount> environment_threads() {
  Result<ThreadCount> count = thread_count_from_environment();
  if (!count) {
    raise_value_error(count.error().message());
    return std::nullopt;
  }
  return *count;
}

// `work` with the interpreter lock released, inside an arena of `threads`.
template <class Work>
decltype(auto) without_gil_in(ThreadCount threads, Work&& work) {
  return without_gil([&]() -> decltype(auto) { return run_in_arena(threads, std::forward<Work>(work)); });
}

// guarded(body) inside an arena of `threads`, the interpreter lock held (for
// work that makes Python objects as it goes, or calls back into Python).
template <class Body>
PyObject* guarded_in(ThreadCount threads, Body&& body) {
  return guarded([&]() -> PyObject* { return run_in_arena(threads, std::forward<Body>(body)); });
}

}  // namespace plover::python
