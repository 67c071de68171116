#pragma once
// Append-only storage for many short texts (composed instance names), so
// that a million of them cost a few large allocations instead of a million.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace plover {

// Append-only text storage; stored views stay valid for the arena's life.
class NameArena {
 public:
  NameArena() = default;
  // Moving keeps every stored view valid (the blocks stay where they are)
  // and leaves the source an empty arena that can store again.
  NameArena(NameArena&& other) noexcept;
  NameArena& operator=(NameArena&& other) noexcept;
  NameArena(const NameArena&) = delete;
  NameArena& operator=(const NameArena&) = delete;

  std::string_view store(std::string_view text);

  // Room for up to `size` bytes at the end of the arena: write a name there,
  // then `commit` the bytes written to make them a stored name.
  char* reserve(std::size_t size);
  std::string_view commit(std::size_t size);

 private:
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t used_ = 0;      // bytes used in the last chunk
  std::size_t capacity_ = 0;  // size of the last chunk
};

}  // namespace plover
