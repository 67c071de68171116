/*
 * Tests FileReplacement from begin through write to commit on real files. One test checks that the
 * target keeps its old content until commit, the other that failed or abandoned replacements are
 * reported or leave nothing behind. The directory tests work in a TemporaryDirectory that is
 * removed when the test ends, while the failing write relies on the Linux device /dev/full.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/atomic_write.hpp"

namespace plover {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TemporaryDirectory {
  fs::path path;
  TemporaryDirectory() {
    std::string name = (fs::temp_directory_path() / "plover-chunks-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
    path = ::mkdtemp(name.data());
  }
  ~TemporaryDirectory() { fs::remove_all(path); }
};

TEST(FileReplacement, WritesThePiecesInOrderAndTheTargetOnlyOnCommit) {
  TemporaryDirectory dir;
  const fs::path target = dir.path / "report.lyrdb";
  // The unnamed stream closes at the end of this statement, so the old content is on disk before
  // begin runs.
  std::ofstream(target) << "yesterday";
  Result<FileReplacement> file = FileReplacement::begin(target.string());
  ASSERT_TRUE(file.ok());
  std::string expected;
  for (int k = 0; k < 500; ++k) {
    // Pieces vary from a few digits to just over 6000 characters, and the trailing number exposes
    // lost or reordered ones: k = 8 gives 1000 times 'i', then "8".
    const std::string piece = std::string(static_cast<std::size_t>(k % 7) * 1000, 'a' + k % 26) + std::to_string(k);
    expected += piece;
    ASSERT_TRUE(file->write(piece).ok());
  }
  // Written into a file without a name until committed: a process killed
  // meanwhile leaves nothing beside the target.
  EXPECT_EQ(read_file(target), "yesterday");
  // One entry is the target itself, so a visible temporary file would make this 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  ASSERT_TRUE(file->commit().ok());
  EXPECT_EQ(read_file(target), expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(FileReplacement, AFailedWriteIsReportedAndAnUncommittedFileLeavesNoTrace) {
  // A device written straight through that takes nothing.
  Result<FileReplacement> full = FileReplacement::begin("/dev/full");
  ASSERT_TRUE(full.ok());
  const Status written = full->write("a piece");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message(), "No space left on device");
  EXPECT_FALSE(full->commit().ok());  // nothing left to commit

  TemporaryDirectory dir;
  const fs::path target = dir.path / "report.lyrdb";
  {
    // The inner scope destroys the replacement without a commit, before the checks on the
    // directory.
    Result<FileReplacement> dropped = FileReplacement::begin(target.string());
    ASSERT_TRUE(dropped.ok());
    ASSERT_TRUE(dropped->write("half a report").ok());
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_empty(dir.path));
  // A directory cannot be replaced.
  Result<FileReplacement> directory = FileReplacement::begin(dir.path.string());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().message(), "Is a directory");
}

}  // namespace
}  // namespace plover
