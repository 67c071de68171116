#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/command.hpp"

namespace plover::cli {

// Without a path: the text and a newline to standard output. With one: the
// exact text into the file, then "Wrote {label} to {path}" on standard error.
// The file is replaced whole (write_file_atomically): a failed write gives
// the operating system's message and leaves the file as it was.
CommandOutcome write_output(const std::optional<std::string>& output, std::string_view text, std::string_view label);

}  // namespace plover::cli
