#include "lvs/instance_mapping.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tbb/parallel_for.h>

#include "lvs/kd_tree.hpp"
#include "lvs/ordered_chunks.hpp"
#include "lvs/port_view.hpp"

namespace plover::lvs {

namespace {

// The origin of the layout's instance at `place`, if the table has one.
std::optional<extract::InstancePosition> position_at(const extract::InstancePositions& positions, std::size_t place) {
  if (place >= positions.size()) return std::nullopt;
  const extract::InstancePosition& position = positions[place];
  if (std::isnan(position.x) || std::isnan(position.y)) return std::nullopt;
  return position;
}

double distance(double x1, double y1, double x2, double y2) {
  const double dx = x1 - x2;
  const double dy = y1 - y2;
  return std::sqrt(dx * dx + dy * dy);
}

struct PositionEntry {
  std::string_view name;
  double x = 0.0;
  double y = 0.0;
  std::size_t place = 0;  // in the layout's instance table (layout entries only)
  const SchematicPosition* placement = nullptr;  // schematic entries only
};

// How well a layout instance at `place` fits a schematic instance among
// others at its spot (pose_rank; 3 without a pose).
int tie_rank(const TieBreaks& ties, std::string_view schematic_name, const SchematicPosition* placement,
             std::size_t place) {
  if (!ties.poses || place >= ties.poses->size()) return 3;
  const netlist::Settings* settings = nullptr;
  if (ties.schematic_settings) {
    const auto found = ties.schematic_settings->find(std::string(schematic_name));
    if (found != ties.schematic_settings->end()) settings = &found->second;
  }
  static const std::vector<const gds::CellSettings*> kNoCellSettings;
  return pose_rank(settings, placement, (*ties.poses)[place], ties.cell_settings ? *ties.cell_settings : kNoCellSettings);
}

// Entries of one component, in netlist order, for both sides.
struct PositionGroup {
  std::vector<PositionEntry> schematic;
  std::vector<PositionEntry> layout;
};

// The untaken layout entries of one component, found by position instead of
// by scanning them all. Entries at one exact position form a site whose
// entries are taken in netlist order (they tie for every query). Sites are
// filed in square cells of side 2.0: any entry within 1.0 of a query (even
// after the rounding of the subtraction) lies in the 3 x 3 cells around the
// query's cell. The winner is the nearest entry within the limit, the
// earliest of equally near ones: exactly what a scan in netlist order with
// strictly-closer replacement finds, since the nearest entry of all is the
// nearest within the limit whenever there is one.
class NearestEntries {
 public:
  explicit NearestEntries(const std::vector<PositionEntry>& entries) {
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t, BitsHash> site_of;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const PositionEntry& entry = entries[k];
      // A position that is not finite is within no distance of anything.
      if (!std::isfinite(entry.x) || !std::isfinite(entry.y)) continue;
      const std::pair<std::uint64_t, std::uint64_t> bits{bits_of(entry.x), bits_of(entry.y)};
      auto [found, inserted] = site_of.try_emplace(bits, static_cast<std::uint32_t>(sites_.size()));
      if (inserted) {
        sites_.push_back({entry.x, entry.y, {}, 0});
        cells_[cell_of(entry.x, entry.y)].push_back(found->second);
      }
      sites_[found->second].entries.push_back(static_cast<std::uint32_t>(k));
    }
    taken_.assign(entries.size(), 0);
  }

  // Takes the nearest untaken entry within the limit, if any; of the
  // untaken entries at that spot, the first of the lowest `rank` (none: the
  // first).
  template <class Rank>
  std::optional<std::size_t> take_nearest(double x, double y, const Rank& rank) {
    const std::optional<std::size_t> site = nearest_site(x, y);
    if (!site) return std::nullopt;
    Site& best = sites_[*site];
    std::size_t chosen = best.next;
    // Ranked only where entries are stacked: nearly every spot holds one.
    if constexpr (!std::is_same_v<Rank, std::nullptr_t>) {
      int chosen_rank = best.next + 1 < best.entries.size() ? rank(best.entries[chosen]) : 0;
      for (std::size_t k = best.next + 1; k < best.entries.size() && chosen_rank > 0; ++k) {
        if (taken_[best.entries[k]]) continue;
        const int here = rank(best.entries[k]);
        if (here < chosen_rank) {
          chosen = k;
          chosen_rank = here;
        }
      }
    }
    const std::uint32_t entry = best.entries[chosen];
    taken_[entry] = 1;
    while (best.next < best.entries.size() && taken_[best.entries[best.next]]) ++best.next;
    return entry;
  }
  std::optional<std::size_t> take_nearest(double x, double y) { return take_nearest(x, y, nullptr); }

 private:
  // The site of the nearest untaken entry within the limit, the earliest
  // entry's of equally near ones.
  std::optional<std::size_t> nearest_site(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const CellKey centre = cell_of(x, y);
    Site* best = nullptr;
    double best_distance = 0.0;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        auto cell = cells_.find({centre.first + dx, centre.second + dy});
        if (cell == cells_.end()) continue;
        std::vector<std::uint32_t>& sites = cell->second;
        for (std::size_t k = 0; k < sites.size();) {
          Site& site = sites_[sites[k]];
          if (site.next == site.entries.size()) {  // every entry taken: forget the site
            sites[k] = sites.back();
            sites.pop_back();
            continue;
          }
          ++k;
          const double d = distance(x, y, site.x, site.y);
          if (!(d <= kMaxPairingDistance)) continue;
          if (!best || d < best_distance ||
              (d == best_distance && site.entries[site.next] < best->entries[best->next])) {
            best = &site;
            best_distance = d;
          }
        }
      }
    }
    if (!best) return std::nullopt;
    return static_cast<std::size_t>(best - sites_.data());
  }

  using CellKey = std::pair<std::int64_t, std::int64_t>;
  struct Site {
    double x = 0.0;
    double y = 0.0;
    std::vector<std::uint32_t> entries;  // ascending
    std::size_t next = 0;                // the first untaken entry
  };
  struct BitsHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const noexcept {
      return combine_hashes(std::hash<std::uint64_t>{}(key.first), std::hash<std::uint64_t>{}(key.second));
    }
  };
  struct CellHash {
    std::size_t operator()(const CellKey& key) const noexcept {
      return combine_hashes(std::hash<std::int64_t>{}(key.first), std::hash<std::int64_t>{}(key.second));
    }
  };

  static std::uint64_t bits_of(double value) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
  // Clamping keeps far-out cells neighbours of each other, so no pair within
  // reach is ever split by it (it only merges cells).
  static std::int64_t cell_index(double value) {
    constexpr double kLimit = 4.0e18;
    return static_cast<std::int64_t>(std::clamp(std::floor(value / 2.0), -kLimit, kLimit));
  }
  static CellKey cell_of(double x, double y) { return {cell_index(x), cell_index(y)}; }

  std::vector<Site> sites_;
  std::unordered_map<CellKey, std::vector<std::uint32_t>, CellHash> cells_;
  std::vector<std::uint8_t> taken_;  // per entry
};

// Ranks (positions in a candidate list) in ascending order, of which the
// first untaken one is wanted again and again: the front only moves forward.
class FirstUntaken {
 public:
  void add(std::uint32_t rank) { ranks_.push_back(rank); }
  std::optional<std::uint32_t> first(const std::vector<std::uint8_t>& taken) {
    while (front_ < ranks_.size() && taken[ranks_[front_]]) ++front_;
    if (front_ == ranks_.size()) return std::nullopt;
    return ranks_[front_];
  }

 private:
  std::vector<std::uint32_t> ranks_;
  std::size_t front_ = 0;
};

using Choice = KdTree::Choice;

// The untaken layout array groups of one component and index set, in
// layout order (their rank), and the choice among them for one schematic
// group: the least distance between the two positions (0 when either is
// missing), the earliest of equally distant ones.
class ArrayCandidates {
 public:
  void add(std::size_t group, const std::optional<extract::InstancePosition>& position) {
    const auto rank = static_cast<std::uint32_t>(groups_.size());
    groups_.push_back(group);
    all_.add(rank);
    if (!position) {
      positionless_.add(rank);
      return;
    }
    positioned_.add(rank);
    if (std::isfinite(position->x) && std::isfinite(position->y)) {
      finite_.push_back({position->x, position->y, rank});
    } else {
      non_finite_.add(rank);  // infinitely far from everything
    }
  }

  // Takes the best group for a schematic group at `position`, if any is left.
  std::optional<std::size_t> take(const std::optional<SchematicPosition>& position) {
    if (!tree_) {
      taken_.assign(groups_.size(), 0);
      tree_.emplace(std::move(finite_), groups_.size());
    }
    std::optional<Choice> best;
    const auto consider = [&](double d, std::optional<std::uint32_t> rank) {
      if (rank && (!best || Choice{d, *rank} < *best)) best = Choice{d, *rank};
    };
    if (!position) {
      consider(0.0, all_.first(taken_));
    } else {
      consider(0.0, positionless_.first(taken_));
      if (std::isfinite(position->x) && std::isfinite(position->y)) {
        tree_->nearest(position->x, position->y, taken_, best);
        consider(std::numeric_limits<double>::infinity(), non_finite_.first(taken_));
      } else {
        consider(std::numeric_limits<double>::infinity(), positioned_.first(taken_));
      }
    }
    if (!best) return std::nullopt;
    taken_[best->second] = 1;
    tree_->remove(best->second);
    return groups_[best->second];
  }

 private:
  std::vector<std::size_t> groups_;  // by rank
  FirstUntaken all_, positionless_, positioned_, non_finite_;
  std::vector<KdTree::Point> finite_;
  std::optional<KdTree> tree_;  // built on the first choice
  std::vector<std::uint8_t> taken_;
};

struct ViewPairHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& key) const noexcept {
    return combine_hashes(std::hash<std::string_view>{}(key.first), std::hash<std::string_view>{}(key.second));
  }
};
// (component, base) -> (element name, index text), in netlist order.
using ArrayGroups = tsl::ordered_map<std::pair<std::string_view, std::string_view>,
                                     std::vector<std::pair<std::string_view, std::string_view>>, ViewPairHash>;

// One layout array group, ready for pairing.
struct ArrayGroup {
  std::optional<extract::InstancePosition> position;  // of its element "0.0"
  std::vector<std::string_view> indices;
  std::vector<std::string_view> names;
};

// Component and index set as one text: groups are candidates for each other
// exactly when these are equal. Index texts hold only digits, '+' and '.'.
std::string array_signature(std::string_view component,
                            const std::vector<std::pair<std::string_view, std::string_view>>& elements) {
  std::vector<std::string_view> indices;
  indices.reserve(elements.size());
  for (const auto& element : elements) indices.push_back(element.second);
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  std::string signature = std::to_string(component.size());
  signature += ':';
  signature += component;
  for (std::string_view index : indices) {
    signature += ',';
    signature += index;
  }
  return signature;
}

bool parse_index_part(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// Each group's pairs (layout entry, schematic entry), in its schematic
// order. Groups pair apart (one component each), side by side; the caller
// enters the pairs in the groups' order.
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> pair_groups(
    const tsl::ordered_map<std::string_view, PositionGroup>& groups, const TieBreaks& ties) {
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> paired_in(groups.size());
  tbb::parallel_for(std::size_t{0}, groups.size(), [&](std::size_t at) {
    const PositionGroup& group = (groups.begin() + static_cast<std::ptrdiff_t>(at))->second;
    if (group.layout.empty()) return;
    NearestEntries nearest(group.layout);
    for (std::size_t k = 0; k < group.schematic.size(); ++k) {
      const PositionEntry& entry = group.schematic[k];
      const std::optional<std::size_t> taken =
          ties.poses ? nearest.take_nearest(entry.x, entry.y,
                                            [&](std::size_t candidate) {
                                              return tie_rank(ties, entry.name, entry.placement,
                                                              group.layout[candidate].place);
                                            })
                     : nearest.take_nearest(entry.x, entry.y);
      if (taken) paired_in[at].emplace_back(*taken, k);
    }
  });
  return paired_in;
}

void pair_by_position(const netlist::ExtractedNetlist& schematic, const netlist::ComponentMap& layout_instances,
                      const SchematicPlacements& placements, const extract::InstancePositions& positions,
                      const TieBreaks& ties, InstanceMapping& mapping, std::unordered_set<std::string_view>& targets,
                      std::vector<std::uint8_t>& mapped_places) {
  // The placed schematic instances the layout lacks, in the schematic's
  // order. The placements name only the top cell's own instances: when they
  // are the fewer, they are looked up in the schematic, not the other way.
  std::vector<std::pair<std::size_t, const SchematicPosition*>> placed;  // by place in the schematic
  if (placements.size() < schematic.instances.size()) {
    placed.reserve(placements.size());
    for (const auto& [name, position] : placements) {
      const auto instance = schematic.instances.find(name);
      if (instance == schematic.instances.end() || layout_instances.contains(name)) continue;
      placed.emplace_back(static_cast<std::size_t>(instance - schematic.instances.begin()), &position);
    }
    std::sort(placed.begin(), placed.end());
  } else {
    std::size_t at = 0;
    for (const auto& [name, component] : schematic.instances) {
      const std::size_t here = at++;
      auto placement = placements.find(name);
      if (placement == placements.end() || layout_instances.contains(name)) continue;
      placed.emplace_back(here, &placement->second);
    }
  }
  tsl::ordered_map<std::string_view, PositionGroup> groups;
  for (const auto& [at, position] : placed) {
    const auto instance = schematic.instances.begin() + static_cast<std::ptrdiff_t>(at);
    groups[instance->second].schematic.push_back({instance->first, position->x, position->y, 0, position});
  }
  const std::size_t schematic_entries = placed.size();
  placed = {};
  if (groups.empty()) return;
  // Each schematic entry pairs once at most: the tables never regrow.
  mapping.reserve(schematic_entries);
  targets.reserve(schematic_entries);
  mapped_places.assign(layout_instances.size(), 0);
  // The layout's candidates in chunks side by side, each filed under its
  // group's place, then handed to the groups in the layout's order.
  std::vector<std::pair<std::size_t, PositionEntry>> candidates;
  collect_in_order(layout_instances.size(), candidates,
                   [&](std::size_t begin, std::size_t end, std::vector<std::pair<std::size_t, PositionEntry>>& found) {
                     for (std::size_t here = begin; here < end; ++here) {
                       const auto& [name, component] = *layout_instances.nth(here);
                       // The few groups first: most instances are of no group's component.
                       const auto group = groups.find(component);
                       if (group == groups.end() || schematic.instances.contains(name)) continue;
                       const std::optional<extract::InstancePosition> position = position_at(positions, here);
                       if (!position) continue;
                       found.emplace_back(static_cast<std::size_t>(group - groups.begin()),
                                          PositionEntry{name, position->x, position->y, here});
                     }
                   });
  for (const auto& [group, entry] : candidates)
    (groups.begin() + static_cast<std::ptrdiff_t>(group)).value().layout.push_back(entry);
  std::vector<std::pair<std::size_t, PositionEntry>>().swap(candidates);
  const std::vector<std::vector<std::pair<std::size_t, std::size_t>>> paired_in = pair_groups(groups, ties);
  for (std::size_t at = 0; at < paired_in.size(); ++at) {
    const PositionGroup& group = (groups.begin() + static_cast<std::ptrdiff_t>(at))->second;
    for (const auto& [layout_entry, schematic_entry] : paired_in[at]) {
      const PositionEntry& paired = group.layout[layout_entry];
      const std::string_view name = group.schematic[schematic_entry].name;
      mapping.emplace(std::string(paired.name), std::string(name));
      mapped_places[paired.place] = 1;
      targets.insert(name);
    }
  }
}

void pair_arrays(const netlist::ExtractedNetlist& schematic, const netlist::ComponentMap& layout_instances,
                 const SchematicPlacements& placements, const extract::InstancePositions& positions,
                 InstanceMapping& mapping, const std::unordered_set<std::string_view>& targets,
                 const std::vector<std::uint8_t>& mapped_places) {
  ArrayGroups schematic_groups;
  // Array element names first: a look at the name is cheaper than the
  // lookups, and few instances are array elements.
  for (const auto& [name, component] : schematic.instances) {
    auto parsed = parse_array_base(name);
    if (!parsed || layout_instances.contains(name) || targets.contains(name)) continue;
    schematic_groups[{component, parsed->first}].push_back({name, parsed->second});
  }
  if (schematic_groups.empty()) return;
  // A layout group is a candidate only for schematic groups of its own
  // component: the elements of other components are passed over before
  // they are looked up in the schematic (a layout may array many pieces,
  // such as straights, that no unpaired schematic array uses).
  std::unordered_set<std::string_view> components;
  for (const auto& [key, elements] : schematic_groups) components.insert(key.first);

  ArrayGroups layout_elements;
  // The origins of the elements "0.0", the only ones a group is placed by.
  std::unordered_map<std::string_view, extract::InstancePosition> first_origins;
  std::size_t place = 0;
  for (const auto& [name, component] : layout_instances) {
    const std::size_t here = place++;
    auto parsed = parse_array_base(name);
    if (!parsed || (here < mapped_places.size() && mapped_places[here]) || !components.contains(component) ||
        schematic.instances.contains(name))
      continue;
    layout_elements[{component, parsed->first}].push_back({name, parsed->second});
    if (parsed->second != "0.0") continue;
    if (const std::optional<extract::InstancePosition> origin = position_at(positions, here))
      first_origins.emplace(name, *origin);
  }
  // The layout groups in first-appearance order, filed by component and
  // index set: only groups of one bucket are candidates for each other.
  std::vector<ArrayGroup> layout_groups;
  layout_groups.reserve(layout_elements.size());
  std::unordered_map<std::string, ArrayCandidates> buckets;
  for (const auto& [key, elements] : layout_elements) {
    ArrayGroup group;
    for (const auto& [name, index] : elements) {
      group.names.push_back(name);
      group.indices.push_back(index);
      if (index == "0.0" && !group.position) {
        if (auto origin = first_origins.find(name); origin != first_origins.end()) group.position = origin->second;
      }
    }
    buckets[array_signature(key.first, elements)].add(layout_groups.size(), group.position);
    layout_groups.push_back(std::move(group));
  }

  for (const auto& [key, elements] : schematic_groups) {
    auto bucket = buckets.find(array_signature(key.first, elements));
    if (bucket == buckets.end()) continue;
    std::optional<SchematicPosition> position;
    if (auto placement = placements.find(std::string(key.second)); placement != placements.end())
      position = placement->second;
    const std::optional<std::size_t> chosen = bucket->second.take(position);
    if (!chosen) continue;
    const ArrayGroup& group = layout_groups[*chosen];
    std::unordered_map<std::string_view, std::string_view> by_index;
    for (std::size_t k = 0; k < group.indices.size(); ++k) by_index.try_emplace(group.indices[k], group.names[k]);
    for (const auto& [name, index] : elements) {
      auto element = by_index.find(index);
      if (element != by_index.end()) mapping.emplace(std::string(element->second), std::string(name));
    }
  }
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> parse_array_base(std::string_view name) {
  if (name.empty() || name.back() != '>') return std::nullopt;
  const std::size_t open = name.rfind('<');
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view index = name.substr(open + 1, name.size() - open - 2);
  const std::size_t dot = index.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  if (!parse_index_part(index.substr(0, dot)) || !parse_index_part(index.substr(dot + 1))) return std::nullopt;
  return std::pair{name.substr(0, open), index};
}

InstanceMapping build_instance_mapping(const netlist::ExtractedNetlist& schematic,
                                       const netlist::ComponentMap& layout_instances,
                                       const SchematicPlacements& placements,
                                       const extract::InstancePositions& positions, const TieBreaks& ties) {
  InstanceMapping mapping;
  std::unordered_set<std::string_view> targets;  // schematic names already paired
  std::vector<std::uint8_t> mapped_places;       // layout instances already paired, by place
  pair_by_position(schematic, layout_instances, placements, positions, ties, mapping, targets, mapped_places);
  // The arrays whenever some schematic array group is unpaired: an array's
  // elements are never placed by name (its placement is the base name's),
  // so they need no placed instance beside them.
  pair_arrays(schematic, layout_instances, placements, positions, mapping, targets, mapped_places);
  return mapping;
}

namespace {

// The explanations' clues name ports by place as the open ports do.
void move_clue_places(extract::ExtractionResult& extraction, const std::vector<std::uint32_t>& new_place_of) {
  const auto move = [&](extract::ClueSide& side) {
    if (side.instance < new_place_of.size()) side.instance = new_place_of[side.instance];
  };
  for (std::vector<extract::PortClue>* clues : {&extraction.open_port_clues, &extraction.joint_clues}) {
    for (extract::PortClue& clue : *clues) {
      move(clue.port);
      move(clue.other);
    }
  }
}

// Renaming keeps every instance's place, which the ends, the open ports and
// the port positions rely on, unless two names became one: then each place
// moves to where its new name landed, as a lookup by that name would find it.
void move_places(extract::ExtractionResult& extraction, const std::vector<std::uint32_t>& new_place_of,
                 const std::vector<const std::string*>& new_name_at) {
  for (std::vector<std::uint32_t>* places : {&extraction.ends.instances, &extraction.open_port_places}) {
    for (std::uint32_t& at : *places) at = new_place_of[at];
  }
  const std::size_t instance_count = extraction.netlist.instances.size();
  std::vector<bool> renamed(new_name_at.size());
  for (std::size_t at = 0; at < new_name_at.size(); ++at) renamed[at] = new_name_at[at] != nullptr;
  extraction.port_geometry.move_places(new_place_of, renamed, instance_count);
  move_clue_places(extraction, new_place_of);
  if (!extraction.instance_cell_ids.empty()) {
    std::vector<std::uint32_t> cells(instance_count, 0);
    for (std::size_t at = 0; at < extraction.instance_cell_ids.size() && at < new_place_of.size(); ++at)
      cells[new_place_of[at]] = extraction.instance_cell_ids[at];
    extraction.instance_cell_ids = std::move(cells);
  }
}

}  // namespace

void remap_extraction(extract::ExtractionResult& extraction, const InstanceMapping& mapping) {
  if (mapping.empty()) return;
  netlist::ExtractedNetlist& netlist = extraction.netlist;

  // The new name of the instance at each place: one lookup per mapped
  // instance, not one per instance. The nets and open ports, by number,
  // take the new names from the table.
  // The lookups run side by side: distinct layout names have distinct places.
  std::vector<const InstanceMapping::value_type*> pairs;
  pairs.reserve(mapping.size());
  for (const auto& pair : mapping) pairs.push_back(&pair);
  std::vector<const std::string*> new_name_at(netlist.instances.size(), nullptr);
  for_each_chunk(pairs.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const auto found = netlist.instances.find(pairs[k]->first);
      if (found != netlist.instances.end())
        new_name_at[static_cast<std::size_t>(found - netlist.instances.begin())] = &pairs[k]->second;
    }
  });
  // Where each instance lands: its own place unless two names became one.
  const std::size_t instance_count = netlist.instances.size();
  const std::vector<std::uint32_t> new_place_of = netlist.instances.rename([&](std::size_t place) {
    return new_name_at[place] ? std::string_view(*new_name_at[place]) : netlist.instances.nth(place)->first;
  });
  // The external ports' targets are named: by their ends' places.
  std::size_t end = 2 * extract::net_count(netlist, &extraction.ends);
  for (auto entry = netlist.ports.begin(); entry != netlist.ports.end(); ++entry) {
    if (const std::string* renamed = new_name_at[extraction.ends.instances[end++]]) entry.value().instance = *renamed;
  }
  if (netlist.instances.size() != instance_count) move_places(extraction, new_place_of, new_name_at);
}

}  // namespace plover::lvs
