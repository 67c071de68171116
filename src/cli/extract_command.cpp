// plover extract: the netlist of a layout, from its ports.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/write_output.hpp"
#include "extract/extractor.hpp"
#include "lvs/explain.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::cli {

namespace {

// Lives on the heap, owned by the runner's lambda, because the parser's callbacks hold references
// into it.
struct ExtractOptions {
  std::string gds;
  std::string format = "yaml";
  std::optional<std::string> output;
  std::int64_t tolerance = extract::kDefaultToleranceNm;
  bool explain = false;
  // Empty selects the default radius, the larger of 10 x the tolerance and 2 um: a tolerance of 1
  // nm gives 2 um, one of 500 nm gives 5 um.
  std::optional<double> explain_radius_um;
};

CommandOutcome run_extract(const ExtractOptions& options) {
  std::vector<std::string> warnings;
  const formats::OutputFormat format = *formats::parse_output_format(options.format);
  // Both paths yield finished text in the chosen format and collect warnings in the same list, so
  // everything below is common to them.
  auto text = options.explain ? lvs::explained_extraction_text(options.gds, options.tolerance,
                                                               options.explain_radius_um, format, &warnings)
                              : extract::extract_netlist_text(options.gds, options.tolerance, format, &warnings);
  if (!text) return text.error().display();
  // Warnings go to stderr to keep a netlist on standard output parseable, and are printed only
  // once extraction has succeeded.
  for (const std::string& warning : warnings) std::fprintf(stderr, "Warning: %s\n", warning.c_str());
  std::fflush(stderr);
  // Only a finished netlist reaches the output file.
  return write_output(options.output, *text, "netlist");
}

}  // namespace

CommandRunner add_extract_command(CLI::App& app) {
  auto options = std::make_shared<ExtractOptions>();
  CLI::App* command = app.add_subcommand("extract", "Extract netlist from a GDS file");
  command->add_option("gds", options->gds, "Path to the GDS file")->required()->type_name("GDS");
  add_format_option(*command, options->format, kOutputFormats);
  add_output_option(*command, options->output);
  add_tolerance_option(*command, options->tolerance);
  command->add_flag("--explain", options->explain,
                    "List every open port with its nearest other port and what kept them apart, and the "
                    "connected ports that differ, after the netlist");
  // Shares the explain field with the flag above. A flag that is not given leaves the field alone,
  // so --explain-radius by itself is enough to turn explain on.
  add_explain_radius_option(*command, options->explain, options->explain_radius_um);
  // The copied pointer keeps the options alive until the runner is destroyed.
  return [options]() -> CommandOutcome { return run_extract(*options); };
}

}  // namespace plover::cli
