#pragma once
// The top-level keys of a schematic text (the cell names of a map of cells),
// told from a quick scan that skips over everything nested instead of
// reading it: an LVS run starts extracting the layout, which opens up the
// schematic's cells, while the text is still being read. A peek is a guess
// the caller checks against what the reader finds; it gives up (nullopt)
// wherever the text is not plain enough to tell, and says nothing about
// whether the text is valid.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plover::netlist {

// The keys of a JSON object, in order, repeats kept. Gives up on keys with
// escapes and on anything but an object.
std::optional<std::vector<std::string>> peek_json_keys(std::string_view text);

// The keys of a block mapping at the top of a YAML text, in order, repeats
// kept: the lines that start in the first column (items of a block sequence
// there, "- ...", belong to the key above them). Gives up on anything else
// there (flow collections, quoted keys, anchors, tags, directives, a second
// document, tabs) and on keys holding a colon or a hash sign.
std::optional<std::vector<std::string>> peek_yaml_keys(std::string_view text);

}  // namespace plover::netlist
