#pragma once
// Numbers distinct values 0, 1, 2, ... in order of first appearance and finds
// them again by key: the values in one vector, in that order, and an abseil
// hash set of their 32-bit ids beside it. The set holds no copy of a key (a
// slot is four bytes), so a table of millions of ports costs little more
// than its values; lookups hash the key, and the set reaches the value
// through its id only to compare.
//
// A value's key is `KeyOf{}(value)` (the value itself by default); values
// whose keys are equal are one entry.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

namespace plover {

template <class Value, class KeyOf = std::identity,
          class Hash = absl::Hash<std::remove_cvref_t<std::invoke_result_t<KeyOf, const Value&>>>>
class IdTable {
 public:
  using Key = std::remove_cvref_t<std::invoke_result_t<KeyOf, const Value&>>;
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  IdTable() noexcept = default;
  // A copy numbers its own values.
  IdTable(const IdTable& other) { copy_from(other); }
  IdTable& operator=(const IdTable& other) {
    if (this != &other) {
      clear();
      copy_from(other);
    }
    return *this;
  }
  // Moving keeps the values where they are; the source is left empty and
  // can be filled again.
  IdTable(IdTable&& other) noexcept = default;
  IdTable& operator=(IdTable&& other) noexcept = default;

  std::size_t size() const { return values_ ? values_->size() : 0; }
  bool empty() const { return size() == 0; }
  const Value& value(std::uint32_t id) const { return (*values_)[id]; }
  // For a change that leaves the key as it is.
  Value& value(std::uint32_t id) { return (*values_)[id]; }
  decltype(auto) key(std::uint32_t id) const { return KeyOf{}(value(id)); }
  const std::vector<Value>& values() const { return values_ ? *values_ : kNoValues; }

  void reserve(std::size_t count) {
    storage().reserve(count);
    index_.reserve(count);
  }
  void clear() noexcept {
    values_.reset();
    index_ = Index();
  }

  // The id of the value's key, entering the value when the key is new, and
  // whether it was.
  std::pair<std::uint32_t, bool> intern(const Value& value) {
    std::vector<Value>& values = storage();
    const auto id = static_cast<std::uint32_t>(values.size());
    // The set reaches a slot's key through the values, so the candidate
    // goes there first and leaves again when its key is known.
    values.push_back(value);
    bool inserted = false;
    const auto at = index_.lazy_emplace(KeyOf{}(values.back()), [&](const auto& construct) {
      construct(Slot{id});
      inserted = true;
    });
    if (!inserted) values.pop_back();
    return {at->id, inserted};
  }

  // Fetches the memory a lookup of `key` will read into the cache: a filler
  // that knows the keys to come asks some way ahead, so that the cache
  // misses of a table far larger than the cache overlap.
  void prefetch(const Key& key) const {
    if (values_) index_.prefetch(key);
  }

  std::uint32_t find(const Key& key) const {
    if (!values_) return kNone;
    const auto at = index_.find(key);
    return at == index_.end() ? kNone : at->id;
  }

 private:
  struct Slot {
    std::uint32_t id;
  };
  // Hash and equality over slots and keys alike, reading a slot's key from
  // the values, which live on the heap so that moving the table keeps them
  // where the set's functions look.
  struct SlotHash {
    using is_transparent = void;
    const std::vector<Value>* values = nullptr;
    std::size_t operator()(Slot slot) const { return Hash{}(KeyOf{}((*values)[slot.id])); }
    std::size_t operator()(const Key& key) const { return Hash{}(key); }
  };
  struct SlotEqual {
    using is_transparent = void;
    const std::vector<Value>* values = nullptr;
    bool operator()(Slot a, Slot b) const { return KeyOf{}((*values)[a.id]) == KeyOf{}((*values)[b.id]); }
    bool operator()(Slot slot, const Key& key) const { return KeyOf{}((*values)[slot.id]) == key; }
    bool operator()(const Key& key, Slot slot) const { return (*this)(slot, key); }
  };
  using Index = absl::flat_hash_set<Slot, SlotHash, SlotEqual>;

  inline static const std::vector<Value> kNoValues{};

  std::vector<Value>& storage() {
    if (!values_) {
      values_ = std::make_unique<std::vector<Value>>();
      index_ = Index(0, SlotHash{values_.get()}, SlotEqual{values_.get()});
    }
    return *values_;
  }
  void copy_from(const IdTable& other) {
    if (other.empty()) return;
    reserve(other.size());
    for (const Value& value : other.values()) intern(value);
  }

  std::unique_ptr<std::vector<Value>> values_;  // null until the first value
  Index index_;
};

}  // namespace plover
