#pragma once
// Equivalent ports: ports of one component that form one electrical node, so
// a layout may use any of them where the schematic names one. The rules
// that apply them to a comparison result are in result_rules.hpp.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lvs/lvs_config.hpp"

namespace plover::lvs {

// The groups of each component, for lookups per port.
class EquivalentPortIndex {
 public:
  // Borrows `groups`, which must outlive the index.
  explicit EquivalentPortIndex(const EquivalentPortGroups& groups);

  // Positions in the group list of the groups of `component`, in list order.
  const std::vector<std::size_t>& groups_of(std::string_view component) const;
  const EquivalentPortGroup& group(std::size_t position) const { return groups_[position]; }
  // The first group of `component` that holds `port`, if any.
  const EquivalentPortGroup* first_group(std::string_view component, std::string_view port) const;

 private:
  const EquivalentPortGroups& groups_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_component_;
};

// The ports that may stand for `port` of an instance of `component`: all
// ports of the first group of that component holding it, or the port alone
// (also when the component is unknown).
std::vector<std::string> equivalent_group(const std::optional<std::string>& component, const std::string& port,
                                          const EquivalentPortGroups& groups);

}  // namespace plover::lvs
