#pragma once
// FlatMap: an insertion-ordered hash map for small, trivially copyable keys
// (views, ids) over very many entries: a flat table of (key, value) pairs
// with an open-addressing index of four bytes a slot over it, at most three
// quarters full. Each slot keeps eight bits of its key's hash beside the
// entry's place, so a probe reads an entry (a cache miss on a large table)
// only when those bits agree. A node-based
// map spends a heap block per entry, which on tables of millions of entries
// costs more than the entries themselves and scatters the lookups.
//
// Iteration is insertion order; a later value for a key overwrites the
// earlier one in place. Entries are never erased one by one: `rekey` is the
// only way to change keys.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace plover {

template <class Key, class Value, class Hash>
class FlatMap {
 public:
  using value_type = std::pair<Key, Value>;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  // A slot holds the entry's place + 1 in its low 24 bits and the tag in the
  // high 8; zero is an empty slot. That bounds a table's entries.
  static constexpr std::uint32_t kPlaceMask = (std::uint32_t{1} << 24) - 1;
  static constexpr std::size_t kMaxEntries = kPlaceMask;

  FlatMap() = default;
  FlatMap(std::initializer_list<value_type> entries) {
    reserve(entries.size());
    for (const value_type& entry : entries) insert_or_assign(entry.first, entry.second);
  }

  // Room for `count` entries without regrowing the table or the index.
  void reserve(std::size_t count) {
    entries_.reserve(count);
    grow_index(count);
  }

  // Gives back the table's spare room (the index keeps its size).
  void shrink_to_fit() { entries_.shrink_to_fit(); }

  void insert_or_assign(const Key& key, const Value& value) { (*this)[key] = value; }

  Value& operator[](const Key& key) {
    const std::size_t hash = Hash{}(key);
    if (!slots_.empty()) {
      const std::uint32_t found = slots_[probe(key, hash)];
      if (found != kEmpty) return entries_[(found & kPlaceMask) - 1].second;
    }
    append(key, hash, Value{});
    return entries_.back().second;
  }

  const_iterator find(const Key& key) const {
    if (slots_.empty()) return end();
    const std::uint32_t found = slots_[probe(key, Hash{}(key))];
    return found == kEmpty ? end() : entries_.begin() + ((found & kPlaceMask) - 1);
  }
  bool contains(const Key& key) const { return find(key) != end(); }
  // The value of a key that must be present (std::out_of_range otherwise,
  // like the standard maps).
  const Value& at(const Key& key) const {
    const const_iterator found = find(key);
    if (found == end()) throw std::out_of_range("FlatMap::at");
    return found->second;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Changes keys: `rekey` returns the new key of an entry, or none to keep
  // it. Kept entries keep their order and the rekeyed ones follow in theirs;
  // a rekeyed entry whose new key is already taken (by a kept or an earlier
  // rekeyed entry) is dropped.
  template <class Rekey>
  void rekey(Rekey&& new_key_of) {
    std::vector<value_type> kept;
    std::vector<value_type> moved;
    for (value_type& entry : entries_) {
      if (std::optional<Key> key = new_key_of(std::as_const(entry.first))) {
        entry.first = *key;
        moved.push_back(entry);
      } else {
        kept.push_back(entry);
      }
    }
    if (moved.empty()) return;
    entries_ = std::move(kept);
    slots_.clear();
    grow_index(entries_.size() + moved.size());
    for (const value_type& entry : moved) {
      const std::size_t hash = Hash{}(entry.first);
      if (slots_[probe(entry.first, hash)] == kEmpty) append(entry.first, hash, entry.second);
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0;

  std::vector<value_type> entries_;
  std::vector<std::uint32_t> slots_;  // size a power of two, at most three quarters full

  // The index takes the hash's low bits, the tag its top eight.
  static std::uint32_t tag_of(std::size_t hash) {
    return static_cast<std::uint32_t>(hash >> (8 * sizeof(std::size_t) - 8)) << 24;
  }

  // The slot holding `key`, or the empty slot where it would go.
  std::size_t probe(const Key& key, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = tag_of(hash);
    std::size_t slot = hash & mask;
    for (std::uint32_t held; (held = slots_[slot]) != kEmpty; slot = (slot + 1) & mask) {
      if ((held & ~kPlaceMask) == tag && entries_[(held & kPlaceMask) - 1].first == key) break;
    }
    return slot;
  }

  void append(const Key& key, std::size_t hash, const Value& value) {
    if (entries_.size() >= kMaxEntries) throw std::length_error("FlatMap: too many entries");
    if (4 * (entries_.size() + 1) > 3 * slots_.size()) grow_index(entries_.size() + 1);
    const std::size_t slot = probe(key, hash);
    entries_.emplace_back(key, value);
    slots_[slot] = tag_of(hash) | static_cast<std::uint32_t>(entries_.size());
  }

  void grow_index(std::size_t entry_count) {
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    while (3 * size < 4 * entry_count) size *= 2;
    if (size == slots_.size()) return;
    slots_.assign(size, kEmpty);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::size_t hash = Hash{}(entries_[i].first);
      std::size_t slot = hash & mask;
      while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
      slots_[slot] = tag_of(hash) | static_cast<std::uint32_t>(i + 1);
    }
  }
};

}  // namespace plover
