#pragma once
// ComponentMap: instance name -> component name, in insertion order, for
// tables of millions of instances. The texts live in the table's own arena
// and the entries are pairs of views: entering a name costs a copy into a
// large block, not an allocation of its own, and a chip's many instances of
// one component share one copy of its name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "common/name_arena.hpp"
#include "netlist/bucket_watch.hpp"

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
  // The entries live in one vector, not the default deque: a table of a
  // chip's instances is reserved once and filled in order, and the n-th
  // entry is one step away. The allocator tells a filler where the buckets
  // lie (see fill_in_order).
  using Allocator = WatchedAllocator<Entry, Entry>;
  using Index = tsl::ordered_map<std::string_view, std::string_view, NameHash, NameEqual, Allocator,
                                 std::vector<Entry, Allocator>>;
  using const_iterator = Index::const_iterator;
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
  const_iterator begin() const { return index_.cbegin(); }
  const_iterator end() const { return index_.cend(); }
  const_iterator nth(std::size_t place) const { return index_.nth(place); }
  const_iterator find(std::string_view name) const { return index_.find(name); }
  bool contains(std::string_view name) const { return index_.find(name) != index_.end(); }
  std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
  // The component of `name`; std::out_of_range when absent.
  std::string_view at(std::string_view name) const { return index_.at(name); }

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
    return index_.insert_or_assign(kept_name, stored_component(component));
  }

  // Gives every entry the name `new_name(place)` (a view that the call may
  // copy; a view of the entry's own name keeps it). Entries whose new names
  // coincide become one, at the first one's place with the last one's
  // component. Returns the place where each entry landed.
  template <class NewName>
  std::vector<std::uint32_t> rename(const NewName& new_name);

  // For fill_in_order.
  void reserve(std::size_t count) { index_.reserve(count); }
  std::size_t bucket_count() const { return index_.bucket_count(); }
  NameHash hash_function() const { return index_.hash_function(); }

  friend bool operator==(const ComponentMap& a, const ComponentMap& b) { return a.index_ == b.index_; }

 private:
  NameArena texts_;
  Index index_;
  // Component names, once each, and the last few met, newest first: a
  // chip's cells enter runs of a handful of components, which are found
  // without hashing.
  std::unordered_set<std::string_view> components_;
  std::array<std::string_view, 8> recent_{};
  std::size_t recent_count_ = 0;

  std::string_view stored_component(std::string_view component);
  // `name` copied into the arena's free room, not yet kept.
  std::string_view draft_name(std::string_view name);
  // Keeps the draft if the table took it as its key.
  void keep_draft(std::string_view draft, std::string_view key);
  template <class Insert>
  std::pair<const_iterator, bool> enter(std::string_view name, std::string_view component, const Insert& insert);
};

template <class NewName>
std::vector<std::uint32_t> ComponentMap::rename(const NewName& new_name) {
  Index renamed;
  std::vector<std::uint32_t> landed(index_.size());
  const auto& entries = index_.values_container();
  fill_in_order(renamed, entries.size(), new_name, [&](std::size_t place) {
    const Entry& entry = entries[place];
    const std::string_view name = new_name(place);
    const bool own = name.data() == entry.first.data() && name.size() == entry.first.size();
    const std::string_view key = own ? name : draft_name(name);
    const auto at = renamed.insert_or_assign(key, entry.second).first;
    if (!own) keep_draft(key, at->first);
    landed[place] = static_cast<std::uint32_t>(at - renamed.begin());
    return true;
  });
  index_ = std::move(renamed);
  return landed;
}

}  // namespace plover::netlist
