/*
 * Packs texts into the last of a list of blocks: reserve finds room, the caller writes there, and
 * commit advances the used count past what was written.
 */
#include "common/name_arena.hpp"

#include <cstring>
#include <utility>


namespace plover {

NameArena::NameArena(NameArena&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {
  other.chunks_.clear();
}

NameArena& NameArena::operator=(NameArena&& other) noexcept {
  if (this != &other) {
    chunks_ = std::move(other.chunks_);
    used_ = std::exchange(other.used_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    other.chunks_.clear();
  }
  return *this;
}

char* NameArena::reserve(std::size_t size) {
  // With 100 bytes left, a request for 150 starts a new block of 1 MiB; the 100 stay unused, and
  // earlier views stay valid because blocks never move.
  if (size > capacity_ - used_) {
    capacity_ = size > kChunkSize ? size : kChunkSize;
    // Left uninitialised: every byte handed out is written before it is read.
    chunks_.push_back(std::unique_ptr<char[]>(new char[capacity_]));
    used_ = 0;
  }
  return chunks_.back().get() + used_;
}

std::string_view NameArena::commit(std::size_t size) {
  if (size == 0) return {};
  const char* place = chunks_.back().get() + used_;
  used_ += size;
  return {place, size};
}

std::string_view NameArena::store(std::string_view text) {
  if (text.empty()) return {};
  char* place = reserve(text.size());
  std::memcpy(place, text.data(), text.size());
  return commit(text.size());
}

}  // namespace plover
