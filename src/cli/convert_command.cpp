// plover convert: a Tilewright netlist file in the compact extracted schema.

#include <memory>

#include "cli/commands.hpp"
#include "cli/write_output.hpp"
#include "netlist/flatten.hpp"
#include "schematic/schematic_loader.hpp"

namespace plover::cli {

namespace {

// Shared between parser and runner: parsing fills it in after add_convert_command has returned, so
// it cannot be a local variable there.
struct ConvertOptions {
  std::string input;
  std::string format = "yaml";
  std::optional<std::string> output;
};

CommandOutcome run_convert(const ConvertOptions& options) {
  // The input is a plain path: no "name:path" splitting here.
  auto schematic = netlist::load_schematics({netlist::SchematicEntry{std::nullopt, options.input}});
  // Each step hands its error text back at once, and output is written last, so a failed
  // conversion leaves an existing output file untouched.
  if (!schematic) return schematic.error().display();
  auto flat = netlist::flat_view(*schematic);
  if (!flat) return flat.error().display();
  // The dereference relies on the parser having limited the format to kOutputFormats; a name added
  // there must also be known to parse_output_format.
  auto text = netlist::format_extracted_netlist(*flat, *formats::parse_output_format(options.format));
  if (!text) return text.error().display();
  return write_output(options.output, *text, "converted netlist");
}

}  // namespace

CommandRunner add_convert_command(CLI::App& app) {
  auto options = std::make_shared<ConvertOptions>();
  // Add just one subcommand here: the tool takes the parser's last one as the partner of the
  // returned runner.
  CLI::App* command = app.add_subcommand("convert", "Convert a tw-netlist (.pic.yml) to plover-netlist format");
  command->add_option("input", options->input, "Path to the input netlist (.pic.yml)")->required()->type_name("INPUT");
  add_format_option(*command, options->format, kOutputFormats);
  add_output_option(*command, options->output);
  return [options]() -> CommandOutcome { return run_convert(*options); };
}

}  // namespace plover::cli
