// convert, simplify and load_schematics: the netlist utilities on JSON text.

#include <string>
#include <vector>

#include "converters.hpp"
#include "errors.hpp"
#include "formats/json_writer.hpp"
#include "functions.hpp"
#include "netlist/flatten.hpp"
#include "schematic/schematic_loader.hpp"
#include "netlist/simplify.hpp"
#include "threads.hpp"

namespace plover::python {

namespace {

PyObject* raise_netlist_json_error(const PloverError& error) {
  return raise_value_error("Failed to parse netlist JSON: " + error.message());
}

// The rendered text as a Python str, or the writer's error.
PyObject* text_result(const Result<std::string>& text) {
  if (!text) return raise_error(text.error());
  return to_python_text(*text);
}

// "all" (any case) as the only element selects every component; otherwise
// the elements are component names exactly as given.
netlist::TwoPortFilter filter_from_list(std::vector<std::string> names) {
  netlist::TwoPortFilter filter;
  auto is_all = [](const std::string& name) {
    if (name.size() != 3) return false;
    // Setting bit 0x20 folds ASCII upper case to lower case: 'A' (0x41) becomes 'a' (0x61), and
    // 'L' (0x4C) becomes 'l' (0x6C). The size test above keeps both indexes within three
    // characters.
    for (std::size_t i = 0; i < 3; ++i)
      if ((name[i] | 0x20) != "all"[i]) return false;
    return true;
  };
  // The word is special only when it stands alone: {"ALL"} sets the flag, while {"all", "r1"}
  // falls through and inserts both strings as component names.
  if (names.size() == 1 && is_all(names.front())) {
    filter.all = true;
    return filter;
  }
  for (auto& name : names) filter.components.insert(std::move(name));
  return filter;
}

}  // namespace

// Turns a netlist in JSON into a flat one in the requested output format. Arguments are copied
// into C++ strings first, and the body passed to guarded_in then works on those copies through
// reference captures.
PyObject* convert(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"netlist_json", "format", nullptr};
  PyObject* netlist_obj = nullptr;
  PyObject* format_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:convert", const_cast<char**>(keywords), &netlist_obj,
                                   &format_obj))
    return nullptr;
  std::string netlist_json, format = "json";
  if (!text_arg(netlist_obj, "netlist_json", netlist_json)) return nullptr;
  // An omitted argument leaves the pointer null and keeps the "json" default. An explicit None is
  // not null, so text_arg rejects it with a TypeError.
  if (format_obj && !text_arg(format_obj, "format", format)) return nullptr;
  const std::optional<ThreadCount> threads = environment_threads();
  if (!threads) return nullptr;
  return guarded_in(*threads, [&]() -> PyObject* {
    auto cells = netlist::read_recursive_netlist(netlist_json, netlist::TextFormat::Json);
    if (!cells) return raise_netlist_json_error(cells.error());
    auto flat = netlist::flat_view(*cells);
    if (!flat) return raise_error(flat.error());
    // The format name is checked only after the netlist has been read and flattened, so when both
    // are bad the caller sees the netlist's error.
    auto output = formats::parse_output_format(format);
    if (!output) return raise_value_error(formats::kOutputFormatError);
    return text_result(netlist::format_extracted_netlist(*flat, *output));
  });
}

// Removes the selected two-port components from a netlist. The output schema is settled first,
// then one of four routes is taken: the flat plover form, a flattened hierarchy, a single cell, or
// the whole set of cells.
PyObject* simplify(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"netlist_json", "remove_twoports", "format", "output_format", "flatten", nullptr};
  PyObject *netlist_obj = nullptr, *filter_obj = nullptr, *format_obj = nullptr, *schema_obj = nullptr,
           *flatten_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOO:simplify", const_cast<char**>(keywords), &netlist_obj,
                                   &filter_obj, &format_obj, &schema_obj, &flatten_obj))
    return nullptr;
  std::string netlist_json, format = "json", output_format = "keep";
  std::vector<std::string> names;
  bool flatten = false;
  if (!text_arg(netlist_obj, "netlist_json", netlist_json)) return nullptr;
  if (!text_list_arg(filter_obj, "remove_twoports", names)) return nullptr;
  if (format_obj && !text_arg(format_obj, "format", format)) return nullptr;
  if (schema_obj && !text_arg(schema_obj, "output_format", output_format)) return nullptr;
  if (flatten_obj && !bool_arg(flatten_obj, "flatten", flatten)) return nullptr;

  const std::optional<ThreadCount> threads = environment_threads();
  if (!threads) return nullptr;
  return guarded_in(*threads, [&]() -> PyObject* {
    // This empties names, which is captured by reference, so the body can be run only once per
    // call.
    const netlist::TwoPortFilter filter = filter_from_list(std::move(names));
    bool plover_schema = false;
    if (output_format == "keep") {
      // With "keep" the schema follows the input: the text is tried as an extracted netlist, and
      // success selects the plover schema. Only success or failure is used. The parsed value and
      // any error are dropped, and the text is read again below as a recursive netlist.
      plover_schema = static_cast<bool>(netlist::read_extracted_netlist(netlist_json, netlist::TextFormat::Json));
    } else if (output_format == "plover") {
      plover_schema = true;
    } else if (output_format != "tilewright" && output_format != "tw") {
      return raise_value_error("output_format must be 'keep', 'plover', 'tilewright', or 'tw'");
    }
    auto cells = netlist::read_recursive_netlist(netlist_json, netlist::TextFormat::Json);
    if (!cells) return raise_netlist_json_error(cells.error());
    // The result is kept here but tested separately in each branch, so an error from flat_view or
    // flatten_recursive is reported ahead of an unknown format.
    const auto output = formats::parse_output_format(format);

    // This route always goes through flat_view, so the flatten argument has no effect on it.
    if (plover_schema) {
      auto flat = netlist::flat_view(*cells);
      if (!flat) return raise_error(flat.error());
      if (!output) return raise_value_error(formats::kOutputFormatError);
      return text_result(netlist::format_extracted_netlist(netlist::simplify_netlist(*flat, filter), *output));
    }
    if (cells->size() >= 2 && flatten) {
      // The first cell in the container's order is taken as the top, and the other cells are
      // flattened relative to it.
      const std::string top = cells->begin()->first;
      auto flattened = netlist::flatten_recursive(*cells, top);
      if (!flattened) return raise_error(flattened.error());
      netlist::Netlist flat = netlist::to_tw_netlist(std::move(flattened).value());
      // Settings are filled in from the hierarchical cells, so cells must still be intact here,
      // and this has to come before the simplification that reads flat.
      netlist::patch_settings(flat.instances, *cells, top);
      if (!output) return raise_value_error(formats::kOutputFormatError);
      return text_result(netlist::document_text(to_json(netlist::simplify_tw_netlist(flat, filter)), *output));
    }
    // With no cells an empty netlist is written, and with one cell that cell's netlist is written
    // by itself. Setting flatten changes nothing here, since the branch above needs at least two
    // cells.
    if (cells->size() < 2) {
      const netlist::Netlist single = cells->empty() ? netlist::Netlist{} : cells->begin()->second;
      if (!output) return raise_value_error(formats::kOutputFormatError);
      return text_result(netlist::document_text(to_json(netlist::simplify_tw_netlist(single, filter)), *output));
    }
    // Reached only with two or more cells and flatten false, so the hierarchy is kept.
    auto simplified = netlist::simplify_recursive_netlist(*cells, filter);
    if (!output) return raise_value_error(formats::kOutputFormatError);
    return text_result(netlist::document_text(to_json(simplified), *output));
  });
}

PyObject* load_schematics(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"paths", nullptr};
  PyObject* paths_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:load_schematics", const_cast<char**>(keywords), &paths_obj))
    return nullptr;
  std::vector<std::string> paths;
  // Paths are taken as file-system bytes rather than UTF-8 text, so names that do not decode
  // cleanly still reach the loader unchanged.
  if (!os_text_list_arg(paths_obj, "paths", paths)) return nullptr;
  const std::optional<ThreadCount> threads = environment_threads();
  if (!threads) return nullptr;
  return guarded_in(*threads, [&]() -> PyObject* {
    std::vector<netlist::SchematicEntry> entries;
    entries.reserve(paths.size());
    // Each path gives one entry, in the order the caller listed them.
    for (const auto& path : paths) entries.push_back(netlist::parse_named_path(path));
    auto schematic = netlist::load_schematics(entries);
    if (!schematic) return raise_value_error("Failed to load schematics: " + schematic.error().display());
    return text_result(formats::json_text(to_json(*schematic), formats::JsonStyle::Compact));
  });
}

}  // namespace plover::python
