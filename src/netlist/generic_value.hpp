#pragma once
// GenericValue (common/generic_value.hpp) as the netlist models use it, and
// its JSON form.

#include <nlohmann/json.hpp>

#include "common/generic_value.hpp"

namespace plover::netlist {

using plover::GenericValue;

// The value as a JSON document node (what both writers take).
nlohmann::ordered_json to_json(const GenericValue& value);

}  // namespace plover::netlist
