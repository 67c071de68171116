#pragma once
// How deep a TOML text nests its tables, found before the parser sees it:
// the parser recurses once per part of a dotted key or table header, so a
// key of tens of thousands of parts would overflow the stack.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plover::config {

// Why the text nests deeper than `limit` levels (the line where it does),
// or nothing. The depth of a value is the parts of its table's header, plus
// the parts of its key, plus one for each enclosing array and the parts of
// each enclosing inline table's key. A text that is not TOML is measured as
// far as it goes; the parser then says what is wrong with it.
std::optional<std::string> toml_depth_problem(std::string_view text, std::size_t limit);

}  // namespace plover::config
