#pragma once
// The plover command-line tool: argument parsing, dispatch to one
// subcommand, error printing and exit statuses.

#include <string>
#include <vector>

namespace plover::cli {

// The status of a run stopped by SIGINT, as shells give it (128 + 2).
inline constexpr int kInterruptedStatus = 130;

struct CliRun {
  int status = 0;  // exit status: 0 success, 1 error or failed check, 2 usage error, 130 interrupted
  bool end_process = false;  // the run ended in help, version, a usage error or a failure
};

// Parses args (args[0] is the program path) and runs the chosen subcommand,
// printing results and messages, but leaves ending the process to the caller
// (Python's cli raises SystemExit with the status where the run ended).
CliRun run_cli(const std::vector<std::string>& args);

}  // namespace plover::cli
