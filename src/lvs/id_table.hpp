#pragma once
// Numbers distinct keys 0, 1, 2, ... in order of first appearance. An
// open-addressing table (linear probing over a power-of-two array) instead
// of a node per key: the comparison numbers every instance of a chip, and a
// table of millions of nodes costs more to build and free than the walks
// that use it. Each slot keeps 32 bits of its key's hash beside the id, so
// a probe reads a key only when those bits agree, and growing the table
// reads no key at all.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace plover::lvs {

// The finaliser of splitmix64: spreads any hash over all 64 bits, so the low
// bits that pick a slot are as good as the high ones.
inline std::uint64_t mix_hash(std::uint64_t value) {
  value ^= value >> 30;
  value *= 0xbf58476d1ce4e5b9ULL;
  value ^= value >> 27;
  value *= 0x94d049bb133111ebULL;
  value ^= value >> 31;
  return value;
}

template <class Key, class Hash>
class IdTable {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  void reserve(std::size_t count) {
    keys_.reserve(count);
    if (count * 4 > slots_.size() * 3) rehash(count * 4 / 3 + 1);
  }
  std::size_t size() const { return keys_.size(); }
  const Key& key(std::uint32_t id) const { return keys_[id]; }

  // The key's id, and whether it was new.
  std::pair<std::uint32_t, bool> intern(const Key& key) {
    if ((keys_.size() + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const std::uint32_t tag = tag_of(key);
    std::size_t slot = tag & mask_;
    while (slots_[slot] != 0) {
      if (slot_tag(slots_[slot]) == tag) {
        const std::uint32_t id = slot_id(slots_[slot]);
        if (keys_[id] == key) return {id, false};
      }
      slot = (slot + 1) & mask_;
    }
    const auto id = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back(key);
    slots_[slot] = make_slot(tag, id);
    return {id, true};
  }

  std::uint32_t find(const Key& key) const {
    if (slots_.empty()) return kNone;
    const std::uint32_t tag = tag_of(key);
    std::size_t slot = tag & mask_;
    while (slots_[slot] != 0) {
      if (slot_tag(slots_[slot]) == tag) {
        const std::uint32_t id = slot_id(slots_[slot]);
        if (keys_[id] == key) return id;
      }
      slot = (slot + 1) & mask_;
    }
    return kNone;
  }

 private:
  // The low half of the spread hash: it picks the first slot and is kept in
  // the slot (tables stay far below 2^32 slots).
  static std::uint32_t tag_of(const Key& key) { return static_cast<std::uint32_t>(mix_hash(Hash{}(key))); }
  static std::uint64_t make_slot(std::uint32_t tag, std::uint32_t id) {
    return (static_cast<std::uint64_t>(tag) << 32) | (static_cast<std::uint64_t>(id) + 1);
  }
  static std::uint32_t slot_tag(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
  static std::uint32_t slot_id(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }

  void rehash(std::size_t wanted) {
    std::size_t capacity = 16;
    while (capacity < wanted) capacity *= 2;
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    for (const std::uint64_t entry : old) {
      if (entry == 0) continue;
      std::size_t slot = slot_tag(entry) & mask_;
      while (slots_[slot] != 0) slot = (slot + 1) & mask_;
      slots_[slot] = entry;
    }
  }

  std::vector<Key> keys_;
  std::vector<std::uint64_t> slots_;  // tag and id + 1; 0 for empty
  std::size_t mask_ = 0;
};

}  // namespace plover::lvs
