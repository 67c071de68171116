#include "common/closest_name.hpp"

#include <algorithm>
#include <vector>

#include "common/limits.hpp"

namespace plover {

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

void ClosestName::consider(std::string_view candidate) {
  if (wanted_.size() > kMaxSuggestedNameBytes || candidate.size() > kMaxSuggestedNameBytes) return;
  const std::size_t limit = std::max<std::size_t>(1, wanted_.size() / 3);
  // Texts whose lengths differ by more than the limit are farther than it.
  const std::size_t gap = candidate.size() > wanted_.size() ? candidate.size() - wanted_.size()
                                                            : wanted_.size() - candidate.size();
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
