// plover extract-ports: the component port table of a layout.

#include <memory>

#include "cli/commands.hpp"
#include "cli/write_output.hpp"
#include "extract/port_table_text.hpp"
#include "gds/layout.hpp"

namespace plover::cli {

namespace {

struct ExtractPortsOptions {
  std::string gds;
  std::string format = "yaml";
  std::optional<std::string> output;
};

CommandOutcome run_extract_ports(const ExtractPortsOptions& options) {
  Result<gds::GdsData> layout = gds::GdsData::load(options.gds);
  if (!layout) return layout.error().display();
  // The parser has already restricted the value to the known formats.
  Result<std::string> text =
      extract::port_table_text(layout->component_ports(), *formats::parse_output_format(options.format));
  if (!text) return text.error().display();
  // Only a finished result reaches the output file.
  return write_output(options.output, *text, "component ports");
}

}  // namespace

CommandRunner add_extract_ports_command(CLI::App& app) {
  auto options = std::make_shared<ExtractPortsOptions>();
  CLI::App* command = app.add_subcommand("extract-ports", "Extract component port table from a GDS file");
  command->add_option("gds", options->gds, "Path to the GDS file")->required()->type_name("GDS");
  add_format_option(*command, options->format, kOutputFormats);
  add_output_option(*command, options->output);
  return [options] { return run_extract_ports(*options); };
}

}  // namespace plover::cli
