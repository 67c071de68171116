// plover lvs: one layout-versus-schematic check, its report, and a verdict
// line and exit status that scripts can test.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.hpp"
#include "cli/write_output.hpp"
#include "common/limits.hpp"
#include "common/numbers.hpp"
#include "config/plover_config.hpp"
#include "lvs/baseline.hpp"
#include "lvs/error_items.hpp"
#include "lvs/explain.hpp"
#include "lvs/lvs_render.hpp"
#include "lvs/report_request.hpp"
#include "lvs/run_lvs.hpp"
#include "lvs/schematic_keep.hpp"
#include "lvs/waivers.hpp"
#include "schematic/schematic_loader.hpp"
#include "netlist/unicode_space.hpp"

namespace plover::cli {

namespace {

// Pieces of the report database handed to the file as it is written.
constexpr std::size_t kReportPieceBytes = std::size_t{1} << 22;

constexpr const char* kEquivalentPortsHelp =
    "Equivalent port groups. Either the literal \"auto\" (derive groups from GDS polygon geometry \u2014 requires "
    "--short-layer or --connected-layers), or one or more explicit groups in the form "
    "\"component:port1,port2,...\" (e.g. \"pad:e1,e2,e3,e4\"). The \"auto\" value is mutually exclusive with "
    "explicit groups";

// Filled in by the parser while it reads the command line, then read by run_lvs_command.
// Repeatable options stay as raw text here: bad values can then be warned about at run time, and
// the HTML header can show the values as they were typed.
struct LvsOptions {
  std::string layout;
  std::vector<std::string> schematics;
  std::string format = "lyrdb";
  std::optional<std::string> output;
  std::int64_t tolerance = lvs::kDefaultLvsToleranceNm;
  std::vector<std::string> short_layers;
  std::vector<std::string> connected_layers;
  std::vector<std::string> equivalent_ports;
  bool no_use_pins = false;
  std::optional<std::string> top_cell;
  std::optional<std::string> rules;
  // Whether each repeatable option appeared at all: given with only bad
  // values, it still overrides the configuration file.
  bool short_layers_given = false;
  bool connected_layers_given = false;
  bool equivalent_ports_given = false;
  // Reports for people and CI: known errors, waived errors, and the first
  // errors on standard error.
  std::optional<std::string> baseline;
  std::optional<std::string> waivers;
  // Unset and 0 differ: a count of 0 still sends the run through finish_reviewed_run, which then
  // prints the verdict line without any error lines.
  std::optional<std::size_t> summary;
  lvs::LvsChecks checks;  // --explain, --explain-radius, --check-joints, --strict, --check-settings
};

// A value from Python may hold a NUL byte: it is written as "\0", and the
// rest of the value still follows.
void warn(const std::string& text) {
  std::string line = "Warning: ";
  for (const char c : text) {
    if (c == '\0') line += "\\0";
    else line += c;
  }
  line += '\n';
  // The line goes out by length and not as a format string, so a percent sign in a user's value
  // prints as it stands.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string_view trim(std::string_view text) { return netlist::trim_unicode_space(text); }

// Cuts at each separator and keeps empty pieces, so n separators give n + 1 pieces: "1,,0" gives
// "1", "" and "0", and an empty text gives one empty piece. The result is therefore never an empty
// vector. The pieces are views into the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

// The number is read in 64 bits and range-checked before the cast, so 2147483648 is refused
// instead of wrapping to a negative layer. The trim here is what lets "1, 0" pass as a layer.
std::optional<std::int32_t> parse_i32(std::string_view text) {
  const auto value = parse_decimal_i64(trim(text));
  if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

// "layer,datatype": exactly two comma-separated decimal 32-bit integers.
std::optional<shorts::LayerKey> parse_layer(std::string_view text) {
  // Counting the pieces first refuses both "1" and "1,0,5", and makes the two index reads below
  // valid.
  const auto pieces = split(text, ',');
  if (pieces.size() != 2) return std::nullopt;
  const auto layer = parse_i32(pieces[0]);
  const auto datatype = parse_i32(pieces[1]);
  if (!layer || !datatype) return std::nullopt;
  return shorts::LayerKey{*layer, *datatype};
}

// A value that does not parse is dropped with a warning; dropping it in
// silence would turn the short check off without the user noticing.
std::vector<shorts::LayerKey> parse_short_layers(const std::vector<std::string>& values) {
  std::vector<shorts::LayerKey> layers;
  for (const std::string& value : values) {
    if (auto layer = parse_layer(value)) layers.push_back(*layer);
    else warn("Invalid layer format '" + value + "', expected 'layer,datatype'");
  }
  return layers;
}

// Cuts at the colon, then reads each side with parse_layer: "1,0:2,0" becomes the pair of layers
// 1/0 and 2/0. A wrong number of colons leaves both sides unset, so it ends in the same warning as
// an unreadable layer. A pair with one good side is dropped whole.
std::vector<shorts::ConnectedLayers> parse_connected_layers(const std::vector<std::string>& values) {
  std::vector<shorts::ConnectedLayers> pairs;
  for (const std::string& value : values) {
    const auto pieces = split(value, ':');
    std::optional<shorts::LayerKey> first, second;
    if (pieces.size() == 2) {
      first = parse_layer(pieces[0]);
      second = parse_layer(pieces[1]);
    }
    if (first && second) pairs.emplace_back(*first, *second);
    else warn("Invalid connected-layers format '" + value + "', expected 'l1,d1:l2,d2'");
  }
  return pairs;
}

// "auto" alone, or "component:port1,port2,..." groups; an error text when
// "auto" comes with anything else.
std::variant<lvs::EquivalentPorts, std::string> parse_equivalent_ports(const std::vector<std::string>& values) {
  // All values are scanned before any group is read, so the position of "auto" does not matter:
  // "pad:e1,e2" followed by "auto" is an error just as the reverse is. Giving "auto" twice is
  // refused too, since the test below wants exactly one value.
  bool has_auto = false;
  for (const std::string& value : values) has_auto = has_auto || trim(value) == "auto";
  if (has_auto) {
    if (values.size() == 1) return lvs::EquivalentPorts{lvs::AutoEquivalentPorts{}};
    return std::string("--equivalent-ports auto cannot be combined with explicit groups");
  }
  lvs::EquivalentPortGroups groups;
  for (const std::string& value : values) {
    const std::string_view text = trim(value);
    // Only the first colon separates the component from its ports; a later one stays inside a port
    // name, so "a:b:c,d" gives component "a" with ports "b:c" and "d".
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    lvs::EquivalentPortGroup group;
    group.component = std::string(trim(text.substr(0, colon)));
    for (std::string_view port : split(text.substr(colon + 1), ',')) group.ports.emplace_back(trim(port));
    // A lone port has nothing to be equivalent to. Because split returns at least one piece,
    // "pad:" arrives here with one empty port name and is dropped with the warning as well.
    if (group.ports.size() < 2) {
      warn("Equivalent port group '" + value + "' needs at least 2 ports");
      continue;
    }
    groups.push_back(std::move(group));
  }
  return lvs::EquivalentPorts{std::move(groups)};
}

// Chooses between the two endings of run_lvs_command. The optionals are tested for presence, not
// for their value. Html and Junit take the reviewed road even without any review option, because
// their reports describe the run itself.
bool wants_review(const LvsOptions& options, lvs::ReportFormat format) {
  return options.baseline || options.waivers || options.summary || format == lvs::ReportFormat::Html ||
         format == lvs::ReportFormat::Junit;
}

// The settings given on the command line, as the HTML header lists them.
std::vector<std::string> given_options(const LvsOptions& options) {
  std::vector<std::string> given;
  // The raw values are listed, including any that the parsers dropped with a warning.
  for (const std::string& layer : options.short_layers) given.push_back("--short-layer " + layer);
  for (const std::string& pair : options.connected_layers) given.push_back("--connected-layers " + pair);
  for (const std::string& group : options.equivalent_ports) given.push_back("--equivalent-ports " + group);
  if (options.no_use_pins) given.emplace_back("--no-use-pins");
  if (options.top_cell) given.push_back("--top-cell " + *options.top_cell);
  if (options.baseline) given.push_back("--baseline " + *options.baseline);
  if (options.waivers) given.push_back("--waivers " + *options.waivers);
  return given;
}

// A run rendered with ids, triage, a summary or a format that describes
// the run: the report, the waivers' warnings, the summary lines, then the
// verdict, whose status follows the new errors when there is a triage.
CommandOutcome finish_reviewed_run(const lvs::LvsOutput& output, const LvsOptions& options,
                                   const lvs::ReviewFiles& files,
                                   lvs::ReportFormat format, std::int64_t tolerance, double seconds) {
  // The review is made once, and the report, the summary and the verdict all draw on it, so they
  // agree on which errors are new. The date handed in is the UTC day, which makes the outcome
  // independent of the machine's time zone.
  const lvs::ReviewedErrors review = lvs::review_errors(output.result, files.options(lvs::today_utc()));
  // Null when the review made no triage. Otherwise it points into review, which must stay alive
  // and unmoved until the end of this function.
  const lvs::Triage* triage = review.triage ? &*review.triage : nullptr;

  lvs::ReportRequest request;
  request.format = format;
  request.run = {options.layout, options.schematics, tolerance, given_options(options), seconds};
  auto text = lvs::render_report(output, request, review);
  // A rendering failure returns before write_output is called, so an existing report file is left
  // alone.
  if (!text) return text.error().display();
  // A CommandOutcome that holds something means failure here, and nullopt means success. When the
  // report cannot be written the function leaves at once, so no verdict is printed for a report
  // that was not delivered.
  if (CommandOutcome written = write_output(options.output, *text, "LVS report")) return written;

  if (triage)
    for (const std::string& warning : triage->warnings) warn(warning);
  if (options.summary && *options.summary > 0)
    for (const std::string& line :
         lvs::summary_lines(review.identities, lvs::error_texts(output.result), triage, *options.summary))
      std::fprintf(stderr, "%s\n", line.c_str());
  std::fprintf(stderr, "%s\n", lvs::verdict_line(output.result, triage).c_str());
  std::fflush(stderr);
  if (lvs::run_fails(output.result, triage)) return CommandOutcome::failed_check();
  return std::nullopt;
}

// "N joint warning(s): a width_mismatch, b offset", kinds in their order.
std::string joint_warning_summary(const std::vector<lvs::JointWarning>& warnings) {
  // A vector searched from the front keeps the kinds in the order they first appear, which a
  // sorted map would not. Warnings of kinds width_mismatch, offset, width_mismatch give "3 joint
  // warning(s): 2 width_mismatch, 1 offset".
  std::vector<std::pair<std::string_view, std::size_t>> counts;
  for (const lvs::JointWarning& warning : warnings) {
    const std::string_view kind = lvs::joint_warning_kind_name(warning.kind);
    auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& count) { return count.first == kind; });
    if (found == counts.end()) counts.emplace_back(kind, 1);
    else ++found->second;
  }
  std::string text = std::to_string(warnings.size()) + " joint warning(s):";
  for (std::size_t k = 0; k < counts.size(); ++k)
    text += (k == 0 ? " " : ", ") + std::to_string(counts[k].second) + " " + std::string(counts[k].first);
  return text;
}

// What the failure line adds when only --strict made the warnings fail it.
std::string strict_failure_note(const lvs::LvsChecks& checks, const lvs::LvsResult& result) {
  // Looks only at the flag and the number of warnings, and leaves it to the caller to ask for a
  // failed run only. With --strict and 3 warnings, ", 3 warning(s) failing under --strict" follows
  // the error counts.
  if (!checks.strict || result.warnings.empty()) return {};
  return ", " + std::to_string(result.warnings.size()) + " warning(s) failing under --strict";
}

CommandOutcome run_lvs_command(const LvsOptions& options) {
  // Taken before anything is parsed or loaded, so the seconds in a reviewed report cover the
  // configuration, the files and the comparison. A steady clock keeps the span right when the
  // system time is adjusted meanwhile.
  const auto started = std::chrono::steady_clock::now();
  // Holds just what the command line gave. Project values are joined in by to_lvs_config below, so
  // an option that was not given must be left untouched here.
  config::LvsSettings settings;
  // Of the options parsed here this is the one that can stop the run with a message, and it does
  // so before any file is read. Returning on the error text also guarantees that the std::get
  // below finds the ports.
  if (options.equivalent_ports_given) {
    auto parsed = parse_equivalent_ports(options.equivalent_ports);
    if (auto* error = std::get_if<std::string>(&parsed)) return *error;
    settings.equivalent_ports = std::get<lvs::EquivalentPorts>(std::move(parsed));
  }
  if (options.short_layers_given) settings.short_layers = parse_short_layers(options.short_layers);
  if (options.connected_layers_given) settings.connected_layers = parse_connected_layers(options.connected_layers);
  // The flag can only switch pins off. Without it use_pins keeps its initial state, and nothing
  // here claims that the user asked for pins.
  if (options.no_use_pins) settings.use_pins = false;
  settings.top_cell = options.top_cell;
  if (options.rules) settings.rules = lvs::parse_rules(*options.rules);  // checked by the parser
  // The default tolerance cannot be told apart from an explicit 1, so 1
  // leaves the choice to the configuration file.
  settings.tolerance_given = options.tolerance != lvs::kDefaultLvsToleranceNm;
  // Passed on even when it is the default; tolerance_given tells whether it was chosen on the
  // command line.
  settings.tolerance = options.tolerance;

  // Whatever the configuration load skipped becomes a warning, and the run goes on with the rest.
  std::vector<std::string> skipped;
  const config::PloverConfig project = config::PloverConfig::load(&skipped);
  for (const std::string& reason : skipped) warn(reason);
  // The format was checked by the parser.
  const lvs::ReportFormat format = *lvs::parse_report_format(options.format);
  lvs::LvsConfig config = project.to_lvs_config(settings);
  // Only the markers of the report database and the HTML map need port positions.
  config.port_geometry = format == lvs::ReportFormat::Lyrdb || format == lvs::ReportFormat::Html;
  // Loaded ahead of the comparison, so an unreadable baseline or waiver file ends the run before
  // time is spent on the layout.
  Result<lvs::ReviewFiles> review_files = lvs::load_review_files(options.baseline, options.waivers);
  if (!review_files) return review_files.error().display();
  // The checks come from the command line alone; this replaces whatever to_lvs_config left in the
  // field.
  config.checks = options.checks;

  std::vector<netlist::SchematicEntry> entries;
  entries.reserve(options.schematics.size());
  for (const std::string& value : options.schematics) entries.push_back(netlist::parse_named_path(value));
  // The schematic files are read while the layout loads. The settings
  // check reads the instances' settings, which a comparison alone leaves out.
  auto output = lvs::run_lvs_reading(
      [&] {
        // Both loaders borrow entries and options by reference, and this one may run beside the
        // layout load. The list must therefore be complete before the call and must not be changed
        // until it returns.
        return netlist::load_schematics(entries, netlist::read_schematic_texts(entries),
                                        lvs::schematic_keep_for_comparison(options.checks.check_settings));
      },
      options.layout, config, [&] { return netlist::load_schematics(entries); });
  if (!output) return output.error().display();
  for (const std::string& warning : output->warnings) warn(warning);
  // The two endings differ in more than format: the reviewed one only reads the output and uses it
  // for report, summary and verdict, while the plain one hands it over to the renderer.
  if (wants_review(options, format)) {
    // Told here because finish_reviewed_run prints the triage's warnings but not the joint ones.
    if (!output->result.warnings.empty()) warn(joint_warning_summary(output->result.warnings));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The tolerance reported is the one in config, which is what the comparison ran with;
    // options.tolerance may still hold the default when the configuration file chose another.
    return finish_reviewed_run(*output, options, *review_files, format, config.tolerance_nm,
                               seconds);
  }

  // Writing in pieces needs a path and is used for this one format. The same report sent to
  // standard output, like the other formats, is built as one string in the branch below. A piece
  // is about 4 MiB (1 << 22 bytes).
  if (format == lvs::ReportFormat::Lyrdb && options.output) {
    // A chip's report database is tens of megabytes: written while made.
    CommandOutcome written =
        write_output_in_pieces(*options.output, "LVS report", [&](const PieceSink& sink) {
          return lvs::render_lvs_output(std::move(*output), format, options.layout, kReportPieceBytes, sink);
        });
    if (written) return written;
  } else {
    auto text = lvs::render_lvs_output(std::move(*output), format, options.layout);
    if (!text) return text.error().display();
    if (CommandOutcome written = write_output(options.output, *text, "LVS report")) return written;
  }

  const lvs::LvsResult& result = output->result;
  if (!result.warnings.empty()) warn(joint_warning_summary(result.warnings));
  if (result.ok) {
    // The verdict goes to standard error because standard output may be carrying the report, which
    // a script must be able to parse.
    std::fputs("LVS PASSED\n", stderr);
    std::fflush(stderr);
    return std::nullopt;
  }
  std::fprintf(stderr, "LVS FAILED: %zu error(s) (%zu instance, %zu net, %zu port, %zu open, %zu short)%s\n",
               result.error_count(), result.instance_errors.size(), result.net_errors.size(),
               result.port_errors.size(), result.open_errors.size(), result.short_errors.size(),
               strict_failure_note(options.checks, result).c_str());
  std::fflush(stderr);
  // Kept apart from the text outcomes above: those mean that the check could not be completed,
  // this one that it ran and the layout did not match.
  return CommandOutcome::failed_check();
}

// One value per occurrence, so a repeatable option never swallows the
// positional schematics that follow it.
CLI::Option* add_repeatable(CLI::App& command, const std::string& flag, std::vector<std::string>& target,
                            const std::string& value_name, const std::string& help) {
  // TakeAll gathers the values of all occurrences, and allow_extra_args(false) holds each
  // occurrence to one. In "--short-layer 1,0 top.pic.yml" the second word is thus left for the
  // schematics. The option is returned so that the caller can later ask how often it appeared.
  return command.add_option(flag, target, help)
      ->type_name(value_name)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
}

// The callbacks each hold a share of the options, since they run during parsing, after this
// function has returned. Each optional is set only when its flag is seen, which is what
// wants_review relies on.
void add_review_options(CLI::App& command, const std::shared_ptr<LvsOptions>& options) {
  command
      .add_option_function<std::string>(
          "--baseline", [options](const std::string& path) { options->baseline = path; },
          "An earlier LVS report (JSON): its errors are known, and only new errors fail the run")
      ->type_name("OLD_REPORT.json");
  command
      .add_option_function<std::string>(
          "--waivers", [options](const std::string& path) { options->waivers = path; },
          "A YAML file of waivers (category, instance and port globs, reason, optional expiry date): waived "
          "errors do not fail the run")
      ->type_name("FILE.yml");
  command
      .add_option_function<std::size_t>(
          "--summary", [options](std::size_t count) { options->summary = count; },
          "Print the first N errors on standard error, one line each, before the verdict")
      ->type_name("N");
}

// These flags are bound by plain reference, so the parser writes straight into options.checks. The
// object must stay at the same address until parsing is over; the runner returned by
// add_lvs_command keeps it alive.
void add_check_options(CLI::App& command, LvsOptions& options) {
  lvs::LvsChecks& checks = options.checks;
  command.add_flag("--explain", checks.explain,
                   "Explain every open port (its nearest other port and what kept them apart) and every "
                   "connection missing in the layout (where the trace from each end stopped); checks the joints too");
  add_explain_radius_option(command, checks.explain, checks.explain_radius_um);
  command.add_flag("--check-joints", checks.check_joints,
                   "Warn about connected ports whose widths, cross-sections or port types differ, or that lie "
                   "apart within the tolerance");
  command.add_flag("--strict", checks.strict, "Joint warnings fail the check");
  command.add_flag("--check-settings", checks.check_settings,
                   "Compare each paired instance's schematic settings with its layout cell's");
}

}  // namespace

// Only registers the command. Nothing is checked until the returned runner is called, which must
// happen after the command line has been parsed.
CommandRunner add_lvs_command(CLI::App& app) {
  // On the heap and shared, because the parser writes into it and the runner reads it after this
  // function has returned.
  auto options = std::make_shared<LvsOptions>();
  CLI::App* command = app.add_subcommand("lvs", "Run LVS comparison between schematic and layout");
  // Positionals are filled in the order they are added, so the layout must come first: "lvs
  // chip.gds a.pic.yml b.pic.yml" gives one layout and two schematics. Only the layout is required
  // by the parser.
  command->add_option("layout", options->layout, "Path to layout GDS file")->required()->type_name("LAYOUT");
  command->add_option("schematics", options->schematics,
                      "Schematic netlist(s) as \"path\" or \"name:path\" (.pic.yml)")
      ->type_name("SCHEMATICS");
  // Each name listed must be known to parse_report_format, because run_lvs_command uses its result
  // without testing it.
  add_format_option(*command, options->format, {"lyrdb", "yaml", "json", "html", "junit"});
  add_output_option(*command, options->output);
  add_tolerance_option(*command, options->tolerance);
  // The three option pointers are kept for their counts. The CLI app owns the options, so it has
  // to outlive the call of the runner.
  CLI::Option* short_layers =
      add_repeatable(*command, "--short-layer", options->short_layers, "LAYER,DTYPE",
                     "Layers to check for geometric shorts (format: \"layer,datatype\" e.g., \"1,0\") Can be "
                     "specified multiple times for multiple layers");
  CLI::Option* connected_layers =
      add_repeatable(*command, "--connected-layers", options->connected_layers, "L1,D1:L2,D2",
                     "Connected layer pairs for cross-layer short detection (format: "
                     "\"layer1,dtype1:layer2,dtype2\" e.g., \"1,0:2,0\") Can be specified multiple times");
  CLI::Option* equivalent_ports = add_repeatable(*command, "--equivalent-ports", options->equivalent_ports,
                                                 "auto | COMPONENT:PORT1,PORT2,...", kEquivalentPortsHelp);
  command->add_flag("--no-use-pins", options->no_use_pins,
                    "Disable reading pin metadata from GDS for equivalent port groups. Pin-based groups are enabled "
                    "by default when the GDS contains tilesmith pin metadata");
  command
      ->add_option_function<std::string>(
          "--top-cell", [options](const std::string& name) { options->top_cell = name; },
          "Override top cell name for hierarchical schematics")
      ->type_name("TOP_CELL");
  add_check_options(*command, *options);
  add_review_options(*command, options);
  // IsMember stops any other preset during parsing, and run_lvs_command counts on that when it
  // passes the name to parse_rules. A new preset has to be added in both places.
  command
      ->add_option_function<std::string>(
          "--rules", [options](const std::string& name) { options->rules = name; },
          "Rules preset: \"tilewright\" reads the layout as the Tilewright framework means it (electrical ports "
          "connect wherever they coincide; a port open in both layout and schematic is intended, not an error)")
      ->type_name("RULES")
      ->check(CLI::IsMember({std::string(lvs::kTilewrightRules)}));
  // The counts mean something only after parsing, so the three flags are set inside the runner and
  // not while the options are registered.
  return [options, short_layers, connected_layers, equivalent_ports]() -> CommandOutcome {
    options->short_layers_given = short_layers->count() > 0;
    options->connected_layers_given = connected_layers->count() > 0;
    options->equivalent_ports_given = equivalent_ports->count() > 0;
    return run_lvs_command(*options);
  };
}

}  // namespace plover::cli
