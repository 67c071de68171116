/*
 * Scores how well a layout instance fits a schematic instance, from 0 for the best to 3 for the
 * worst. The score joins two yes-or-no tests, equal settings and equal pose, with the settings
 * weighing more. Settings are compared by recursion through lists and mappings, with no tolerance
 * for numbers and no keys left out.
 */
#include "lvs/tie_breaks.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

namespace plover::lvs {

namespace {

// Declared ahead because lists and values call each other.
bool values_equal(const netlist::GenericValue& a, const netlist::GenericValue& b);

bool lists_equal(const netlist::GenericValue::List& a, const netlist::GenericValue::List& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), values_equal);
}

// Numbers compare by value (the layout writes 10 and 10.0 apart as #10 and
// ##10, a schematic may not); everything else by kind and value.
bool values_equal(const netlist::GenericValue& a, const netlist::GenericValue& b) {
  const std::optional<double> first = a.as_number();
  const std::optional<double> second = b.as_number();
  if (first || second) {
    if (!first || !second) return false;
    if (std::holds_alternative<double>(a.value) || std::holds_alternative<double>(b.value)) return *first == *second;
    // Values of one kind are settled by the first test; the second lets numbers of different kinds
    // match.
    return a.value == b.value || *first == *second;
  }
  if (const auto* list = std::get_if<netlist::GenericValue::List>(&a.value)) {
    const auto* other = std::get_if<netlist::GenericValue::List>(&b.value);
    return other && lists_equal(*list, *other);
  }
  if (const auto* mapping = a.as_mapping()) {
    const auto* other = b.as_mapping();
    // With equal sizes, finding each key of one side in the other proves that the key sets are the
    // same.
    if (!other || mapping->size() != other->size()) return false;
    for (const auto& [key, value] : *mapping) {
      const auto found = other->find(key);
      if (found == other->end() || !values_equal(value, found->second)) return false;
    }
    return true;
  }
  return a.value == b.value;
}

}  // namespace

bool settings_equal(const netlist::Settings& schematic, const gds::CellSettings& layout) {
  if (schematic.size() != layout.size()) return false;
  for (const auto& [key, value] : schematic) {
    const auto found = layout.find(key);
    if (found == layout.end() || !values_equal(value, found->second)) return false;
  }
  return true;
}

int pose_rank(const netlist::Settings* settings, const SchematicPosition* placement, const extract::InstancePose& pose,
              const std::vector<const gds::CellSettings*>& cell_settings) {
  // Compares angles around the circle: -90 and 270 differ by 360, which leaves 0, and 359.9995
  // against 0 lies above 359.999, so both pairs count as the same turn.
  const auto same_turn = [](double a, double b) {
    const double turn = std::fmod(std::fabs(a - b), 360.0);
    return turn < 1e-3 || turn > 360.0 - 1e-3;
  };
  const bool alike = placement && same_turn(pose.rotation, placement->rotation) && pose.mirrored == placement->mirror;
  // A cell index out of range gives null, which then counts as settings that do not match.
  const gds::CellSettings* cell = pose.cell < cell_settings.size() ? cell_settings[pose.cell] : nullptr;
  const bool same_settings = settings && cell && settings_equal(*settings, *cell);
  // Matching settings with another turn score 1 and so beat a matching turn with other settings,
  // which scores 2.
  return same_settings ? (alike ? 0 : 1) : (alike ? 2 : 3);
}

}  // namespace plover::lvs
