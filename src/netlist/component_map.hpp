#pragma once
// ComponentMap: instance name -> component name, in insertion order, for
// tables of millions of instances. The texts live in the table's own arena
// and the entries are pairs of views: entering a name costs a copy into a
// large block, not an allocation of its own, and a chip's many instances of
// one component share one copy of its name.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "common/id_table.hpp"
#include "common/name_arena.hpp"

namespace plover::netlist {

// A view can be looked up without building a string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

class ComponentMap {
 public:
  using Entry = std::pair<std::string_view, std::string_view>;
  // The entries in insertion order, found by name through abseil's hash set.
  struct EntryName {
    std::string_view operator()(const Entry& entry) const { return entry.first; }
  };
  using Index = IdTable<Entry, EntryName>;
  using const_iterator = std::vector<Entry>::const_iterator;
  using iterator = const_iterator;  // the views are the table's: nobody changes them in place
  using value_type = Entry;

  ComponentMap() = default;
  ComponentMap(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
  // A copy holds texts of its own.
  ComponentMap(const ComponentMap& other);
  ComponentMap& operator=(const ComponentMap& other);
  // Moving keeps the views valid: the arena's blocks stay where they are.
  // The source is left an empty table that can be filled again.
  ComponentMap(ComponentMap&& other) noexcept;
  ComponentMap& operator=(ComponentMap&& other) noexcept;

  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  const_iterator begin() const { return index_.values().cbegin(); }
  const_iterator end() const { return index_.values().cend(); }
  const_iterator nth(std::size_t place) const { return begin() + static_cast<std::ptrdiff_t>(place); }
  const_iterator find(std::string_view name) const {
    const std::uint32_t place = index_.find(name);
    return place == Index::kNone ? end() : nth(place);
  }
  bool contains(std::string_view name) const { return index_.find(name) != Index::kNone; }
  std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
  // The component of `name`; std::out_of_range when absent.
  std::string_view at(std::string_view name) const;

  // Enters `name` unless present; the iterator shows the entry either way.
  std::pair<const_iterator, bool> emplace(std::string_view name, std::string_view component);
  std::pair<const_iterator, bool> insert(const Entry& entry) { return emplace(entry.first, entry.second); }
  // Enters `name`, or gives the present entry the new component.
  std::pair<const_iterator, bool> insert_or_assign(std::string_view name, std::string_view component);

  // A text kept in the table's storage for its life, and the same for
  // `head` + `separator` + `tail`: a table filled with names composed ahead
  // keeps them once, then enters them with insert_or_assign_kept.
  std::string_view keep(std::string_view text) { return texts_.store(text); }
  std::string_view keep_joined(std::string_view head, char separator, std::string_view tail);
  // insert_or_assign for a name kept by this table: it is not copied again.
  std::pair<const_iterator, bool> insert_or_assign_kept(std::string_view kept_name, std::string_view component) {
    return assign(index_, kept_name, stored_component(component));
  }

  // Gives every entry the name `new_name(place)` (a view that the call may
  // copy; a view of the entry's own name keeps it). Entries whose new names
  // coincide become one, at the first one's place with the last one's
  // component. Returns the place where each entry landed.
  template <class NewName>
  std::vector<std::uint32_t> rename(const NewName& new_name);

  void reserve(std::size_t count) { index_.reserve(count); }
  // See fill_in_order.
  void prefetch(std::string_view name) const { index_.prefetch(name); }

  friend bool operator==(const ComponentMap& a, const ComponentMap& b) {
    return a.index_.values() == b.index_.values();
  }

 private:
  NameArena texts_;
  Index index_;
  // Component names, once each: a chip's many instances of one component
  // share one copy of its name.
  absl::flat_hash_set<std::string_view> components_;

  std::string_view stored_component(std::string_view component);
  // `name` copied into the arena's free room, not yet kept.
  std::string_view draft_name(std::string_view name);
  // Keeps the draft if the table took it as its key.
  void keep_draft(std::string_view draft, std::string_view key);
  template <class Insert>
  std::pair<const_iterator, bool> enter(std::string_view name, std::string_view component, const Insert& insert);
  // Enters (name, component) into `index`, or gives the present entry the
  // new component; the iterator shows the entry.
  std::pair<const_iterator, bool> assign(Index& index, std::string_view name, std::string_view component) {
    const auto [place, inserted] = index.intern({name, component});
    if (!inserted) index.value(place).second = component;
    return {index.values().cbegin() + static_cast<std::ptrdiff_t>(place), inserted};
  }
};

// Inserts `count` entries into `table` in order, `insert(i)` inserting the
// i-th and returning false to stop there, reserving room for them first.
// Each insertion into a table of millions waits on memory for a random
// place in its index; knowing the names ahead (`name_at(i)`), the filling
// asks for the place of an insertion some names ahead, and the waits overlap.
template <class Table, class NameAt, class Insert>
void fill_in_order(Table& table, std::size_t count, const NameAt& name_at, const Insert& insert) {
  constexpr std::size_t kAhead = 16;
  table.reserve(table.size() + count);
  for (std::size_t i = 0; i < std::min(kAhead, count); ++i) table.prefetch(name_at(i));
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) table.prefetch(name_at(i + kAhead));
    if (!insert(i)) return;
  }
}

template <class NewName>
std::vector<std::uint32_t> ComponentMap::rename(const NewName& new_name) {
  Index renamed;
  std::vector<std::uint32_t> landed(index_.size());
  const std::vector<Entry>& entries = index_.values();
  fill_in_order(renamed, entries.size(), new_name, [&](std::size_t place) {
    const Entry& entry = entries[place];
    const std::string_view name = new_name(place);
    const bool own = name.data() == entry.first.data() && name.size() == entry.first.size();
    const std::string_view key = own ? name : draft_name(name);
    const auto at = assign(renamed, key, entry.second).first;
    if (!own) keep_draft(key, at->first);
    landed[place] = static_cast<std::uint32_t>(at - renamed.values().cbegin());
    return true;
  });
  index_ = std::move(renamed);
  return landed;
}

}  // namespace plover::netlist
