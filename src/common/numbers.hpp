#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace plover {

// Parses an optionally signed decimal integer that fills the whole text.
// Leading zeros are decimal ("010" is ten); hex, fractions, spaces and values
// outside the signed 64-bit range are rejected.
std::optional<std::int64_t> parse_decimal_i64(std::string_view text);

}  // namespace plover
