#pragma once
// What every subcommand of the plover tool shares: how it reports its
// outcome and the options that several subcommands spell the same way.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace plover::cli {

// How a subcommand ended: success, an error whose text is printed as
// "Error: {}", or a check that ran to the end and found errors (its report
// and verdict are already printed; the tool ends with status 1 and no
// "Error:" line). Converts from an error text and from std::nullopt, and
// tests true exactly when there is an error text.
struct CommandOutcome {
  std::optional<std::string> error;
  bool check_failed = false;

  CommandOutcome() = default;
  CommandOutcome(std::nullopt_t) {}
  CommandOutcome(std::string text) : error(std::move(text)) {}
  CommandOutcome(const char* text) : error(text) {}

  static CommandOutcome failed_check() {
    CommandOutcome outcome;
    outcome.check_failed = true;
    return outcome;
  }
  explicit operator bool() const { return error.has_value(); }
  const std::string& operator*() const { return *error; }
};

// Runs a parsed subcommand. Registered by the add_*_command functions, which
// bind the subcommand's options to storage the runner owns.
using CommandRunner = std::function<CommandOutcome()>;

// Output formats of the netlist-style subcommands, in listing order.
inline const std::vector<std::string> kOutputFormats = {"yaml", "json"};

// -f/--format FORMAT restricted to `values`, default `target`'s initial value.
CLI::Option* add_format_option(CLI::App& command, std::string& target, const std::vector<std::string>& values,
                               const std::string& help = "Output format");
// -o/--output OUTPUT; absent, or "-", means standard output.
CLI::Option* add_output_option(CLI::App& command, std::optional<std::string>& target);
// -t/--tolerance TOLERANCE: a decimal signed 64-bit integer of nanometres.
CLI::Option* add_tolerance_option(CLI::App& command, std::int64_t& target);
// --explain-radius UM: the nearest-port search radius, which implies
// --explain. The targets live as long as the command.
CLI::Option* add_explain_radius_option(CLI::App& command, bool& explain, std::optional<double>& radius_um);

// --threads N: the worker threads of the run (a decimal count from 1 to
// kMaxThreads); absent, PLOVER_THREADS or every core decides.
CLI::Option* add_threads_option(CLI::App& command, std::optional<std::string>& target);

}  // namespace plover::cli
