#include "common/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "common/utf8.hpp"

namespace plover {

Result<std::string> read_text_file(const std::string& path) {
  auto io_error = [](int error) { return PloverError{IoError{std::strerror(error)}}; };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_error(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return io_error(error);
  }
  std::string text;
  if (S_ISREG(info.st_mode) && info.st_size > 0) text.reserve(static_cast<std::size_t>(info.st_size));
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
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return PloverError{IoError{"stream did not contain valid UTF-8"}};
  return text;
}

}  // namespace plover
