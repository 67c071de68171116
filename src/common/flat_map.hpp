#pragma once
// FlatMap: an insertion-ordered hash map for small, trivially copyable keys
// (views, ids) over very many entries: a flat table of (key, value) pairs
// with an open-addressing index of four bytes a slot over it, at most three
// quarters full. A node-based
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
    if (!slots_.empty()) {
      const std::uint32_t found = slots_[probe(key)];
      if (found != kEmpty) return entries_[found - 1].second;
    }
    append(key, Value{});
    return entries_.back().second;
  }

  const_iterator find(const Key& key) const {
    if (slots_.empty()) return end();
    const std::uint32_t found = slots_[probe(key)];
    return found == kEmpty ? end() : entries_.begin() + (found - 1);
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
      if (!contains(entry.first)) append(entry.first, entry.second);
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0;  // slots hold entry index + 1

  std::vector<value_type> entries_;
  std::vector<std::uint32_t> slots_;  // size a power of two, at most three quarters full

  // The slot holding `key`, or the empty slot where it would go.
  std::size_t probe(const Key& key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = Hash{}(key) & mask;
    while (slots_[slot] != kEmpty && !(entries_[slots_[slot] - 1].first == key)) slot = (slot + 1) & mask;
    return slot;
  }

  void append(const Key& key, const Value& value) {
    if (4 * (entries_.size() + 1) > 3 * slots_.size()) grow_index(entries_.size() + 1);
    const std::size_t slot = probe(key);
    entries_.emplace_back(key, value);
    slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  }

  void grow_index(std::size_t entry_count) {
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    while (3 * size < 4 * entry_count) size *= 2;
    if (size == slots_.size()) return;
    slots_.assign(size, kEmpty);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      std::size_t slot = Hash{}(entries_[i].first) & mask;
      while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
      slots_[slot] = static_cast<std::uint32_t>(i + 1);
    }
  }
};

}  // namespace plover
