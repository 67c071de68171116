/*
 * Looks up which ports of a component may stand for one another, either through an index from
 * component to group positions or, in equivalent_group, by one walk over the whole list.
 */
#include "lvs/equivalent_ports.hpp"

#include <algorithm>

namespace plover::lvs {

EquivalentPortIndex::EquivalentPortIndex(const EquivalentPortGroups& groups) : groups_(groups) {
  // Ascending k keeps each component's positions in list order, so first_group meets the earliest
  // group first. The keys view the component strings inside `groups` rather than copies.
  for (std::size_t k = 0; k < groups.size(); ++k) by_component_[groups[k].component].push_back(k);
}

const std::vector<std::size_t>& EquivalentPortIndex::groups_of(std::string_view component) const {
  // Static, so the reference returned for a component without groups stays valid.
  static const std::vector<std::size_t> kNone;
  auto found = by_component_.find(component);
  return found == by_component_.end() ? kNone : found->second;
}

const EquivalentPortGroup* EquivalentPortIndex::first_group(std::string_view component, std::string_view port) const {
  for (const std::size_t position : groups_of(component)) {
    const std::vector<std::string>& ports = groups_[position].ports;
    if (std::find(ports.begin(), ports.end(), port) != ports.end()) return &groups_[position];
  }
  return nullptr;
}

std::vector<std::string> equivalent_group(const std::optional<std::string>& component, const std::string& port,
                                          const EquivalentPortGroups& groups) {
  if (component) {
    for (const EquivalentPortGroup& group : groups) {
      if (group.component != *component) continue;
      if (std::find(group.ports.begin(), group.ports.end(), port) != group.ports.end()) return group.ports;
    }
  }
  return {port};
}

}  // namespace plover::lvs
