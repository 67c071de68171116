#include "common/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/utf8.hpp"

namespace plover {

Result<std::string> read_text_file(const std::string& path) {
  auto io_error = [](int error) { return PloverError{IoError{std::strerror(error)}}; };
  // The system would read the path only up to the NUL: another file.
  if (path.find('\0') != std::string::npos) return PloverError{IoError{"path contains a NUL byte"}};
  // Not blocking on open: a FIFO without a writer would wait forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return io_error(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return io_error(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return PloverError{IoError{S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file"}};
  }
  std::string text;
  std::array<char, 1 << 16> buffer;
  while (true) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return io_error(error);
    }
    // YAML and JSON text never holds a NUL byte: a file of zeros (a sparse
    // or damaged file, perhaps gigabytes of it) is refused at its first one
    // instead of after reading it whole, with the YAML reader's message.
    if (const void* nul = std::memchr(buffer.data(), 0, static_cast<std::size_t>(count))) {
      ::close(fd);
      const auto offset = text.size() + static_cast<std::size_t>(static_cast<const char*>(nul) - buffer.data());
      return PloverError{ParseError{"control characters are not allowed (byte 0) at byte offset " +
                                    std::to_string(offset)}};
    }
    if (text.empty() && info.st_size > count) text.reserve(static_cast<std::size_t>(info.st_size));
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return PloverError{IoError{"stream did not contain valid UTF-8"}};
  return text;
}

}  // namespace plover
