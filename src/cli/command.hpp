#pragma once
// What every subcommand of the plover tool shares: how it reports its
// outcome and the options that several subcommands spell the same way.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace plover::cli {

// The text of the error to print as "Error: {}", or nothing on success.
using CommandOutcome = std::optional<std::string>;

// Runs a parsed subcommand. Registered by the add_*_command functions, which
// bind the subcommand's options to storage the runner owns.
using CommandRunner = std::function<CommandOutcome()>;

// Output formats of the netlist-style subcommands, in listing order.
inline const std::vector<std::string> kOutputFormats = {"yaml", "json"};

// -f/--format FORMAT restricted to `values`, default `target`'s initial value.
CLI::Option* add_format_option(CLI::App& command, std::string& target, const std::vector<std::string>& values,
                               const std::string& help = "Output format");
// -o/--output OUTPUT; absent means standard output.
CLI::Option* add_output_option(CLI::App& command, std::optional<std::string>& target);
// -t/--tolerance TOLERANCE: a decimal signed 64-bit integer of nanometres.
CLI::Option* add_tolerance_option(CLI::App& command, std::int64_t& target);

}  // namespace plover::cli
