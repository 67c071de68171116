#pragma once
// Port and pin metadata that the layout library stores as property text on
// the references inside "$$$CONTEXT_INFO$$$". Parsing is pattern based and
// forgiving: what does not match is skipped or takes a default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/generic_value.hpp"
#include "common/result.hpp"

namespace plover::gds {

// A port the library writes with a complex transformation ('dcplx_trans'):
// one whose angle is no multiple of 90 degrees or whose position is off the
// database grid. Angle and position as written; the position stays exact
// until matching rounds it to nanometres. Magnification does not move a
// port and is not kept.
struct ExactPortTransform {
  double angle = 0.0;  // degrees, counter-clockwise
  double x_um = 0.0;   // micrometres, the cell's own coordinates
  double y_um = 0.0;

  bool operator==(const ExactPortTransform&) const = default;
};

// One port of a cell, in the cell's own coordinates (database units).
struct RawPort {
  std::optional<std::int64_t> width;  // from the cross-section table
  std::string name;
  std::optional<std::string> port_type;
  std::optional<std::string> cross_section;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int32_t rotation = 0;  // degrees
  // Set for a port written with 'dcplx_trans'; x, y and rotation then hold
  // its position rounded to database units and its angle to whole degrees,
  // for readers that need no more. Placing a port reads this first.
  std::optional<ExactPortTransform> exact = std::nullopt;
  // N of its header "tilesmith:ports:N"; none when the digits do not
  // convert. Pins name ports by these numbers (GdsData::pin_equivalent_ports).
  std::optional<std::uint64_t> header_number = std::nullopt;

  bool operator==(const RawPort&) const = default;
};

// A named group of a cell's ports: by the numbers of their headers when
// the cell's port headers carry distinct numbers, else by position in its
// RawPort list (GdsData::pin_equivalent_ports resolves them). Indices are
// written #lN, #N or quoted, 'N'.
struct RawPin {
  std::string name;
  std::vector<std::uint64_t> port_indices;
  std::optional<std::string> pin_type;

  bool operator==(const RawPin&) const = default;
};

// Cross-section name -> width (database units).
using CrossSectionWidths = std::unordered_map<std::string, std::int64_t>;

// The cross-section entries of a text ("tilesmith:cross_section:NAME')={...
// 'width'=>#l500}", the width also written #500); a later entry of a name
// replaces an earlier one.
CrossSectionWidths parse_cross_sections_from_properties(std::string_view properties);

// `properties`: the values of one reference's properties, each followed by
// one zero byte. A port's width comes from the cross-section entries of the
// same text, else from `shared` (those of the file's other elements, see
// GdsData). Fails only if the fixed patterns cannot be compiled.
Result<std::vector<RawPort>> parse_ports_from_properties(std::string_view properties,
                                                         const CrossSectionWidths* shared = nullptr);
std::vector<RawPin> parse_pins_from_properties(std::string_view properties);

// The settings a cell was made with (its "tilesmith:settings" entry, a
// variant text mapping, gds/variant_text.hpp), keys sorted.
using CellSettings = GenericValue::Mapping;

// From the same text: the last "tilesmith:settings')=" entry whose value
// reads as a mapping; none when there is no such entry. An entry that does
// not read is skipped, as other metadata is.
std::optional<CellSettings> parse_settings_from_properties(std::string_view properties);

}  // namespace plover::gds
