#include "common/thread_count.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include <tbb/global_control.h>

#include "common/limits.hpp"
#include "common/numbers.hpp"

namespace plover {

int ThreadCount::resolved() const {
  // The cores of the process's affinity mask (taskset, a container's share),
  // or less where the host has limited oneTBB: more threads than its workers
  // plus the caller would only make the library complain on stderr.
  const std::size_t allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  const int cores = static_cast<int>(std::min<std::size_t>(allowed, static_cast<std::size_t>(kMaxThreads)));
  if (cores < 1) return 1;
  return threads > 0 ? std::min(threads, cores) : cores;
}

std::optional<ThreadCount> read_thread_count(std::string_view text) {
  // Plain digits only: no sign, space or other base.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  const std::optional<std::int64_t> value = digits ? parse_decimal_i64(text) : std::nullopt;
  if (!value || *value < 1 || *value > kMaxThreads) return std::nullopt;
  return ThreadCount{static_cast<int>(*value)};
}

std::string thread_count_problem(std::string_view text) {
  return "Value " + std::string(text) + " is not a thread count (a whole number from 1 to " +
         std::to_string(kMaxThreads) + ")";
}

Result<ThreadCount> parse_thread_count(std::string_view text, std::string_view source) {
  if (std::optional<ThreadCount> count = read_thread_count(text)) return *count;
  return PloverError{ParseError{std::string(source) + ": " + thread_count_problem(text)}};
}

Result<ThreadCount> thread_count_from_environment() {
  const char* text = std::getenv(kThreadsVariable);
  if (!text || !*text) return ThreadCount{};
  return parse_thread_count(text, kThreadsVariable);
}

}  // namespace plover
