#pragma once
// The keys the project configuration knows, in one place, and the warnings
// for keys it does not: a mistyped key is otherwise ignored in silence and
// the setting it meant never applies.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace plover::config {

inline constexpr std::array<std::string_view, 7> kKnownConfigKeys = {
    "tolerance", "top-cell", "short-layers", "connected-layers", "equivalent-ports", "use-pins", "rules"};

// One text per key of `table` that is not known, in the table's order:
// "{source}: unknown key '{key}'", with the closest known key when one is
// close ("(did you mean 'tolerance'?)").
std::vector<std::string> unknown_key_warnings(const toml::table& table, std::string_view source);

}  // namespace plover::config
