#include "common/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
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

mode_t new_file_mode() {
  // umask can only be read by setting it; no other thread creates files
  // meanwhile, so restoring it at once is safe.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

Result<FileReplacement> FileReplacement::begin(const std::string& path) {
  if (path.find('\0') != std::string::npos) return PloverError{IoError{"path contains a NUL byte"}};
  if (path.empty()) return io_error(ENOENT);
  Result<std::string> followed = follow_links(path);
  if (!followed) return std::move(followed).error();
  std::string& target = *followed;
  const auto straight_through = [&]() -> Result<FileReplacement> {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC);
    if (fd < 0) return io_error(errno);
    return FileReplacement(fd, std::move(target), {});
  };

  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return io_error(EISDIR);
  if (exists && !S_ISREG(info.st_mode)) return straight_through();
  if (exists && ::access(target.c_str(), W_OK) != 0) return io_error(errno);

  const mode_t mode = exists ? (info.st_mode & 07777) : new_file_mode();
  // A file without a name, given the target's name only once it is whole:
  // a process killed while writing (SIGTERM) leaves nothing behind.
  const int anonymous = ::open(directory_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (anonymous >= 0) {
    FileReplacement replacement(anonymous, std::move(target), {});
    replacement.unnamed_ = true;
    if (::fchmod(anonymous, mode) != 0) return replacement.fail(errno).error();
    return replacement;
  }
  // Where the file system has no unnamed files, a named temporary one.
  std::string temporary = target + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // A writable file in a directory we may not add to: replacing it whole
    // is impossible, writing into it is still what was asked.
    if (exists && (error == EACCES || error == EPERM || error == EROFS)) return straight_through();
    return io_error(error);
  }
  FileReplacement replacement(fd, std::move(target), std::move(temporary));
  if (::fchmod(fd, mode) != 0) return replacement.fail(errno).error();
  return replacement;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), target_(std::move(other.target_)), temporary_(std::move(other.temporary_)),
      unnamed_(other.unnamed_) {
  other.temporary_.clear();
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

Status FileReplacement::fail(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  return io_error(error);
}

Status FileReplacement::write(std::string_view text) {
  if (fd_ < 0) return io_error(EBADF);
  if (!write_all(fd_, text)) return fail(errno);
  return success();
}

Status FileReplacement::commit() {
  if (fd_ < 0) return io_error(EBADF);
  if (unnamed_) return commit_unnamed();
  if (temporary_.empty()) {  // written straight through
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return io_error(errno);
    return success();
  }
  if (::fsync(fd_) != 0) return fail(errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
  temporary_.clear();
  return success();
}

// The unnamed file gets the target's name: straight away when there is no
// such file yet, else a temporary name that is at once renamed over the
// target (named only between the two calls).
Status FileReplacement::commit_unnamed() {
  if (::fsync(fd_) != 0) return fail(errno);
  const std::string fd_path = "/proc/self/fd/" + std::to_string(fd_);
  const auto link_to = [&](const std::string& name) {
    return ::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
           (errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0);
  };
  if (link_to(target_)) {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return io_error(errno);
    return success();
  }
  if (errno != EEXIST) return fail(errno);
  for (unsigned attempt = 0;; ++attempt) {
    temporary_ = target_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (link_to(temporary_)) break;
    const int error = errno;
    temporary_.clear();
    if (error != EEXIST || attempt == 100) return fail(error);
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
  temporary_.clear();
  return success();
}

Status write_file_atomically(const std::string& path, std::string_view text) {
  Result<FileReplacement> file = FileReplacement::begin(path);
  if (!file) return std::move(file).error();
  if (Status written = file->write(text); !written) return written;
  return file->commit();
}

}  // namespace plover
