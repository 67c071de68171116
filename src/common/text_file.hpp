#pragma once
// Reading a text file whole, as schematic files and configuration files are.

#include <string>

#include "common/result.hpp"

namespace plover {

// The whole file as text: IoError with the system's message, for a path
// holding a NUL byte, for anything but a regular file (a FIFO would block,
// a device might never end), or when the file is not valid UTF-8; a
// ParseError at the first NUL byte in the file, which no YAML, JSON or TOML
// text holds.
Result<std::string> read_text_file(const std::string& path);

}  // namespace plover
