#pragma once
// A hash of byte strings for the tables that number millions of instance
// and port names: eight bytes per step instead of the byte-oriented
// standard hash, which took a noticeable share of a large comparison.
// Callers spread it further (mix_hash) before picking slots.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace plover {

inline std::uint64_t hash_text(std::string_view text) noexcept {
  constexpr std::uint64_t kMultiplier = 0xbf58476d1ce4e5b9ULL;
  std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ text.size();
  const char* bytes = text.data();
  std::size_t left = text.size();
  while (left >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
    bytes += 8;
    left -= 8;
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, left);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  return hash;
}

struct TextHash {
  std::size_t operator()(std::string_view text) const noexcept { return hash_text(text); }
};

}  // namespace plover
