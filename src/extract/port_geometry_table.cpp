/*
 * Keeps the port spots in one array grouped by place, with first_ marking where each run starts,
 * and answers a lookup by scanning a single run. A build groups the spots, drops overwritten
 * duplicates and then indexes the names, so that a text resolves to the id the run is scanned for.
 * Moving places rewrites the runs but leaves names and widths alone, so ids stay valid. A locator
 * first turns an instance name into its place, so its answers hold only while the table's places
 * follow the instance table's order.
 */
#include "extract/port_geometry_table.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

namespace plover::extract {

PortGeometryTable::PortGeometryTable(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::uint32_t> name_ids;
  std::vector<PortWidth> widths;
  std::vector<Spot> spots;
  std::vector<std::uint32_t> places;
  std::size_t place_count = 0;
  for (const Entry& entry : entries) {
    // The id is the name's position in names: ports a, b, a get ids 0, 1, 0.
    const auto [name, added] = name_ids.try_emplace(entry.port, static_cast<std::uint32_t>(names.size()));
    if (added) names.push_back(entry.port);
    // One width per entry: a table written by hand is small.
    widths.push_back(entry.geometry.width);
    spots.push_back({name->second, static_cast<std::uint32_t>(widths.size() - 1), entry.geometry.x,
                     entry.geometry.y});
    places.push_back(entry.place);
    // Widened before adding one, so the largest 32-bit place does not wrap to 0.
    place_count = std::max<std::size_t>(place_count, std::size_t{entry.place} + 1);
  }
  *this = build(
      place_count, spots.size(), [&](std::size_t i) { return places[i]; }, [&](std::size_t i) { return spots[i]; },
      std::move(names), std::move(widths));
}

void PortGeometryTable::keep_last_of_each_name() {
  // The latest spot of each name id within the current place; a stamp per
  // name tells whether the entry belongs to this place.
  std::vector<std::uint32_t> latest(names_.size());
  std::vector<std::uint32_t> stamp(names_.size(), 0);
  std::size_t kept = 0;
  const std::size_t place_count = this->place_count();
  for (std::size_t p = 0; p < place_count; ++p) {
    const std::uint32_t begin = first_[p];
    const std::uint32_t end = first_[p + 1];
    // Both old bounds are read before this write, and first_[p + 1] stays old until the next
    // round. kept never passes the read position, so no unread spot is overwritten: names a, b, a
    // at place 0 leave the later a, then b, and place 1 starts at 2.
    first_[p] = static_cast<std::uint32_t>(kept);
    // Counted from 1, so the initial stamp 0 matches no place.
    const auto mark = static_cast<std::uint32_t>(p + 1);
    for (std::uint32_t i = begin; i < end; ++i) {
      const Spot spot = spots_[i];
      if (stamp[spot.name] == mark) {
        spots_[latest[spot.name]] = spot;  // a later port overwrites, in the earlier one's room
        continue;
      }
      stamp[spot.name] = mark;
      latest[spot.name] = static_cast<std::uint32_t>(kept);
      spots_[kept++] = spot;
    }
  }
  // The end of the last run, which the loop leaves at its old value.
  if (!first_.empty()) first_[place_count] = static_cast<std::uint32_t>(kept);
  spots_.resize(kept);
  spots_.shrink_to_fit();
}

void PortGeometryTable::index_names() {
  name_ids_.clear();
  name_ids_.reserve(names_.size());
  for (std::size_t id = 0; id < names_.size(); ++id) name_ids_.try_emplace(names_[id], static_cast<std::uint32_t>(id));
}

std::span<const PortGeometryTable::Spot> PortGeometryTable::spots_of(std::size_t place) const {
  if (place >= place_count()) return {};
  return std::span<const Spot>(spots_).subspan(first_[place], first_[place + 1] - first_[place]);
}

std::optional<PortGeometry> PortGeometryTable::find(std::size_t place, std::string_view port) const {
  const std::span<const Spot> spots = spots_of(place);
  if (spots.empty()) return std::nullopt;
  const auto id = name_ids_.find(port);
  if (id == name_ids_.end()) return std::nullopt;
  // A run holds each name id at most once, so the first match is the only one.
  for (const Spot& spot : spots)
    if (spot.name == id->second) return geometry(spot);
  return std::nullopt;
}

void PortGeometryTable::move_places(std::span<const std::uint32_t> new_place_of, const std::vector<bool>& renamed,
                                    std::size_t new_place_count) {
  // The old places in the order they give up names: by new place, the one
  // that kept its name first, then the renamed ones in their order.
  const std::size_t old_count = std::min(place_count(), new_place_of.size());
  std::vector<std::uint32_t> order(old_count);
  std::iota(order.begin(), order.end(), 0u);
  const auto was_renamed = [&](std::uint32_t p) { return p < renamed.size() && renamed[p]; };
  // Stability keeps old places in order among equals. With new_place_of {1, 0, 1} and old place 0
  // renamed, the order is 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (new_place_of[a] != new_place_of[b]) return new_place_of[a] < new_place_of[b];
    return !was_renamed(a) && was_renamed(b);
  });

  std::vector<Spot> spots;
  spots.reserve(spots_.size());
  std::vector<std::uint32_t> first(new_place_count + 1, 0);
  std::vector<std::uint32_t> stamp(names_.size(), 0);
  std::size_t next_place = 0;
  for (const std::uint32_t old_place : order) {
    const std::uint32_t place = new_place_of[old_place];
    // A target past the end drops the instance's ports.
    if (place >= new_place_count) continue;
    while (next_place <= place) first[next_place++] = static_cast<std::uint32_t>(spots.size());
    for (const Spot& spot : spots_of(old_place)) {
      if (stamp[spot.name] == place + 1) continue;  // an earlier instance of this place has the name
      stamp[spot.name] = place + 1;
      spots.push_back(spot);
    }
  }
  while (next_place <= new_place_count) first[next_place++] = static_cast<std::uint32_t>(spots.size());
  // Replaced only now, since spots_of reads the old runs throughout the loop.
  spots_ = std::move(spots);
  first_ = std::move(first);
}

std::size_t PortLocator::place_of(std::string_view instance) const {
  const auto found = instances_.find(instance);
  // An unknown instance gets the place count, one past the last place, where spots_of returns an
  // empty run.
  return found == instances_.end() ? table_.place_count() : static_cast<std::size_t>(found - instances_.begin());
}

std::optional<PortGeometry> PortLocator::find(const netlist::InstancePort& port) const {
  return table_.find(place_of(port.instance), port.port);
}

std::span<const PortGeometryTable::Spot> PortLocator::spots_of(std::string_view instance) const {
  return table_.spots_of(place_of(instance));
}

}  // namespace plover::extract
