/*
 * Turns explanations and joint warnings into the texts, categories and items of a report database.
 * Geometry is optional throughout: a port locator supplies coordinates, and where it is absent or
 * does not know a port, the text stands without a marker. The wording and the kind names come from
 * the explain functions, so they match the other renderings.
 */
#include "lvs/explanation_rdb.hpp"

#include <optional>
#include <utility>

#include "lvs/explain.hpp"
#include "lvs/settings_check.hpp"

namespace plover::lvs {

namespace {

// Lets callers treat "no locator" and "port not found" alike.
std::optional<extract::PortGeometry> position_of(const extract::PortLocator* positions, const InstancePort& port) {
  if (!positions) return std::nullopt;
  return positions->find(port);
}

}  // namespace

std::string with_explanation(std::string text, const std::string& explanation) {
  if (explanation.empty()) return text;
  return std::move(text) + " (" + explanation + ")";
}

// Draws one edge per near miss, from the open port to its nearest port, and only when both
// positions are known.
void add_near_miss_edges(rdb::Item& item, const OpenError& error, const extract::PortLocator* port_positions) {
  if (!error.explanation) return;
  for (const NearMiss& miss : error.explanation->ports) {
    if (!miss.nearest) continue;
    const auto from = position_of(port_positions, miss.port);
    const auto to = position_of(port_positions, *miss.nearest);
    if (from && to) item.with_edge(from->x, from->y, to->x, to->y);
  }
}

std::string settings_mismatch_text(const SettingsMismatch& mismatch) {
  std::string text = "Instance '" + mismatch.name + "' (" + mismatch.component +
                     "): settings differ from its layout cell's (";
  for (std::size_t k = 0; k < mismatch.differences.size(); ++k) {
    if (k != 0) text += "; ";
    text += setting_difference_text(mismatch.differences[k]);
  }
  return text + ")";
}

rdb::Category joint_warning_category() {
  rdb::Category warning("warning");
  warning.with_description("Joint warnings (connected ports that differ)");
  const std::pair<JointWarningKind, const char*> kinds[] = {
      {JointWarningKind::WidthMismatch, "Widths differ"},
      {JointWarningKind::CrossSectionMismatch, "Cross-sections differ"},
      {JointWarningKind::PortTypeMismatch, "Port types differ"},
      {JointWarningKind::Offset, "Offset within the tolerance"},
  };
  // Subcategory names come from the same function as the item paths below, so the two cannot drift
  // apart.
  for (const auto& [kind, description] : kinds)
    warning.with_subcategory(rdb::Category(std::string(joint_warning_kind_name(kind))).with_description(description));
  return warning;
}

rdb::Item joint_warning_item(const JointWarning& warning, const std::string& top_cell,
                             const extract::PortLocator* port_positions) {
  // A width mismatch is filed under "LVS.warning.width_mismatch".
  rdb::Item item("LVS.warning." + std::string(joint_warning_kind_name(warning.kind)), top_cell);
  item.with_text(joint_warning_text(warning));
  const auto from = position_of(port_positions, warning.port);
  const auto to = position_of(port_positions, warning.other);
  // Ports at the same spot would give an edge of no length, so they are marked by a point, as is a
  // joint where only the first port's position is known.
  if (from && to && (from->x != to->x || from->y != to->y)) item.with_edge(from->x, from->y, to->x, to->y);
  else if (from) item.with_point(from->x, from->y);
  return item;
}

}  // namespace plover::lvs
