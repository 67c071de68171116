#pragma once
// Turning schematic file arguments ("path" or "name:path") into one
// recursive schematic: cell name -> Tilewright netlist, in first-insertion
// order (the first cell is the default top cell).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/text_file.hpp"
#include "schematic/netlist_reading.hpp"

namespace plover::netlist {

using RecursiveSchematic = RecursiveNetlist;

struct SchematicEntry {
  std::optional<std::string> name;  // the cell name of a flat netlist; ignored for recursive ones
  std::string path;
};

// "name:path" when the first colon is neither first nor last and not
// followed by '\' or '/' (so C:\x.pic.yml stays a plain path), else "path".
SchematicEntry parse_named_path(std::string_view argument);

// The cell name a .pic.yml or .pic.yaml file name implies, if any.
std::optional<std::string> pic_yml_stem(std::string_view path);

// True when the text's top-level mapping holds a key of a single-cell
// netlist ("instances:", "ports:", ... wherever it stands, after "name:" or
// a leading "---" too), false for a map of cells. Decided from the first
// significant line, else from a peek at the top-level keys
// (cell_name_peek.hpp); a text too unusual to peek at is a map of cells
// unless its first line tells otherwise.
bool is_flat_netlist(std::string_view text);

// Reads every file in order and merges them; a later netlist of the same
// cell name replaces the earlier one in place. IoError for unreadable files,
// ParseError with the reader's message for the rest.
Result<RecursiveSchematic> load_schematics(const std::vector<SchematicEntry>& entries);

// The same in two steps: each file's text (or why it could not be read), in
// order...
std::vector<Result<std::string>> read_schematic_texts(const std::vector<SchematicEntry>& entries);
// ...and the merge, failing as load_schematics does at the first file, in
// order, that cannot be read or parsed; `keep` as for read_recursive_netlist.
Result<RecursiveSchematic> load_schematics(const std::vector<SchematicEntry>& entries,
                                           std::vector<Result<std::string>> texts, NetlistKeep keep = {});

using plover::read_text_file;  // common/text_file.hpp

}  // namespace plover::netlist
