#include "cli/write_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plover::cli {

CommandOutcome write_output(const std::optional<std::string>& output, std::string_view text, std::string_view label) {
  if (!output) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return std::nullopt;
  }
  std::FILE* file = std::fopen(output->c_str(), "wb");
  if (!file) return std::string(std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return std::string(std::strerror(written ? errno : write_errno));
  std::fprintf(stderr, "Wrote %.*s to %s\n", static_cast<int>(label.size()), label.data(), output->c_str());
  std::fflush(stderr);
  return std::nullopt;
}

}  // namespace plover::cli
