#pragma once
// GenericValue: the JSON-like value held in instance settings, placements and
// unknown top-level keys of a schematic, and in the settings a layout cell
// carries. Mappings are held sorted by key (byte order), so any nested
// mapping is written with sorted keys whatever order the input had. It lives
// here, below both the layout reader and the netlist models, so that a
// layout cell's settings and a schematic instance's compare as one type.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plover {

struct GenericValue {
  using List = std::vector<GenericValue>;
  using Mapping = std::map<std::string, GenericValue, std::less<>>;
  // Null, boolean, non-negative integer, negative integer, float, string, list, mapping.
  using Storage = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, List, Mapping>;
  Storage value;

  bool is_null() const { return std::holds_alternative<std::monostate>(value); }
  const Mapping* as_mapping() const { return std::get_if<Mapping>(&value); }
  const std::string* as_string() const { return std::get_if<std::string>(&value); }
  // A number of any kind as a double; none for other values.
  std::optional<double> as_number() const {
    if (const auto* whole = std::get_if<std::uint64_t>(&value)) return static_cast<double>(*whole);
    if (const auto* negative = std::get_if<std::int64_t>(&value)) return static_cast<double>(*negative);
    if (const auto* real = std::get_if<double>(&value)) return *real;
    return std::nullopt;
  }

  bool operator==(const GenericValue&) const = default;
};

}  // namespace plover
