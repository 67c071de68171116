#pragma once
// Writing a large text while it is still being made: the maker hands each
// finished piece over and goes on with the next, while a thread of the
// writer's own writes the pieces in order. Where no thread can be started,
// each piece is written when it is handed over.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/atomic_write.hpp"
#include "common/result.hpp"

namespace plover {

class ChunkWriter {
 public:
  explicit ChunkWriter(FileReplacement& file);
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;
  ~ChunkWriter();  // waits for the pieces handed over

  // After a failed write the pieces are dropped: finish() tells.
  void push(std::string piece);
  // Waits until every piece is written; the first failure, if any.
  Status finish();

 private:
  void run();
  void write(const std::string& piece);

  FileReplacement& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pieces_;
  bool done_ = false;
  std::optional<PloverError> failure_;  // written by whichever thread writes
  std::thread thread_;
};

}  // namespace plover
