#pragma once
// Each reported error with the text and markers the report database gives
// it: the renderings for people (the HTML map, JUnit, the summary lines)
// show the same words and places as the layout viewer does.

#include <cstddef>
#include <string>
#include <vector>

#include "lvs/lvs_rdb.hpp"

namespace plover::lvs {

struct ErrorItems {
  rdb::ReportDatabase database{"LVS Results"};
  // Per error in report order, its item in `database`, or kNoItem for an
  // open error that names no port (the database leaves it out).
  std::vector<std::size_t> item_of_error;
  static constexpr std::size_t kNoItem = static_cast<std::size_t>(-1);
};

ErrorItems error_items(const LvsResult& result, const extract::PortLocator* port_positions,
                       const SchematicPlacements* placements);

// The readable text of each error, in report order (without markers).
std::vector<std::string> error_texts(const LvsResult& result);

// An item's text ("" when it has none).
const std::string& item_text(const rdb::Item& item);
// The text of error `error` (in report order): its item's, or for an open
// error that names no port, a text of its own.
std::string error_text(const ErrorItems& items, std::size_t error);

}  // namespace plover::lvs
