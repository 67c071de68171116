#include "common/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plover {

namespace {

PloverError io_error(int error) { return PloverError{IoError{std::strerror(error)}}; }

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a path names once symbolic links are followed; the final link's
// target may not exist yet (it is then created). Links are followed one at a
// time, as the kernel does, up to its own limit of hops.
Result<std::string> follow_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t size = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (size < 0) return io_error(errno);
    std::string target(buffer.data(), static_cast<std::size_t>(size));
    if (!target.empty() && target.front() != '/') target = directory_of(path) + "/" + target;
    path = std::move(target);
  }
  return io_error(ELOOP);
}

// Every byte of `text` to `fd`, retrying short writes.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

Status write_through(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC);
  if (fd < 0) return io_error(errno);
  const bool written = write_all(fd, text);
  const int error = errno;
  if (::close(fd) != 0 && written) return io_error(errno);
  if (!written) return io_error(error);
  return success();
}

mode_t new_file_mode() {
  // umask can only be read by setting it; the program runs no threads of
  // its own, so restoring it at once is safe.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

Status write_file_atomically(const std::string& path, std::string_view text) {
  if (path.find('\0') != std::string::npos) return PloverError{IoError{"path contains a NUL byte"}};
  if (path.empty()) return io_error(ENOENT);
  Result<std::string> followed = follow_links(path);
  if (!followed) return std::move(followed).error();
  const std::string& target = *followed;

  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return io_error(EISDIR);
  if (exists && !S_ISREG(info.st_mode)) return write_through(target, text);
  if (exists && ::access(target.c_str(), W_OK) != 0) return io_error(errno);

  std::string temporary = target + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // A writable file in a directory we may not add to: replacing it whole
    // is impossible, writing into it is still what was asked.
    if (exists && (error == EACCES || error == EPERM || error == EROFS)) return write_through(target, text);
    return io_error(error);
  }
  const auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return io_error(error);
  };
  if (::fchmod(fd, exists ? (info.st_mode & 07777) : new_file_mode()) != 0) return abandon(errno);
  if (!write_all(fd, text)) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return io_error(error);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return io_error(error);
  }
  return success();
}

}  // namespace plover
