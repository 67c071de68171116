/*
 * Converts a GenericValue tree into an ordered JSON node, visiting whichever alternative is held
 * and recursing through lists and mappings, so call depth follows the nesting of the value.
 */
#include "netlist/generic_value.hpp"

#include "netlist/json_object_builder.hpp"

namespace plover::netlist {

nlohmann::ordered_json to_json(const GenericValue& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, GenericValue::List>) {
          auto list = nlohmann::ordered_json::array();
          for (const auto& item : v) list.push_back(to_json(item));
          return list;
        } else if constexpr (std::is_same_v<T, GenericValue::Mapping>) {
          auto mapping = nlohmann::ordered_json::object();
          // Keys of a std::map are distinct, so appending without a lookup cannot create
          // duplicates, and the map's byte order carries over.
          for (const auto& [key, item] : v) append_distinct(mapping, key, to_json(item));
          return mapping;
        } else {
          return v;
        }
      },
      value.value);
}

}  // namespace plover::netlist
