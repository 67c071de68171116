/*
 * Fills and copies a name-to-component table whose entries are views into its own arena. Each
 * entry made here passes through a shared step that stores the component text once, drafts the
 * name in the arena's free room, and keeps the draft only if the index adopted it as a key. Texts,
 * index and component set therefore have to be copied or moved together.
 */
#include "netlist/component_map.hpp"

#include <cstring>
#include <utility>

namespace plover::netlist {

ComponentMap::ComponentMap(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  index_.reserve(entries.size());
  // A name listed twice keeps its first place and takes the last component.
  for (const auto& [name, component] : entries) insert_or_assign(name, component);
}

ComponentMap::ComponentMap(const ComponentMap& other) {
  index_.reserve(other.size());
  // Entering each pair anew copies the texts into this arena; copying the views would leave them
  // pointing into `other`.
  for (const auto& [name, component] : other) emplace(name, component);
}

ComponentMap& ComponentMap::operator=(const ComponentMap& other) {
  // The copy is finished before anything here is replaced, so an exception while copying leaves
  // this table as it was.
  if (this != &other) *this = ComponentMap(other);
  return *this;
}

ComponentMap::ComponentMap(ComponentMap&& other) noexcept
    : texts_(std::move(other.texts_)), index_(std::move(other.index_)), components_(std::move(other.components_)) {
  // A moved-from container may hold anything valid; clearing makes sure no view of the texts that
  // moved away remains.
  other.index_.clear();
  other.components_.clear();
}

ComponentMap& ComponentMap::operator=(ComponentMap&& other) noexcept {
  // Without this test a self-move would reach the clears below and empty the table.
  if (this != &other) {
    texts_ = std::move(other.texts_);
    index_ = std::move(other.index_);
    components_ = std::move(other.components_);
    other.index_.clear();
    other.components_.clear();
  }
  return *this;
}

std::string_view ComponentMap::stored_component(std::string_view component) {
  // Compared by content: a caller's text may be a temporary whose place
  // the next one reuses.
  auto found = components_.find(component);
  // The set must hold the arena's copy, not the caller's view, which may not live as long as the
  // table.
  if (found == components_.end()) found = components_.insert(texts_.store(component)).first;
  return *found;
}

std::string_view ComponentMap::at(std::string_view name) const {
  const std::uint32_t place = index_.find(name);
  if (place == Index::kNone) throw std::out_of_range("no such instance in the component table");
  return index_.value(place).second;
}

std::string_view ComponentMap::keep_joined(std::string_view head, char separator, std::string_view tail) {
  const std::size_t size = head.size() + 1 + tail.size();
  char* place = texts_.reserve(size);
  // An empty view may have a null pointer, which memcpy does not accept even for zero bytes.
  if (!head.empty()) std::memcpy(place, head.data(), head.size());
  place[head.size()] = separator;
  if (!tail.empty()) std::memcpy(place + head.size() + 1, tail.data(), tail.size());
  return texts_.commit(size);
}

std::string_view ComponentMap::draft_name(std::string_view name) {
  if (name.empty()) return {};
  char* place = texts_.reserve(name.size());
  std::memcpy(place, name.data(), name.size());
  return {place, name.size()};
}

void ComponentMap::keep_draft(std::string_view draft, std::string_view key) {
  // Equal addresses mean the index took the draft as its key. If the name was already present, the
  // key is the older text, and the uncommitted room can be used again.
  if (!draft.empty() && key.data() == draft.data()) texts_.commit(draft.size());
}

template <class Insert>
std::pair<ComponentMap::const_iterator, bool> ComponentMap::enter(std::string_view name, std::string_view component,
                                                                  const Insert& insert) {
  // Has to come before the draft: storing a component writes to the same arena and could take the
  // room where an uncommitted name lies.
  const std::string_view stored = stored_component(component);
  const std::string_view draft = draft_name(name);
  const auto [at, inserted] = insert(draft, stored);
  keep_draft(draft, at->first);
  return {at, inserted};
}

std::pair<ComponentMap::const_iterator, bool> ComponentMap::emplace(std::string_view name,
                                                                   std::string_view component) {
  return enter(name, component, [&](std::string_view key, std::string_view value) {
    // For a name already present, intern returns the existing place and the old component stays.
    const auto [place, inserted] = index_.intern({key, value});
    return std::pair{begin() + static_cast<std::ptrdiff_t>(place), inserted};
  });
}

std::pair<ComponentMap::const_iterator, bool> ComponentMap::insert_or_assign(std::string_view name,
                                                                            std::string_view component) {
  return enter(name, component,
               [&](std::string_view key, std::string_view value) { return assign(index_, key, value); });
}

}  // namespace plover::netlist
