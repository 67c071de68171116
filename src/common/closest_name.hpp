#pragma once
// The known name a mistyped one most likely meant, for warnings that say
// "did you mean ...?".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plover {

// Edits (insertions, deletions, substitutions of one byte) between two texts;
// with `swaps_count_one`, a swap of neighbours is one edit too ("simplfiy" is
// one from "simplify").
std::size_t edit_distance(std::string_view a, std::string_view b, bool swaps_count_one = false);

// Keeps the candidate nearest to `wanted`, the first of equals, among those
// close enough to be a typo of it (at most a third of its length in edits,
// and at least one).
class ClosestName {
 public:
  explicit ClosestName(std::string_view wanted) : wanted_(wanted) {}
  void consider(std::string_view candidate);
  const std::optional<std::string>& best() const { return best_; }
  // " (did you mean 'x'?)", or nothing without a close candidate.
  std::string suggestion() const;

 private:
  std::string_view wanted_;
  std::optional<std::string> best_;
  std::size_t best_distance_ = 0;
};

}  // namespace plover
