/*
 * Moves pieces from the producing thread to a writing thread through a queue guarded by mutex_.
 * The failure is kept outside that lock: while the thread runs only it touches failure_, and
 * finish() reads it after the join.
 */
#include "common/chunk_writer.hpp"

#include <system_error>
#include <utility>

namespace plover {

ChunkWriter::ChunkWriter(FileReplacement& file) : file_(file) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Written on the caller's thread as pieces come.
  }
}

// A second finish() is harmless, as the thread is no longer joinable.
ChunkWriter::~ChunkWriter() { (void)finish(); }

void ChunkWriter::write(const std::string& piece) {
  if (failure_) return;
  if (Status written = file_.write(piece); !written) failure_ = std::move(written).error();
}

void ChunkWriter::push(std::string piece) {
  if (!thread_.joinable()) {
    write(piece);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    pieces_.push_back(std::move(piece));
  }
  changed_.notify_one();
}

void ChunkWriter::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    // Once done_ is set, the remaining pieces are still written before the thread ends.
    changed_.wait(lock, [this] { return done_ || !pieces_.empty(); });
    if (pieces_.empty()) return;  // done, and nothing left
    std::string piece = std::move(pieces_.front());
    pieces_.pop_front();
    // Released so that push() never waits for the disk.
    lock.unlock();
    write(piece);
    piece = std::string();  // freed before waiting again
    lock.lock();
  }
}

Status ChunkWriter::finish() {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }
  if (failure_) return *failure_;
  return success();
}

}  // namespace plover
