// plover simplify: remove two-port routing instances from a netlist file,
// optionally flattening it first, and write it in a chosen schema.

#include <memory>

#include "cli/commands.hpp"
#include "cli/write_output.hpp"
#include "netlist/flatten.hpp"
#include "schematic/schematic_loader.hpp"
#include "netlist/simplify.hpp"
#include "netlist/unicode_space.hpp"

namespace plover::cli {

namespace {

// Two separate choices live here: output_format is the netlist schema, or "keep" to go by the
// input's content, while format is how the result is serialized.
struct SimplifyOptions {
  std::string input;
  std::string remove_twoports;
  std::string output_format = "keep";
  std::string format = "yaml";
  std::optional<std::string> output;
  bool flatten = false;
};

// Folds only the letters A to Z, so other bytes, including those of UTF-8 sequences, must match
// exactly and the locale plays no part. The length test comes first because the loop indexes both
// texts with one counter.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "all" (any case) or comma-separated component names, each trimmed.
netlist::TwoPortFilter parse_filter(std::string_view value) {
  // The word must be the whole value: "ALL" selects everything, while "all,bend" is read as a list
  // of two component names.
  netlist::TwoPortFilter filter;
  if (equals_ignoring_ascii_case(value, "all")) {
    filter.all = true;
    return filter;
  }
  std::size_t start = 0;
  while (true) {
    // Taking the minimum turns "no comma left" into the end of the text, so the last name needs no
    // separate case. For "bend, straight" the ends are 4 and then 14, giving "bend" and, once
    // trimmed, "straight". After a trailing comma start equals the size, which substr accepts, and
    // an empty name is added.
    const std::size_t comma = std::min(value.find(',', start), value.size());
    filter.components.emplace(netlist::trim_unicode_space(value.substr(start, comma - start)));
    if (comma == value.size()) break;
    start = comma + 1;
  }
  return filter;
}

// Takes the Result itself so that each branch can pass its conversion straight in. A failed
// conversion returns before the output is touched.
CommandOutcome write_text(const SimplifyOptions& options, Result<std::string> text) {
  if (!text) return text.error().display();
  return write_output(options.output, *text, "simplified netlist");
}

// Loads the input again from its path through the schematic loader, flattens it and simplifies the
// flat view. The text and document already read by run_simplify serve only to choose this branch.
CommandOutcome plover_branch(const SimplifyOptions& options, const netlist::TwoPortFilter& filter,
                             formats::OutputFormat format) {
  auto schematic = netlist::load_schematics({netlist::SchematicEntry{std::nullopt, options.input}});
  if (!schematic) return schematic.error().display();
  // The flat view already flattens, so --flatten changes nothing here.
  auto flat = netlist::flat_view(*schematic);
  if (!flat) return flat.error().display();
  return write_text(options, netlist::format_extracted_netlist(netlist::simplify_netlist(*flat, filter), format));
}

// Handles three cases: a flat netlist, a recursive one kept as cells, and a recursive one
// flattened first. The text and the document must come from the same file, as the shape is judged
// on the text and the content is read from the document.
CommandOutcome tilewright_branch(const SimplifyOptions& options, const netlist::TwoPortFilter& filter,
                                 formats::OutputFormat format, const std::string& text,
                                 const netlist::DocumentNode& document) {
  const bool flat = netlist::is_flat_netlist(text);
  if (flat) {
    // A flat netlist is finished here, so --flatten has no effect on it.
    auto netlist = netlist::read_netlist(document);
    if (!netlist) return netlist.error().message();
    return write_text(options, netlist::document_text(to_json(netlist::simplify_tw_netlist(*netlist, filter)), format));
  }
  auto cells = netlist::read_recursive_netlist(document);
  if (!cells) return cells.error().message();
  if (!options.flatten) {
    return write_text(options,
                      netlist::document_text(to_json(netlist::simplify_recursive_netlist(*cells, filter)), format));
  }
  // The top is the first cell in the container's own order. The test for empty avoids
  // dereferencing begin() when there are no cells.
  const std::string top = cells->empty() ? std::string() : cells->begin()->first;
  auto flattened = netlist::flatten_recursive(*cells, top);
  if (!flattened) return flattened.error().display();
  netlist::Netlist netlist = netlist::to_tw_netlist(std::move(flattened).value());
  // Needs the original cells, which is why flatten_recursive was given them without a move. It has
  // to come before the simplification, which works from the patched instances.
  netlist::patch_settings(netlist.instances, *cells, top);
  return write_text(options, netlist::document_text(to_json(netlist::simplify_tw_netlist(netlist, filter)), format));
}

CommandOutcome run_simplify(const SimplifyOptions& options) {
  auto text = netlist::read_text_file(options.input);
  if (!text) return text.error().message();
  const netlist::TwoPortFilter filter = parse_filter(options.remove_twoports);
  // Dereferenced without a test, so the names accepted by add_format_option must all be ones that
  // parse_output_format knows.
  const formats::OutputFormat format = *formats::parse_output_format(options.format);

  // An explicit "plover" skips the detection below and goes straight to the schematic loader.
  if (options.output_format == "plover") return plover_branch(options, filter, format);
  // A parse failure is held back, not returned at once: the "keep" test checks the document before
  // dereferencing it, and the error is reported just after.
  auto document = netlist::parse_yaml_document(*text);
  // "keep": whatever reads as an extracted netlist (every key optional) is
  // one; a recursive netlist reads as an empty one and so takes this road too.
  if (options.output_format == "keep" && document && netlist::read_extracted_netlist(*document))
    return plover_branch(options, filter, format);
  if (!document) return document.error().message();
  return tilewright_branch(options, filter, format, *text, *document);
}

}  // namespace

CommandRunner add_simplify_command(CLI::App& app) {
  auto options = std::make_shared<SimplifyOptions>();
  CLI::App* command = app.add_subcommand("simplify", "Simplify a netlist by removing 2-port routing instances");
  command->add_option("input", options->input, "Path to the input netlist (.pic.yml)")->required()->type_name("INPUT");
  command
      ->add_option("--remove-twoports", options->remove_twoports,
                   "Remove 2-port instances: \"all\" or comma-separated component names")
      ->required()
      ->type_name("FILTER");
  // The transform runs before the membership check, so "tw" has already become "tilewright" when
  // it is checked, and run_simplify never sees the alias.
  command
      ->add_option("--output-format", options->output_format,
                   "Output netlist schema: plover, tilewright (alias: tw), or keep (default: auto-detect)")
      ->type_name("OUTPUT_FORMAT")
      ->transform(CLI::Transformer(std::map<std::string, std::string>{{"tw", "tilewright"}}))
      ->check(CLI::IsMember({"plover", "tilewright", "keep"}))
      ->capture_default_str();
  add_format_option(*command, options->format, kOutputFormats, "Serialization format");
  add_output_option(*command, options->output);
  command->add_flag("--flatten", options->flatten, "Flatten hierarchical netlist before simplification");
  // The runner's copy of the pointer keeps the options alive between parsing and the run.
  return [options]() -> CommandOutcome { return run_simplify(*options); };
}

}  // namespace plover::cli
