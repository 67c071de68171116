/*
 * Shortens a cell name by cutting at the framework suffix, then at the first underscore followed
 * by a capital.
 */
#include "common/cell_name.hpp"

namespace plover {

std::string simplify_cell_name(std::string_view cell_name) {
  constexpr std::string_view framework_suffix = "_tilewright";
  if (auto at = cell_name.find(framework_suffix); at != std::string_view::npos) {
    cell_name = cell_name.substr(0, at);
    if (cell_name.empty()) return {};
  }
  // Written as i + 1 so an empty name cannot wrap; straight_L10 stops at i = 8.
  for (std::size_t i = 0; i + 1 < cell_name.size(); ++i) {
    const char next = cell_name[i + 1];
    if (cell_name[i] == '_' && next >= 'A' && next <= 'Z') return std::string(cell_name.substr(0, i));
  }
  return std::string(cell_name);
}

}  // namespace plover
