/*
 * Pairs each error of a result with its item in the report database, and reads the texts from
 * there. The pairing rests on position alone, so it holds only while the database lists its items
 * in report order and leaves out just the open errors without ports.
 */
#include "lvs/error_items.hpp"

#include <variant>

namespace plover::lvs {

ErrorItems error_items(const LvsResult& result, const extract::PortLocator* port_positions,
                       const SchematicPlacements* placements) {
  ErrorItems items;
  items.database = to_rdb_with_positions(result, "top", port_positions, placements);
  items.item_of_error.reserve(result.error_count());
  std::size_t next = 0;
  const auto take = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) items.item_of_error.push_back(next++);
  };
  // With two instance errors, one net error, an open error without ports, one with ports and a
  // short, the items are 0, 1, 2, kNoItem, 3, 4.
  take(result.instance_errors.size() + result.net_errors.size() + result.port_errors.size());
  for (const OpenError& error : result.open_errors)
    items.item_of_error.push_back(error.instance_ports.empty() ? ErrorItems::kNoItem : next++);
  take(result.short_errors.size());
  return items;
}

// The first text value wins. The reference points into `item`, or to a static empty string, so it
// must not outlive the item.
const std::string& item_text(const rdb::Item& item) {
  static const std::string kNone;
  for (const rdb::Value& value : item.values)
    if (const auto* text = std::get_if<rdb::TextValue>(&value)) return text->text;
  return kNone;
}

std::string error_text(const ErrorItems& items, std::size_t error) {
  const std::size_t item = items.item_of_error[error];
  return item == ErrorItems::kNoItem ? "Open port: (no port) is not connected" : item_text(items.database.items[item]);
}

std::vector<std::string> error_texts(const LvsResult& result) {
  const ErrorItems items = error_items(result, nullptr, nullptr);
  std::vector<std::string> texts;
  texts.reserve(items.item_of_error.size());
  for (std::size_t error = 0; error < items.item_of_error.size(); ++error) texts.push_back(error_text(items, error));
  return texts;
}

}  // namespace plover::lvs
