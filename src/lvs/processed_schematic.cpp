#include "lvs/processed_schematic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netlist/flatten.hpp"

namespace plover::lvs {

namespace {

// One placement's "x", "y", "rotation" (numbers of any kind, else 0) and
// "mirror" (a boolean, or a number: nonzero mirrors).
SchematicPosition position_of(const netlist::Settings& settings) {
  // One pass over the few entries: a lookup would hash every key.
  SchematicPosition position;
  for (const auto& [key, value] : settings) {
    if (key.size() == 1) {
      if (key[0] == 'x') position.x = value.as_number().value_or(0.0);
      else if (key[0] == 'y') position.y = value.as_number().value_or(0.0);
    } else if (key == "rotation") {
      position.rotation = value.as_number().value_or(0.0);
    } else if (key == "mirror") {
      const auto* flag = std::get_if<bool>(&value.value);
      position.mirror = flag ? *flag : value.as_number().value_or(0.0) != 0.0;
    }
  }
  return position;
}

// The settings of the placed instances of `cell` that share component and
// spot with another: the layout's instances stacked there are told apart
// by them (and only they need keeping once the schematic goes). Spots are
// compared by a flat table of their bits: a chip places hundreds of
// thousands of instances, nearly none of them stacked.
SchematicSettings stacked_settings(const netlist::Netlist& cell, const SchematicPlacements& placements) {
  SchematicSettings stacked;
  if (placements.size() < 2) return stacked;
  const auto bits = [](double value) {
    std::uint64_t out = 0;
    std::memcpy(&out, &value, sizeof out);
    return out;
  };
  using Entry = const std::pair<const std::string, SchematicPosition>*;
  // The spots by their bits in a flat table of places into `entries` (0:
  // free), filled at most two thirds.
  std::vector<Entry> entries;
  entries.reserve(placements.size());
  std::size_t size = 4;
  while (size < placements.size() + placements.size() / 2) size *= 2;
  std::vector<std::uint32_t> slots(size, 0);
  std::vector<std::pair<Entry, Entry>> together;  // (first at a spot, another there)
  for (const auto& entry : placements) {
    const std::uint64_t x = bits(entry.second.x);
    const std::uint64_t y = bits(entry.second.y);
    std::size_t slot = static_cast<std::size_t>((x * 0x9e3779b97f4a7c15ULL) ^ (y * 0xc2b2ae3d27d4eb4fULL) ^
                                                ((x ^ y) >> 29)) &
                       (size - 1);
    const auto at = [&](std::size_t k) { return entries[slots[k] - 1]; };
    while (slots[slot] && (bits(at(slot)->second.x) != x || bits(at(slot)->second.y) != y))
      slot = (slot + 1) & (size - 1);
    if (slots[slot]) {
      together.emplace_back(at(slot), &entry);
      continue;
    }
    entries.push_back(&entry);
    slots[slot] = static_cast<std::uint32_t>(entries.size());
  }
  // Of the instances that share a spot, those of one component.
  std::unordered_map<Entry, std::vector<Entry>> spots;
  for (const auto& [first, other] : together) spots[first].push_back(other);
  for (auto& [first, others] : spots) {
    others.push_back(first);
    for (const Entry a : others) {
      const auto instance = cell.instances.find(a->first);
      if (instance == cell.instances.end()) continue;
      const bool shared = std::any_of(others.begin(), others.end(), [&](Entry b) {
        if (b == a) return false;
        const auto other = cell.instances.find(b->first);
        return other != cell.instances.end() && other->second.component == instance->second.component;
      });
      if (shared) stacked.emplace(a->first, instance->second.settings);
    }
  }
  return stacked;
}

// Whether stacked instances were found whose settings a reading for
// comparison left out (none of them has any).
bool settings_left_out(const SchematicSettings& stacked) {
  return !stacked.empty() && std::all_of(stacked.begin(), stacked.end(),
                                         [](const auto& entry) { return entry.second.empty(); });
}

HierarchyInstance hierarchy_instance(const netlist::RecursiveSchematic& schematic, const netlist::Netlist& cell,
                                     const std::string& name, const netlist::Instance& instance) {
  HierarchyInstance entry;
  entry.name = name;
  entry.component = instance.component;
  entry.is_cell = schematic.find(instance.component) != schematic.end();
  entry.is_array = instance.array && instance.array->columns * instance.array->rows >= 2;
  if (const auto placement = cell.placements.find(name); placement != cell.placements.end())
    entry.placement = position_of(placement->second);
  entry.settings = instance.settings;
  return entry;
}

// The top cell's instances of cells, and every cell below them.
SchematicHierarchy hierarchy_of(const netlist::RecursiveSchematic& schematic, const netlist::Netlist& top) {
  SchematicHierarchy hierarchy;
  std::vector<const std::string*> pending;
  for (const auto& [name, instance] : top.instances) {
    if (schematic.find(instance.component) == schematic.end()) continue;
    hierarchy.top_cells.push_back(hierarchy_instance(schematic, top, name, instance));
    pending.push_back(&instance.component);
  }
  while (!pending.empty()) {
    const std::string& cell_name = *pending.back();
    pending.pop_back();
    if (hierarchy.cells.contains(cell_name)) continue;
    const netlist::Netlist& cell = schematic.find(cell_name)->second;
    std::vector<HierarchyInstance>& instances = hierarchy.cells[cell_name];
    for (const auto& [name, instance] : cell.instances) {
      instances.push_back(hierarchy_instance(schematic, cell, name, instance));
      if (instances.back().is_cell) pending.push_back(&instance.component);
    }
  }
  return hierarchy;
}

}  // namespace

SchematicPosition compose(const SchematicPosition& parent, const SchematicPosition& child) {
  constexpr double kDegrees = 3.14159265358979323846 / 180.0;
  const double turn = parent.rotation * kDegrees;
  const double cos_r = std::cos(turn);
  const double sin_r = std::sin(turn);
  const double cx = child.x;
  const double cy = parent.mirror ? -child.y : child.y;
  return {parent.x + cos_r * cx - sin_r * cy, parent.y + sin_r * cx + cos_r * cy,
          parent.rotation + (parent.mirror ? -child.rotation : child.rotation), parent.mirror != child.mirror};
}

Result<ProcessedSchematic> process_schematic(const netlist::RecursiveSchematic& schematic,
                                             const std::optional<std::string>& top_name) {
  ProcessedSchematic processed;
  if (schematic.empty()) return processed;
  if (schematic.size() == 1) {
    const netlist::Netlist& cell = schematic.begin()->second;
    processed.netlist = netlist::to_extracted_netlist(cell);
    processed.placements = placement_positions(cell.placements);
    processed.tie_settings = stacked_settings(cell, processed.placements);
    processed.needs_settings = settings_left_out(processed.tie_settings);
    return processed;
  }
  auto top = schematic.begin();
  if (top_name) {
    if (auto named = schematic.find(*top_name); named != schematic.end()) top = named;
  }
  processed.cell_names = schematic_cell_names(schematic);
  Result<netlist::ExtractedNetlist> flat = netlist::flatten_recursive(schematic, top->first);
  if (!flat) return std::move(flat).error();
  processed.netlist = std::move(flat).value();
  processed.placements = placement_positions(top->second.placements);
  processed.tie_settings = stacked_settings(top->second, processed.placements);
  processed.hierarchy = hierarchy_of(schematic, top->second);
  processed.needs_settings = settings_left_out(processed.tie_settings);
  for (const auto& [name, instances] : processed.hierarchy.cells) {
    const auto cell = schematic.find(name);
    processed.needs_settings =
        processed.needs_settings ||
        settings_left_out(stacked_settings(cell->second, placement_positions(cell->second.placements)));
  }
  return processed;
}

extract::FlattenSet schematic_cell_names(const netlist::RecursiveSchematic& schematic) {
  std::vector<std::string> names;
  names.reserve(schematic.size());
  for (const auto& [name, cell] : schematic) names.push_back(name);
  return schematic_cell_names(names);
}

extract::FlattenSet schematic_cell_names(const std::vector<std::string>& names) {
  extract::FlattenSet cells(names.begin(), names.end());
  if (cells.size() < 2) cells.clear();
  return cells;
}

SchematicPlacements placement_positions(const netlist::CellMap<std::string, netlist::Settings>& placements) {
  SchematicPlacements positions;
  positions.reserve(placements.size());
  for (const auto& [name, settings] : placements) positions.insert_or_assign(name, position_of(settings));
  return positions;
}

}  // namespace plover::lvs
