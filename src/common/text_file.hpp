#pragma once
// Reading a text file whole, as schematic files and configuration files are.

#include <string>

#include "common/result.hpp"

namespace plover {

// The whole file as text: IoError with the system's message, or when the
// file is not valid UTF-8.
Result<std::string> read_text_file(const std::string& path);

}  // namespace plover
