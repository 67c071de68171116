#pragma once
// Port and pin metadata that the layout library stores as property text on
// the references inside "$$$CONTEXT_INFO$$$". Parsing is pattern based and
// forgiving: what does not match is skipped or takes a default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/generic_value.hpp"
#include "common/result.hpp"

namespace plover::gds {

// One port of a cell, in the cell's own coordinates (database units).
struct RawPort {
  std::optional<std::int64_t> width;  // from the cross-section table
  std::string name;
  std::optional<std::string> port_type;
  std::optional<std::string> cross_section;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int32_t rotation = 0;  // degrees

  bool operator==(const RawPort&) const = default;
};

// A named group of a cell's ports, by position in its RawPort list.
struct RawPin {
  std::string name;
  std::vector<std::uint64_t> port_indices;
  std::optional<std::string> pin_type;

  bool operator==(const RawPin&) const = default;
};

// `properties`: the values of one reference's properties, each followed by
// one zero byte. Fails only if the fixed patterns cannot be compiled.
Result<std::vector<RawPort>> parse_ports_from_properties(std::string_view properties);
std::vector<RawPin> parse_pins_from_properties(std::string_view properties);

// The settings a cell was made with (its "tilesmith:settings" entry, a
// variant text mapping, gds/variant_text.hpp), keys sorted.
using CellSettings = GenericValue::Mapping;

// From the same text: the last "tilesmith:settings')=" entry whose value
// reads as a mapping; none when there is no such entry. An entry that does
// not read is skipped, as other metadata is.
std::optional<CellSettings> parse_settings_from_properties(std::string_view properties);

}  // namespace plover::gds
