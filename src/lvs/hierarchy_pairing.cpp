// Pairing inside opened cells. The layout opens up its instances of
// schematic cells and names what it finds inside after its own instance
// names (mzi_a~b1); the schematic, flattened, names the same instances
// after its names (mzi~bend_euler). Each opened layout instance is paired
// with a schematic instance of its cell below the pairing of its parent,
// and what lies directly inside each pair is paired by name under the
// schematic's path, else by component and position: the schematic's
// placements composed through those above them, the layout's positions
// already in the top cell's frame.

#include "lvs/hierarchy_pairing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lvs/instance_mapping.hpp"

namespace plover::lvs {

namespace {

std::string joined(std::string_view path, std::string_view name) {
  if (path.empty()) return std::string(name);
  std::string text;
  text.reserve(path.size() + 1 + name.size());
  text.append(path).append(1, '~').append(name);
  return text;
}

// A schematic path with what the pairing needs of it.
struct SchematicEntry {
  std::string path;
  const HierarchyInstance* instance;
  SchematicPosition placement;  // in the top cell's frame
};

// A layout instance waiting to be paired.
struct LayoutEntry {
  std::string_view name;
  double x;
  double y;
  const extract::InstancePose* pose;  // may be null
};

// Lower is better among layout entries at one distance (pose_rank).
int rank_of(const SchematicEntry& schematic, const LayoutEntry& layout,
            const std::vector<const gds::CellSettings*>& cell_settings) {
  if (!layout.pose) return 3;
  return pose_rank(&schematic.instance->settings, &schematic.placement, *layout.pose, cell_settings);
}

// Pairs each schematic entry, in order, with the nearest untaken layout
// entry within the limit (of equally near ones the best ranked, then the
// first); calls `pair` for each pair.
template <class Pair>
void pair_nearest(const std::vector<SchematicEntry>& schematic, const std::vector<LayoutEntry>& layout,
                  const std::vector<const gds::CellSettings*>& cell_settings, const Pair& pair) {
  std::vector<std::uint8_t> taken(layout.size(), 0);
  for (const SchematicEntry& entry : schematic) {
    std::optional<std::size_t> best;
    double best_distance = 0.0;
    int best_rank = 0;
    for (std::size_t k = 0; k < layout.size(); ++k) {
      if (taken[k]) continue;
      const double d = std::hypot(layout[k].x - entry.placement.x, layout[k].y - entry.placement.y);
      if (!(d <= kMaxPairingDistance)) continue;
      if (best && d > best_distance) continue;
      const int rank = rank_of(entry, layout[k], cell_settings);
      if (best && d == best_distance && rank >= best_rank) continue;
      best = k;
      best_distance = d;
      best_rank = rank;
    }
    if (!best) continue;
    taken[*best] = 1;
    pair(entry, layout[*best]);
  }
}

class HierarchyPairing {
 public:
  HierarchyPairing(const SchematicHierarchy& hierarchy, const netlist::ExtractedNetlist& schematic,
                   const extract::LayoutInstances& layout, InstanceMapping& mapping)
      : hierarchy_(hierarchy), schematic_(schematic), layout_(layout), mapping_(mapping) {
    for (const auto& [layout_name, schematic_name] : mapping_) targets_.insert(schematic_name);
  }

  // Whether anything was paired by position (or tried to be).
  bool run() {
    pair_opened();
    for (const extract::OpenedInstance& opened : layout_.opened) {
      const auto paired = paths_.find(opened.name);
      if (paired != paths_.end()) pair_inside(opened, paired->second);
    }
    return by_position_;
  }

 private:
  // The schematic instances of cells directly inside `path` (the top for "").
  std::vector<SchematicEntry> cells_inside(const SchematicEntry* parent) const {
    std::vector<SchematicEntry> found;
    const std::vector<HierarchyInstance>* instances = &hierarchy_.top_cells;
    if (parent) {
      const auto cell = hierarchy_.cells.find(parent->instance->component);
      if (cell == hierarchy_.cells.end()) return found;
      instances = &cell->second;
    }
    for (const HierarchyInstance& instance : *instances) {
      if (!instance.is_cell && parent) continue;
      if (instance.is_array) continue;  // its elements pair by name alone
      found.push_back({joined(parent ? std::string_view(parent->path) : "", instance.name), &instance,
                       parent ? compose(parent->placement, instance.placement) : instance.placement});
    }
    return found;
  }

  // Pairs the opened layout instances, parents before children: by name
  // under the parent's schematic path, else by component and position.
  void pair_opened() {
    // The opened instances by their parent's layout path, in order.
    std::unordered_map<std::string_view, std::vector<const extract::OpenedInstance*>> children;
    for (const extract::OpenedInstance& opened : layout_.opened) {
      const std::string_view name = opened.name;
      const std::size_t tilde = name.rfind('~');
      children[tilde == std::string_view::npos ? std::string_view() : name.substr(0, tilde)].push_back(&opened);
    }
    std::vector<std::pair<std::string_view, const SchematicEntry*>> pending{{std::string_view(), nullptr}};
    while (!pending.empty()) {
      const auto [layout_parent, parent] = pending.back();
      pending.pop_back();
      const auto below = children.find(layout_parent);
      if (below == children.end()) continue;
      std::vector<SchematicEntry> candidates = cells_inside(parent);
      std::unordered_map<std::string, std::size_t> by_path;
      for (std::size_t k = 0; k < candidates.size(); ++k) by_path.emplace(candidates[k].path, k);
      std::vector<std::uint8_t> used(candidates.size(), 0);
      std::vector<const extract::OpenedInstance*> unnamed;
      for (const extract::OpenedInstance* opened : below->second) {
        const std::string_view local = std::string_view(opened->name).substr(layout_parent.empty() ? 0 : layout_parent.size() + 1);
        const auto found = by_path.find(joined(parent ? std::string_view(parent->path) : "", local));
        if (found != by_path.end() && !used[found->second] &&
            candidates[found->second].instance->component == opened->component) {
          used[found->second] = 1;
          enter(*opened, candidates[found->second], pending);
        } else {
          unnamed.push_back(opened);
        }
      }
      // The rest by component and position.
      std::unordered_map<std::string_view, std::vector<SchematicEntry>> free_by_component;
      for (std::size_t k = 0; k < candidates.size(); ++k)
        if (!used[k]) free_by_component[candidates[k].instance->component].push_back(candidates[k]);
      std::unordered_map<std::string_view, std::vector<LayoutEntry>> layout_by_component;
      std::unordered_map<std::string_view, const extract::OpenedInstance*> opened_by_name;
      for (const extract::OpenedInstance* opened : unnamed) {
        layout_by_component[opened->component].push_back(
            {opened->name, opened->position.x, opened->position.y, &opened->pose});
        opened_by_name.emplace(opened->name, opened);
      }
      for (const auto& [component, entries] : layout_by_component) {
        const auto free = free_by_component.find(component);
        if (free == free_by_component.end()) continue;
        by_position_ = true;
        pair_nearest(free->second, entries, layout_.cell_settings,
                     [&](const SchematicEntry& entry, const LayoutEntry& layout) {
                       enter(*opened_by_name.at(layout.name), entry, pending);
                     });
      }
    }
  }

  // Notes an opened instance's schematic path and goes on below it.
  void enter(const extract::OpenedInstance& opened, const SchematicEntry& entry,
             std::vector<std::pair<std::string_view, const SchematicEntry*>>& pending) {
    const auto [stored, inserted] = paths_.emplace(opened.name, entry);
    if (inserted) pending.emplace_back(opened.name, &stored->second);
  }

  // Pairs the instances directly inside one opened instance and its
  // schematic counterpart.
  void pair_inside(const extract::OpenedInstance& opened, const SchematicEntry& entry) {
    const netlist::ComponentMap& layout = layout_.instances;
    const auto cell = hierarchy_.cells.find(entry.instance->component);
    if (cell == hierarchy_.cells.end() || opened.end > layout.size()) return;
    const std::string_view layout_path = opened.name;
    const bool renamed = layout_path != entry.path;
    // Every instance of one layout cell names its insides alike: once the
    // schematic cell's are all found among them by name, the others of that
    // cell (kept under their names) need no look.
    const std::pair<std::uint32_t, std::string_view> kind{opened.pose.cell, entry.instance->component};
    if (!renamed && matching_kinds_.contains(kind)) return;
    std::unordered_set<std::string> matched;  // schematic paths the layout has under this pair
    std::unordered_map<std::string_view, std::vector<LayoutEntry>> unmatched;
    for (std::uint32_t place = opened.first; place < opened.end; ++place) {
      const auto instance = layout.begin() + place;
      const std::string_view name = instance->first;
      if (name.size() <= layout_path.size() + 1 || name.substr(0, layout_path.size()) != layout_path) continue;
      const std::string_view local = name.substr(layout_path.size() + 1);
      if (local.find('~') != std::string_view::npos) continue;  // inside a nested opened instance
      std::string path = joined(entry.path, local);
      if (schematic_.instances.contains(path)) {
        if (renamed && !mapping_.contains(std::string(name)) && targets_.insert(path).second)
          mapping_.emplace(std::string(name), path);
        matched.insert(std::move(path));
        continue;
      }
      if (schematic_.instances.contains(name) || mapping_.contains(std::string(name))) continue;
      if (place >= layout_.positions.size()) continue;
      const extract::InstancePosition& position = layout_.positions[place];
      const extract::InstancePose* pose = place < layout_.poses.size() ? &layout_.poses[place] : nullptr;
      unmatched[instance->second].push_back({name, position.x, position.y, pose});
    }
    // Every schematic instance found by name: nothing is left to pair here,
    // nor in any other instance of the layout cell kept under its name
    // (the layout's extras, such as routing, stay as they are).
    if (!renamed && matched.size() == leaf_count(cell->second)) {
      matching_kinds_.insert(kind);
      return;
    }
    if (unmatched.empty()) return;
    pair_unmatched(entry, cell->second, matched, unmatched);
    // What pairs with nothing still follows its parent's new name.
    if (!renamed) return;
    for (const auto& [component, entries] : unmatched) {
      for (const LayoutEntry& left : entries) {
        const std::string name(left.name);
        if (mapping_.contains(name)) continue;
        std::string path = joined(entry.path, left.name.substr(layout_path.size() + 1));
        if (layout.contains(path) || !targets_.insert(path).second) continue;
        mapping_.emplace(name, std::move(path));
      }
    }
  }

  // The instances a schematic cell holds directly, arrays as their elements.
  static std::size_t leaf_count(const std::vector<HierarchyInstance>& cell) {
    std::size_t count = 0;
    for (const HierarchyInstance& instance : cell) {
      if (instance.is_cell) continue;
      if (instance.is_array) return std::numeric_limits<std::size_t>::max();  // never taken for matched
      ++count;
    }
    return count;
  }

  void pair_unmatched(const SchematicEntry& entry, const std::vector<HierarchyInstance>& cell,
                      const std::unordered_set<std::string>& matched,
                      const std::unordered_map<std::string_view, std::vector<LayoutEntry>>& unmatched) {
    const netlist::ComponentMap& layout = layout_.instances;
    std::unordered_map<std::string_view, std::vector<SchematicEntry>> free_by_component;
    for (const HierarchyInstance& instance : cell) {
      if (instance.is_cell || instance.is_array) continue;
      std::string path = joined(entry.path, instance.name);
      if (matched.contains(path) || targets_.contains(path) || layout.contains(path)) continue;
      free_by_component[instance.component].push_back(
          {std::move(path), &instance, compose(entry.placement, instance.placement)});
    }
    for (const auto& [component, entries] : unmatched) {
      const auto free = free_by_component.find(component);
      if (free == free_by_component.end()) continue;
      by_position_ = true;
      pair_nearest(free->second, entries, layout_.cell_settings,
                   [&](const SchematicEntry& schematic, const LayoutEntry& layout_entry) {
                     if (targets_.insert(schematic.path).second)
                       mapping_.emplace(std::string(layout_entry.name), schematic.path);
                   });
    }
  }

  const SchematicHierarchy& hierarchy_;
  const netlist::ExtractedNetlist& schematic_;
  const extract::LayoutInstances& layout_;
  InstanceMapping& mapping_;
  std::unordered_set<std::string> targets_;  // schematic names already paired
  bool by_position_ = false;
  // Each paired opened instance's schematic entry, by its layout path.
  std::unordered_map<std::string, SchematicEntry> paths_;
  struct KindHash {
    std::size_t operator()(const std::pair<std::uint32_t, std::string_view>& kind) const noexcept {
      return std::hash<std::string_view>{}(kind.second) ^ (std::size_t{kind.first} * 0x9e3779b97f4a7c15ULL);
    }
  };
  // (layout cell, schematic cell) pairs where every schematic instance is
  // found by name.
  std::unordered_set<std::pair<std::uint32_t, std::string_view>, KindHash> matching_kinds_;
};

// Whether some schematic instance inside a cell (a~b) has no layout
// instance of its name and no pairing yet: only such an instance can pair
// here. A look per name is a fraction of what the pairing costs.
bool some_inner_instance_unpaired(const netlist::ExtractedNetlist& schematic, const netlist::ComponentMap& layout,
                                  const InstanceMapping& mapping) {
  std::vector<std::string_view> missing;  // from the layout's table
  for (const auto& [name, component] : schematic.instances) {
    if (name.find('~') != std::string::npos && !layout.contains(name)) missing.push_back(name);
  }
  if (missing.empty() || mapping.empty()) return !missing.empty();
  // The pairing's targets only then: a renamed chip pairs most of its instances.
  std::unordered_set<std::string_view> targets;
  targets.reserve(mapping.size());
  for (const auto& [layout_name, schematic_name] : mapping) targets.insert(schematic_name);
  return std::any_of(missing.begin(), missing.end(), [&](std::string_view name) { return !targets.contains(name); });
}

}  // namespace

bool pair_inside_opened_cells(const SchematicHierarchy& hierarchy, const netlist::ExtractedNetlist& schematic,
                              const extract::LayoutInstances& layout, InstanceMapping& mapping) {
  if (layout.opened.empty() || hierarchy.empty()) return false;
  if (!some_inner_instance_unpaired(schematic, layout.instances, mapping)) return false;
  return HierarchyPairing(hierarchy, schematic, layout, mapping).run();
}

}  // namespace plover::lvs
