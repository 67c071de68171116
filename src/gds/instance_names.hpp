#pragma once
// Names of placed instances. Composed names live in a NameArena
// (common/name_arena.hpp), so a million-element array costs no allocation
// per element.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/name_arena.hpp"

namespace plover::gds {

using plover::NameArena;

// Degrees as a signed 32-bit integer: truncated toward zero, saturated at the
// type's limits, 0 for NaN.
std::int32_t truncate_angle(double degrees);

// Most bytes that the name of an unnamed reference adds to its cell's name,
// and that an array index suffix takes.
inline constexpr std::size_t kUnnamedReferenceMaxExtra = 1 + 20 + 1 + 20 + 2 + 11 + 2;
inline constexpr std::size_t kArrayIndexMaxSize = 1 + 20 + 1 + 20 + 1;

// The name of a reference without a name property: cell_x_y, then "_r" and
// the truncated angle when the rotation is not 0.0, then "_m" when mirrored.
// For an array, x and y are the array origin.
void append_unnamed_reference(std::string& out, std::string_view cell, std::int64_t x, std::int64_t y,
                              double rotation, bool mirrored);

// The same written at `out`, which has room for cell.size() +
// kUnnamedReferenceMaxExtra bytes; returns the end of what was written.
char* write_unnamed_reference(char* out, std::string_view cell, std::int64_t x, std::int64_t y, double rotation,
                              bool mirrored);

// The "<column.row>" suffix of an array element, written at `out`, which
// has room for kArrayIndexMaxSize bytes; returns the end of what was written.
char* write_array_index(char* out, std::int64_t column, std::int64_t row);

}  // namespace plover::gds
