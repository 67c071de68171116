#pragma once
// How many threads a call works on, and the one place where that number
// takes effect: every front end (command, Python function) runs its work
// inside `run_in_arena`, and the core's parallel stages use whatever arena
// is current, so they never start threads of their own.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <tbb/task_arena.h>

#include "common/result.hpp"

namespace plover {

// The environment variable a front end reads when no count is given.
inline constexpr const char* kThreadsVariable = "PLOVER_THREADS";

struct ThreadCount {
  int threads = 0;  // 0: every core the process may run on

  // The number of threads to run on: at least 1, at most the cores the
  // process may run on (more would only wait for each other).
  int resolved() const;
};

// A count as written: a decimal whole number from 1 to kMaxThreads.
std::optional<ThreadCount> read_thread_count(std::string_view text);
// Why `text` is no count: "Value TEXT is not a thread count (...)".
std::string thread_count_problem(std::string_view text);
// read_thread_count, failing with "`source`: " and the problem (`source`
// names the option or variable that gave the text).
Result<ThreadCount> parse_thread_count(std::string_view text, std::string_view source);
// PLOVER_THREADS when set and not empty, else every core.
Result<ThreadCount> thread_count_from_environment();

// Runs `work` on the calling thread inside an arena of `count` threads; with
// one thread nothing else runs. What `work` returns or throws comes back.
template <class Work>
decltype(auto) run_in_arena(ThreadCount count, Work&& work) {
  // One slot is the caller's, so one thread means no worker joins.
  tbb::task_arena arena(count.resolved(), 1);
  return arena.execute(std::forward<Work>(work));
}

}  // namespace plover
