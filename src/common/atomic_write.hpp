#pragma once
// Replacing a file's content so that a failure part way (a full disk, a file
// size limit, a crash) never leaves a truncated file nor loses what the file
// held before: the text goes to a temporary file beside the target, which is
// then renamed over it. Readers see the old content or the whole new one.

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace plover {

// Writes `text` to `path`. A symbolic link is followed and its target
// replaced, the link kept. Where renaming cannot serve (a FIFO, a device or
// another special file) the text is written straight through. A new file
// gets the usual permissions (0666 less the umask), a replaced one keeps its
// mode. IoError with the operating system's message; on any failure no
// temporary file is left behind.
Status write_file_atomically(const std::string& path, std::string_view text);

}  // namespace plover
