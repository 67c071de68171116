/*
 * Looks up each key of one table, by exact spelling, in the known list and builds a warning for
 * each miss; nested tables are not entered.
 */
#include "config/known_keys.hpp"

#include <algorithm>

#include "common/closest_name.hpp"

namespace plover::config {

std::vector<std::string> unknown_key_warnings(const toml::table& table, std::string_view source) {
  std::vector<std::string> warnings;
  for (const auto& [key, value] : table) {
    const std::string_view name = key.str();
    if (std::find(kKnownConfigKeys.begin(), kKnownConfigKeys.end(), name) != kKnownConfigKeys.end()) continue;
    ClosestName closest(name);
    // Every known key is offered before the suggestion is read.
    for (const std::string_view known : kKnownConfigKeys) closest.consider(known);
    warnings.push_back(std::string(source) + ": unknown key '" + std::string(name) + "'" + closest.suggestion());
  }
  return warnings;
}

}  // namespace plover::config
