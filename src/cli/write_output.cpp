#include "cli/write_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/atomic_write.hpp"
#include "common/cancellation.hpp"
#include "common/chunk_writer.hpp"

namespace plover::cli {

namespace {

void report_written(const std::string& path, std::string_view label) {
  std::fprintf(stderr, "Wrote %.*s to %s\n", static_cast<int>(label.size()), label.data(), path.c_str());
  std::fflush(stderr);
}

}  // namespace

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
  report_written(*output, label);
  return std::nullopt;
}

CommandOutcome write_output_in_pieces(const std::string& path, std::string_view label,
                                      const std::function<Status(const PieceSink&)>& render) {
  Result<FileReplacement> file = FileReplacement::begin(path);
  if (!file) return file.error().message();
  Status rendered = success();
  Status written = success();
  {
    ChunkWriter writer(*file);
    rendered = render([&](std::string&& piece) { writer.push(std::move(piece)); });
    written = writer.finish();
  }
  if (!rendered) return rendered.error().display();
  if (!written) return written.error().message();
  // Stopped while the report was made: it never takes the target's place.
  if (cancel_requested()) return cancelled_error().message();
  if (Status committed = file->commit(); !committed) return committed.error().message();
  report_written(path, label);
  return std::nullopt;
}

}  // namespace plover::cli
