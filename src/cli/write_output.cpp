#include "cli/write_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/atomic_write.hpp"
#include "common/cancellation.hpp"

namespace plover::cli {

namespace {

void report_written(const std::string& path, std::string_view label) {
  // A string_view need not end in a NUL, hence the explicit length, which printf takes as an int.
  std::fprintf(stderr, "Wrote %.*s to %s\n", static_cast<int>(label.size()), label.data(), path.c_str());
  std::fflush(stderr);
}

// A target that exists and is neither a regular file nor a directory: a pipe
// or terminal behind /dev/stdout, a FIFO, a device. It cannot be replaced
// whole, so it is written in place, opened by the path as given: the links
// of /dev/stdout end in a pipe that has no name to follow.
bool is_special_target(const std::string& path) {
  struct stat info {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
         !S_ISDIR(info.st_mode);
}

// Writes in place into a special target, one piece at a time.
class InPlaceWriter {
 public:
  explicit InPlaceWriter(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
    if (fd_ < 0) error_ = errno;
  }
  InPlaceWriter(const InPlaceWriter&) = delete;
  InPlaceWriter& operator=(const InPlaceWriter&) = delete;
  ~InPlaceWriter() {
    if (fd_ >= 0) ::close(fd_);
  }

  // After a failure the later pieces are dropped.
  void write(std::string_view text) {
    while (error_ == 0 && !text.empty()) {
      const ssize_t written = ::write(fd_, text.data(), text.size());
      if (written < 0 && errno != EINTR) error_ = errno;
      if (written > 0) text.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  // The first failure's message, if any, once the target is closed.
  std::optional<std::string> finish() {
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && error_ == 0) error_ = errno;
    if (error_ != 0) return std::string(std::strerror(error_));
    return std::nullopt;
  }

 private:
  int fd_;
  int error_ = 0;
};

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
  if (is_special_target(*output)) {
    InPlaceWriter writer(*output);
    writer.write(text);
    if (std::optional<std::string> failed = writer.finish()) return *failed;
  } else if (Status written = write_file_atomically(*output, text); !written) {
    return written.error().message();
  }
  report_written(*output, label);
  return std::nullopt;
}

CommandOutcome write_output_in_pieces(const std::string& path, std::string_view label,
                                      const std::function<Status(const PieceSink&)>& render) {
  if (is_special_target(path)) {
    InPlaceWriter writer(path);
    const Status rendered = render([&](std::string&& piece) { writer.write(piece); });
    const std::optional<std::string> failed = writer.finish();
    if (!rendered) return rendered.error().display();
    if (failed) return *failed;
    report_written(path, label);
    return std::nullopt;
  }
  Result<FileReplacement> file = FileReplacement::begin(path);
  if (!file) return file.error().message();
  // After a failed write the pieces are dropped; the failure is told once.
  Status written = success();
  const Status rendered = render([&](std::string&& piece) {
    if (written) written = file->write(piece);
  });
  if (!rendered) return rendered.error().display();
  if (!written) return written.error().message();
  // Stopped while the report was made: it never takes the target's place.
  if (cancel_requested()) return cancelled_error().message();
  if (Status committed = file->commit(); !committed) return committed.error().message();
  report_written(path, label);
  return std::nullopt;
}

}  // namespace plover::cli
