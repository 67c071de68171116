#include "cli/write_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/atomic_write.hpp"

namespace plover::cli {

CommandOutcome write_output(const std::optional<std::string>& output, std::string_view text, std::string_view label) {
  if (!output) {
    // A full disk or a closed pipe behind standard output is a failure too.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                         std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    if (!written) {
      const int error = errno;
      std::clearerr(stdout);
      return std::string(std::strerror(error));
    }
    return std::nullopt;
  }
  if (Status written = write_file_atomically(*output, text); !written) return written.error().message();
  std::fprintf(stderr, "Wrote %.*s to %s\n", static_cast<int>(label.size()), label.data(), output->c_str());
  std::fflush(stderr);
  return std::nullopt;
}

}  // namespace plover::cli
