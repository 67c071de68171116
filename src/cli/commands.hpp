#pragma once
// The subcommands of the plover tool. Each adds itself to the parser and
// returns the runner that executes it once parsing has chosen it.

#include "cli/command.hpp"

namespace plover::cli {

CommandRunner add_extract_command(CLI::App& app);
CommandRunner add_convert_command(CLI::App& app);
CommandRunner add_extract_ports_command(CLI::App& app);
CommandRunner add_simplify_command(CLI::App& app);
CommandRunner add_lvs_command(CLI::App& app);

}  // namespace plover::cli
