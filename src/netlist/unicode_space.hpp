#pragma once
// Trimming of Unicode white space (the White_Space property), as instance
// ports, two-port filters and netlist lines are trimmed.

#include <string_view>

namespace plover::netlist {

std::string_view trim_unicode_space(std::string_view text);

}  // namespace plover::netlist
