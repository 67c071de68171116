/*
 * Gathers the schematic's instance settings under flattened names, then compares them with the
 * settings of the layout cells those instances are paired with. The list that
 * collect_instance_settings returns is what check_settings takes; it looks each name up in both
 * netlists and adds one error for an instance with at least one differing key. Names are the only
 * link between the two halves, so the collector must spell them as the flattening does, and the
 * extraction's instances must already carry their schematic names.
 */
#include "lvs/result_rules.hpp"
#include "lvs/settings_check.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/limits.hpp"
#include "netlist/generic_value.hpp"

namespace plover::lvs {

namespace {

// The tolerance scales with the larger value: 10 and 10.000000005 differ by 5e-9, within 1e-8, and
// are the same. Zero therefore matches only zero. The exact test comes first because two equal
// infinities would give a difference that is not a number.
bool same_number(double a, double b) {
  if (a == b) return true;
  return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Walks the cells depth first, as the flattening names their instances.
class SettingsCollector {
 public:
  explicit SettingsCollector(const netlist::RecursiveSchematic& schematic) : schematic_(schematic) {}

  // Adds to the list the instances below one cell; the prefix is the path that led to it, so b
  // inside the cell opened by a becomes a~b, while the top cell's empty prefix leaves names bare.
  void collect(const netlist::Netlist& cell, const std::string& prefix, std::size_t depth) {
    if (depth > kMaxHierarchyDepth) return;  // the flattening has refused such a schematic already
    for (const auto& entry : cell.instances) {
      const auto& name = entry.first;
      const auto& instance = entry.second;  // a plain name: the lambda below captures it
      const auto sub = opens_cells_ ? schematic_.find(instance.component) : schematic_.end();
      // An instance that opens a cell goes on even without settings of its own, since instances
      // inside may have some. The test stands before the path is built to spare that string.
      if (sub == schematic_.end() && instance.settings.empty()) continue;  // most of a chip's instances
      const std::string path = prefix.empty() ? name : prefix + "~" + name;
      // Only what lies inside an opened cell is collected; the settings on the opening instance
      // itself are not, as the walk puts its contents in its place.
      if (sub != schematic_.end()) {
        collect(sub->second, path, depth + 1);
        continue;
      }
      // Each element of an array gets its own entry with a copy of the settings, so elements are
      // later paired one by one.
      netlist::for_each_expanded_name(path, instance, [&](std::string_view element) {
        found_.emplace_back(std::string(element), instance.settings);
      });
    }
  }

  // Moves the list out, so it is called once, after the walk.
  InstanceSettings take() { return std::move(found_); }
  void set_opens_cells(bool opens) { opens_cells_ = opens; }

 private:
  const netlist::RecursiveSchematic& schematic_;
  InstanceSettings found_;
  bool opens_cells_ = true;
};

}  // namespace

InstanceSettings collect_instance_settings(const netlist::RecursiveSchematic& schematic,
                                           const std::optional<std::string>& top_name) {
  if (schematic.empty()) return {};
  SettingsCollector collector(schematic);
  auto top = schematic.begin();
  if (schematic.size() == 1) {
    collector.set_opens_cells(false);  // one cell is compared as it is
  } else if (top_name) {
    // A top name that matches no cell leaves the choice at the first cell in the container's
    // order.
    if (auto named = schematic.find(*top_name); named != schematic.end()) top = named;
  }
  collector.collect(top->second, "", 0);
  return collector.take();
}

bool same_setting(const GenericValue& schematic, const GenericValue& layout) {
  const std::optional<double> a = schematic.as_number();
  const std::optional<double> b = layout.as_number();
  if (a && b) return same_number(*a, *b);
  // A number never equals something that is not one.
  if (a || b) return false;
  if (const auto* list = std::get_if<GenericValue::List>(&schematic.value)) {
    const auto* other = std::get_if<GenericValue::List>(&layout.value);
    if (!other || other->size() != list->size()) return false;
    for (std::size_t k = 0; k < list->size(); ++k)
      if (!same_setting((*list)[k], (*other)[k])) return false;
    return true;
  }
  if (const auto* mapping = schematic.as_mapping()) {
    const auto* other = layout.as_mapping();
    if (!other) return false;
    // Mappings that share no key count as the same, whereas lists above must agree in length.
    for (const auto& [key, value] : *mapping) {
      const auto found = other->find(key);
      if (found != other->end() && !same_setting(value, found->second)) return false;
    }
    return true;
  }
  return schematic == layout;
}

void check_settings(LvsResult& result, const InstanceSettings& settings, const netlist::ExtractedNetlist& schematic,
                    const extract::ExtractionResult& extraction) {
  result.settings_checked = true;
  const netlist::ComponentMap& layout = extraction.netlist.instances;
  for (const auto& [name, own] : settings) {
    const auto in_schematic = schematic.instances.find(name);
    const auto in_layout = layout.find(name);
    if (in_schematic == schematic.instances.end() || in_layout == layout.end()) continue;
    if (in_schematic->second != in_layout->second) continue;  // a component mismatch already
    // The position of the instance in the layout's map is the index into the cell ids, so the two
    // must keep the same order. An instance without a cell id, or whose cell carries no settings,
    // is passed over.
    const auto place = static_cast<std::size_t>(in_layout - layout.begin());
    if (place >= extraction.instance_cell_ids.size()) continue;
    const std::uint32_t cell = extraction.instance_cell_ids[place];
    if (cell >= extraction.cell_settings.size() || !extraction.cell_settings[cell]) continue;
    const gds::CellSettings& made_with = *extraction.cell_settings[cell];
    std::vector<SettingDifference> differences;
    for (const auto& [key, value] : own) {
      const auto found = made_with.find(key);
      if (found == made_with.end() || same_setting(value, found->second)) continue;
      differences.push_back({key, value, found->second});
    }
    if (differences.empty()) continue;  // most instances: nothing is made for them
    SettingsMismatch mismatch{name, std::string(in_schematic->second), std::move(differences)};
    // Sorting by key makes the report independent of the order in which the settings are held.
    std::sort(mismatch.differences.begin(), mismatch.differences.end(),
              [](const SettingDifference& a, const SettingDifference& b) { return a.key < b.key; });
    result.instance_errors.emplace_back(std::move(mismatch));
  }
  recompute_ok(result);
}

std::string setting_difference_text(const SettingDifference& difference) {
  return difference.key + ": schematic " + netlist::to_json(difference.schematic).dump() + ", layout " +
         netlist::to_json(difference.layout).dump();
}

}  // namespace plover::lvs
