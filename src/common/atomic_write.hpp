#pragma once
// Replacing a file's content so that a failure part way (a full disk, a file
// size limit, a crash) never leaves a truncated file nor loses what the file
// held before: the text goes to a temporary file beside the target, which is
// then renamed over it. Readers see the old content or the whole new one.
// The temporary file has no name while it is written (O_TMPFILE) where the
// file system allows, so a killed process leaves none behind.

#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"

namespace plover {

// Writes `text` to `path`. A symbolic link is followed and its target
// replaced, the link kept. Where renaming cannot serve (a FIFO, a device or
// another special file) the text is written straight through. A new file
// gets the usual permissions (0666 less the umask), a replaced one keeps its
// mode. IoError with the operating system's message; on any failure no
// temporary file is left behind.
Status write_file_atomically(const std::string& path, std::string_view text);

// The same in pieces, for a text written while it is made: begin(), then
// write() each piece, then commit(). Until commit() succeeds the target is
// as it was; a replacement dropped uncommitted (or failed) removes its
// temporary file.
class FileReplacement {
 public:
  static Result<FileReplacement> begin(const std::string& path);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  Status write(std::string_view text);
  // Flushes the text to the disk and puts it in the target's place.
  Status commit();

 private:
  FileReplacement(int fd, std::string target, std::string temporary)
      : fd_(fd), target_(std::move(target)), temporary_(std::move(temporary)) {}
  Status fail(int error);  // closes and removes the temporary file
  Status commit_unnamed();

  int fd_ = -1;  // closed: -1
  std::string target_;
  std::string temporary_;  // empty when written straight through or unnamed
  bool unnamed_ = false;   // an O_TMPFILE file, named at commit
};

}  // namespace plover
