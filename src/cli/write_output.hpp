#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "common/result.hpp"
#include "common/text_pieces.hpp"

namespace plover::cli {

// Without a path: the text and a newline to standard output. With one: the
// exact text into the file, then "Wrote {label} to {path}" on standard error.
// A regular file is replaced whole (write_file_atomically): a failed write
// gives the operating system's message and leaves the file as it was. A
// target that is no regular file (a pipe behind /dev/stdout, a FIFO, a
// device) is written in place.
CommandOutcome write_output(const std::optional<std::string>& output, std::string_view text, std::string_view label);

// The same into the file at `path` for a text that `render` hands to its sink
// in pieces: each is written while the next is made. The file is created
// before the rendering and replaced whole once it is done; a failed
// rendering (shown as its display text) or write leaves it as it was.
CommandOutcome write_output_in_pieces(const std::string& path, std::string_view label,
                                      const std::function<Status(const PieceSink&)>& render);

}  // namespace plover::cli
