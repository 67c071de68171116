#pragma once
// Finding the names that repeat an earlier one in a long list. A hash table
// over a million names misses the cache on nearly every insertion; hashing
// all names first and splitting them by hash into partitions that each fit
// in the cache keeps every table lookup local.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace plover::extract {

struct RepeatedName {
  std::uint32_t index = 0;  // a name equal to an earlier one
  std::uint32_t first = 0;  // the first index with that name

  bool operator==(const RepeatedName&) const = default;
};

// Every index whose name occurred before, with the first index of that name,
// ascending by index. Empty when all names differ.
std::vector<RepeatedName> find_repeated_names(std::span<const std::string_view> names);

}  // namespace plover::extract
