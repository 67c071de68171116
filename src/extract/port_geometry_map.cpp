#include "extract/port_geometry_map.hpp"

#include <functional>
#include <stdexcept>

namespace plover::extract {

PortGeometryMap::PortGeometryMap(std::initializer_list<value_type> entries) {
  reserve(entries.size());
  for (const value_type& entry : entries) insert_or_assign(entry.first, entry.second);
}

std::size_t PortGeometryMap::hash(const PortKey& key) noexcept {
  const std::size_t a = std::hash<std::string_view>{}(key.instance);
  const std::size_t b = std::hash<std::string_view>{}(key.port);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

std::size_t PortGeometryMap::probe(const PortKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash(key) & mask;
  while (slots_[slot] != kEmpty && entries_[slots_[slot] - 1].first != key) slot = (slot + 1) & mask;
  return slot;
}

void PortGeometryMap::reserve(std::size_t count) {
  entries_.reserve(count);
  grow_index(count);
}

void PortGeometryMap::grow_index(std::size_t entry_count) {
  std::size_t size = slots_.empty() ? 16 : slots_.size();
  while (size < 2 * entry_count) size *= 2;
  if (size == slots_.size()) return;
  slots_.assign(size, kEmpty);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = hash(entries_[i].first) & mask;
    while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

void PortGeometryMap::rebuild_index() {
  slots_.clear();
  grow_index(entries_.size());
}

void PortGeometryMap::append(const PortKey& key, const PortGeometry& geometry) {
  if (2 * (entries_.size() + 1) > slots_.size()) grow_index(entries_.size() + 1);
  const std::size_t slot = probe(key);
  entries_.emplace_back(key, geometry);
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
}

void PortGeometryMap::insert_or_assign(const PortKey& key, const PortGeometry& geometry) {
  (*this)[key] = geometry;
}

PortGeometry& PortGeometryMap::operator[](const PortKey& key) {
  if (!slots_.empty()) {
    const std::uint32_t found = slots_[probe(key)];
    if (found != kEmpty) return entries_[found - 1].second;
  }
  append(key, PortGeometry{});
  return entries_.back().second;
}

PortGeometryMap::const_iterator PortGeometryMap::find(const PortKey& key) const {
  if (slots_.empty()) return end();
  const std::uint32_t found = slots_[probe(key)];
  return found == kEmpty ? end() : entries_.begin() + (found - 1);
}

const PortGeometry& PortGeometryMap::at(const PortKey& key) const {
  const const_iterator found = find(key);
  if (found == end()) throw std::out_of_range("PortGeometryMap::at");
  return found->second;
}

}  // namespace plover::extract
