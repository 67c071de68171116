/*
 * Builds the options that several subcommands share, so that they are spelled and checked alike.
 * Each function ties an option to a target held by the caller, and parsing writes to that target
 * later, so it must outlive the parser's use of the command. A validator runs before the callback
 * that stores the value, and bad text ends as a usage error before a runner starts.
 */
#include "cli/command.hpp"

#include <limits>

#include "common/limits.hpp"
#include "common/numbers.hpp"
#include "common/thread_count.hpp"

namespace plover::cli {

// The default shown in the help is the target's value at this moment, so the target must be
// initialised before the call.
CLI::Option* add_format_option(CLI::App& command, std::string& target, const std::vector<std::string>& values,
                               const std::string& help) {
  return command.add_option("-f,--format", target, help)
      ->type_name("FORMAT")
      ->check(CLI::IsMember(values))
      ->capture_default_str();
}

CLI::Option* add_output_option(CLI::App& command, std::optional<std::string>& target) {
  return command
      .add_option_function<std::string>(
          "-o,--output",
          // "-" is standard output, as for most tools; a file of that name is "./-".
          [&target](const std::string& path) {
            // An empty target means standard output, the same state as when the option is absent.
            if (path == "-") target.reset();
            else target = path;
          },
          "Output file (stdout if not specified)")
      ->type_name("OUTPUT");
}

CLI::Option* add_tolerance_option(CLI::App& command, std::int64_t& target) {
  // The parser's own integer conversion reads 010 as octal and 0x10 as hex;
  // tolerances are plain decimal, so the text is checked and converted here.
  const CLI::Validator decimal(
      [](std::string& text) -> std::string {
        // An empty string tells the parser that the value is good; other text is the error
        // message.
        return parse_decimal_i64(text) ? std::string() : "Value " + text + " is not a decimal 64-bit integer";
      },
      "INT");
  // The callback dereferences without a test because the check has already parsed the same text.
  // default_str only sets what the help shows; the target keeps its own initial value.
  return command
      .add_option_function<std::string>(
          "-t,--tolerance", [&target](const std::string& text) { target = *parse_decimal_i64(text); },
          "Port matching tolerance in nanometers")
      ->type_name("TOLERANCE")
      ->check(decimal)
      ->default_str(std::to_string(target));
}

CLI::Option* add_explain_radius_option(CLI::App& command, bool& explain, std::optional<double>& radius_um) {
  return command
      .add_option_function<double>(
          "--explain-radius",
          [&explain, &radius_um](double radius) {
            // Runs only when the option is given; otherwise explain stays as it was and the radius
            // stays empty.
            explain = true;
            radius_um = radius;
          },
          "Search radius for an open port's nearest port, in micrometres (default: the larger of 10 x the "
          "tolerance and 2 um); implies --explain")
      ->type_name("UM")
      ->check(CLI::Range(std::numeric_limits<double>::min(), kMaxExplainRadiusUm));
}

// Stores the text rather than the number; the tool reads it again when it picks the count, and
// falls back to the environment if it is empty.
CLI::Option* add_threads_option(CLI::App& command, std::optional<std::string>& target) {
  const CLI::Validator count(
      [](std::string& text) -> std::string { return read_thread_count(text) ? std::string() : thread_count_problem(text); },
      "INT");
  return command
      .add_option_function<std::string>(
          "--threads", [&target](const std::string& text) { target = text; },
          "Worker threads (default: every core; also PLOVER_THREADS)")
      ->type_name("N")
      ->check(count);
}

}  // namespace plover::cli
