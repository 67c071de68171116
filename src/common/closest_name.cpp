/*
 * Measures the edit distance between byte strings and keeps the nearest candidate offered so far.
 * Length tests come first, so the table is filled only for candidates that could still win. Here a
 * swap of neighbours costs two edits, since consider() leaves `swaps_count_one` off.
 */
#include "common/closest_name.hpp"

#include <algorithm>
#include <vector>

#include "common/limits.hpp"

namespace plover {

std::size_t edit_distance(std::string_view a, std::string_view b, bool swaps_count_one) {
  // Three rows of the table: two back, for the swap of neighbours.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // After both swaps `previous` is row i-1 and `before` row i-2; `row` holds stale values,
    // overwritten from column 0 on.
    before.swap(previous);
    previous.swap(row);
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // "ab" to "ba" takes before[0] + 1 = 1 instead of 2.
      if (swaps_count_one && i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
  }
  return row[b.size()];
}

void ClosestName::consider(std::string_view candidate) {
  if (wanted_.size() > kMaxSuggestedNameBytes || candidate.size() > kMaxSuggestedNameBytes) return;
  // Eight bytes allow 2 edits, two bytes still 1.
  const std::size_t limit = std::max<std::size_t>(1, wanted_.size() / 3);
  // Texts whose lengths differ by more than the limit are farther than it.
  const std::size_t gap = candidate.size() > wanted_.size() ? candidate.size() - wanted_.size()
                                                            : wanted_.size() - candidate.size();
  // The length gap is a lower bound on the distance, so a gap equal to the best can at most tie,
  // and ties keep the earlier candidate.
  if (gap > limit || (best_ && gap >= best_distance_)) return;
  const std::size_t distance = edit_distance(wanted_, candidate);
  if (distance == 0 || distance > limit || (best_ && distance >= best_distance_)) return;
  best_ = std::string(candidate);
  best_distance_ = distance;
}

std::string ClosestName::suggestion() const {
  if (!best_) return {};
  return " (did you mean '" + *best_ + "'?)";
}

}  // namespace plover
